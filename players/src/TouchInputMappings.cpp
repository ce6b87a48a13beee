/*
 * Feeds the on-screen joystick and the screen tap detector into button mappings. Both mappings
 * poll their source before answering, so the answer belongs to the current frame whatever order
 * things update in. The stick is read directly, while taps arrive through a subscription that
 * notes the frame of the last one.
 */
#include "players/TouchInputMappings.h"

#include <cmath>

#include "engine/Time.h"
#include "players/FingerTapSingleton.h"
#include "players/JoystickSingleton.h"

Engine::OnScreenJoystick* InputButtonMapping_TouchStick::Joystick() const {
    Engine::OnScreenJoystick* joystick = JoystickSingleton::Find();
    if (joystick != nullptr) {
        joystick->Poll();
    }
    return joystick;
}

bool InputButtonMapping_TouchStick::GetButton() const {
    const Engine::OnScreenJoystick* joystick = Joystick();
    if (joystick == nullptr || !joystick->isPressed()) {
        return false;
    }
    return part_ == Part::Held || std::abs(joystick->horizontal()) > kDeadZone;
}

bool InputButtonMapping_TouchStick::_GetButtonDown() const {
    // The edge of this frame against the last frame it was asked in.
    const std::int64_t frame = Engine::Time::frameCount();
    // Only the first question in a frame compares and stores the state; later ones get the same
    // answer instead of losing the press.
    if (frame != heldFrame_) {
        const bool held = GetButton();
        down_ = held && !wasHeld_;
        wasHeld_ = held;
        heldFrame_ = frame;
    }
    return down_;
}

float InputButtonMapping_TouchStick::GetAxisValue() const {
    const Engine::OnScreenJoystick* joystick = Joystick();
    if (joystick == nullptr || !joystick->isPressed()) {
        return 0.f;
    }
    return part_ == Part::Held ? 1.f : joystick->horizontal();
}

void InputButtonMapping_ScreenTap::Listen() const {
    Engine::ScreenTapDetector* detector = FingerTapSingleton::Find();
    // Nothing to do while the detector is the same; otherwise the subscription moves from the old
    // one to the new one.
    if (detector == listened_.get()) {
        return;
    }
    if (Engine::ScreenTapDetector* old = listened_.get()) {
        old->onTap.Remove(token_);
    }
    listened_ = detector;
    token_ = 0;
    if (detector != nullptr) {
        // The handler owns nothing of this mapping: if the counter is gone when a tap comes, the
        // lock fails and nothing is written.
        const std::weak_ptr<std::int64_t> tapFrame = tapFrame_;
        token_ = detector->onTap.Add([tapFrame](Engine::Vector2) {
            if (const auto frame = tapFrame.lock()) {
                *frame = Engine::Time::frameCount();
            }
        });
    }
}

bool InputButtonMapping_ScreenTap::_GetButtonDown() const {
    Listen();
    if (Engine::ScreenTapDetector* detector = listened_.get()) {
        detector->Poll();
    }
    // The Poll above can set this frame number itself, so a tap is reported in the frame it is
    // detected, to each caller that asks.
    return *tapFrame_ == Engine::Time::frameCount();
}

void InputButtonMapping_ScreenTap::Step(float unscaledDeltaTime) {
    // Listening from the first frame on, so that no tap goes unheard before the first question.
    Listen();
    InputButtonMapping::Step(unscaledDeltaTime);
}

void InputButtonMapping_ScreenTap::OnDisable() {
    if (Engine::ScreenTapDetector* detector = listened_.get()) {
        detector->onTap.Remove(token_);
    }
    listened_.Reset();
    token_ = 0;
}
