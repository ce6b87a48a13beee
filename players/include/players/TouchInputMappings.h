#pragma once

#include <cstdint>
#include <memory>

#include "engine/Event.h"
#include "engine/Object.h"
#include "input/InputButtonMapping.h"
#include "players/platform/OnScreenJoystick.h"
#include "players/platform/ScreenTapDetector.h"

// The scene's touch controls as named-input mappings, so that a touch scheme steers the car
// like the keyboard's and the gamepad's: the stick's sideways value (and whether it is held) and
// a tap anywhere. Each reads this frame's touches first, whichever component runs first.
class InputButtonMapping_TouchStick : public UniButton::InputButtonMapping {
public:
    enum class Part { Horizontal, Held };
    explicit InputButtonMapping_TouchStick(Part part = Part::Horizontal) : part_(part) {}

    // Held: the stick is pressed; Horizontal: pushed past the dead zone either way.
    bool GetButton() const override;
    bool _GetButtonDown() const override;
    // Horizontal: -1 ... 1; Held: 1 while pressed.
    float GetAxisValue() const override;

    static constexpr float kDeadZone = 0.1f;

private:
    Engine::OnScreenJoystick* Joystick() const;

    Part part_;
    mutable std::int64_t heldFrame_ = -1;
    mutable bool wasHeld_ = false;
    mutable bool down_ = false;
};

// Down in the frame a tap lands anywhere on the screen.
class InputButtonMapping_ScreenTap : public UniButton::InputButtonMapping {
public:
    bool _GetButtonDown() const override;
    bool GetButton() const override { return _GetButtonDown(); }
    void Step(float unscaledDeltaTime) override;

    void OnDisable() override;
    void OnDestroyed() override { OnDisable(); }

private:
    void Listen() const;

    mutable Engine::Ref<Engine::ScreenTapDetector> listened_;
    mutable Engine::Event<Engine::Vector2>::Token token_ = 0;
    // Shared with the detector's handler, which may outlive this mapping's listening.
    std::shared_ptr<std::int64_t> tapFrame_ = std::make_shared<std::int64_t>(-1);
};
