/*
 * Turns press, release, cancel and toggle requests into the button's pressed state and its events.
 * Down and Up change the state and fire their own events; the three sequences wrap them and finish
 * with onStateChange, whose flag is true for a cancellation. Press, Release and Cancel look at
 * pressed_ first, while Toggle runs its sequence regardless. Step adds up the time held each frame
 * and drives hold and repeat.
 */
#include "input/Button.h"

#include "engine/Time.h"

namespace UniButton {

void Button::Down() {
    pressedTime_ = 0.f;
    pressed_ = true;
    hold.holdDuration = 0.f;
    // Step sets repeating just before it presses again, so a repeat waits repeatButtonPeriod
    // instead of the first delay.
    repeat.pressedTimeRemainingBeforeNextRepeat =
        repeat.repeating ? repeat.repeatButtonPeriod : repeat.firstRepeatButtonDelay;
    onDown.Invoke();
    if (buttonType == EButtonType::ToggleButton) {
        onToggle.Invoke(true);
    }
}

void Button::Up() {
    pressed_ = false;
    hold.held = false;
    hold.holdDuration = 0.f;
    onUp.Invoke();
    if (buttonType == EButtonType::ToggleButton) {
        onToggle.Invoke(false);
    }
}

void Button::PressSequence() {
    Down();
    onStateChange.Invoke(*this, false);
}

void Button::ReleaseSequence() {
    if (buttonType == EButtonType::ClickButton) {
        // Fires before Up, so listeners still find the button pressed. A cancellation skips this
        // event.
        onClick.Invoke();
    }
    Up();
    onStateChange.Invoke(*this, false);
}

void Button::CancelSequence() {
    Up();
    onStateChange.Invoke(*this, true);
}

void Button::Press() {
    if (buttonType == EButtonType::ToggleButton) {
        if (pressed_) {
            ReleaseSequence();
        } else {
            PressSequence();
        }
    } else if (!pressed_) {
        PressSequence();
    }
}

void Button::Release() {
    if (buttonType == EButtonType::ClickButton && pressed_) {
        ReleaseSequence();
    }
}

void Button::Cancel() {
    if (pressed_) {
        CancelSequence();
    }
}

void Button::Toggle(bool pressed) {
    if (pressed) {
        PressSequence();
    } else {
        ReleaseSequence();
    }
}

void Button::Step(float deltaTime) {
    if (!pressed_) {
        return;
    }
    pressedTime_ += deltaTime;
    hold.holdDuration += deltaTime;
    if (!hold.held && hold.holdDuration >= hold.holdDelay) {
        hold.held = true;
        if (cancel.onHold) {
            Up();
            onStateChange.Invoke(*this, true);
        }
        onHold.Invoke();
    }
    repeat.repeating = false;
    if (repeat.repeatButton) {
        repeat.pressedTimeRemainingBeforeNextRepeat -= deltaTime;
        // A press the hold has just cancelled stays cancelled: repeating it would click it.
        if (repeat.pressedTimeRemainingBeforeNextRepeat <= 0.f && pressed_) {
            repeat.repeating = true;
            // Down restarts the countdown in full, so a long frame gives one repeat at most: with
            // a period of 0.1, a step of 0.25 repeats once.
            ReleaseSequence();
            PressSequence();
        }
    }
}

void Button::OnFrame() {
    Step(Engine::Time::deltaTime());
}

void Button::OnEnable() {
    onEnable.Invoke();
}

void Button::OnDisable() {
    if (cancel.onDisable) {
        Cancel();
    }
}

}  // namespace UniButton
