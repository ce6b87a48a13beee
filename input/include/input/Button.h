#pragma once

#include <cstdint>

#include "engine/Component.h"
#include "engine/Event.h"

namespace UniButton {

// A logical button: pressed or not, click or toggle behaviour, hold detection and auto-repeat,
// with a notification for every change. Touch controllers, keys or any code press it.
class Button : public Engine::Component {
public:
    enum class EButtonType : std::int32_t { ClickButton = 0, ToggleButton = 1 };

    struct HoldParameters {
        float holdDelay = 0.5f;
        // Held since the last down.
        float holdDuration = 0.f;
        bool held = false;
        bool IsHeld() const { return held; }
    };
    struct RepeatParameters {
        bool repeatButton = false;
        float firstRepeatButtonDelay = 0.25f;
        float repeatButtonPeriod = 0.05f;
        float pressedTimeRemainingBeforeNextRepeat = 0.f;
        // The last update fired a repeat.
        bool repeating = false;
    };
    struct CancelParameters {
        // Reaching the hold delay cancels the press.
        bool onHold = false;
        bool onDisable = false;
    };

    // At the end of every press, release and cancel sequence; true for a cancel.
    Engine::Event<Button&, bool> onStateChange;
    Engine::Event<> onEnable;
    // Toggle buttons only: the new pressed state at every down and up.
    Engine::Event<bool> onToggle;
    Engine::Event<> onDown;
    Engine::Event<> onUp;
    Engine::Event<> onClick;
    Engine::Event<> onHold;

    EButtonType buttonType = EButtonType::ClickButton;
    HoldParameters hold;
    RepeatParameters repeat;
    CancelParameters cancel;

    // A click button goes down when up; a toggle button flips.
    void Press();
    // A pressed click button clicks and goes up; toggles ignore it.
    void Release();
    // Up without a click, when pressed.
    void Cancel();
    // True presses and false releases, whatever the state.
    void Toggle(bool pressed);
    void Toggle() { Toggle(!pressed_); }

    bool Pressed() const { return pressed_; }
    float PressedTime() const { return pressedTime_; }

    // The hold and repeat timers for `deltaTime` seconds; the frame handler runs it.
    void Step(float deltaTime);

    void OnEnable() override;
    void OnDisable() override;
    void OnFrame() override;

private:
    void Down();
    void Up();
    void PressSequence();
    void ReleaseSequence();
    void CancelSequence();

    bool pressed_ = false;
    float pressedTime_ = 0.f;
};

}  // namespace UniButton
