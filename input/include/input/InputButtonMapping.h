#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Input.h"
#include "engine/Object.h"

namespace UniButton {

// One physical input behind a named input: a button, a key, one direction of an axis, or (kinds
// of other libraries) a touch control. With `repeat`, a held input reports a "down" again every
// repeatDelay seconds of unscaled time after the real one.
class InputButtonMapping : public Engine::Component {
public:
    bool repeat = false;
    float repeatDelay = 0.01f;

    virtual bool GetButtonDown() const { return _GetButtonDown() || triggerRepeat_; }
    virtual bool GetButton() const { return false; }
    virtual float GetAxisValue() const { return 0.f; }
    virtual bool _GetButtonDown() const { return false; }
    // The repeat for `unscaledDeltaTime` seconds; the frame handler runs it.
    virtual void Step(float unscaledDeltaTime);

    bool triggerRepeat() const { return triggerRepeat_; }
    void OnFrame() override;

private:
    float repeatRemainingTime_ = 0.f;
    bool triggerRepeat_ = false;
};

// An engine input button ("Jump").
class InputButtonMapping_Button : public InputButtonMapping {
public:
    explicit InputButtonMapping_Button(std::string name = {}) : buttonName(std::move(name)) {}
    std::string buttonName;

    bool _GetButtonDown() const override { return Engine::Input::GetButtonDown(buttonName); }
    bool GetButton() const override { return Engine::Input::GetButton(buttonName); }
};

// A key, a mouse button or a gamepad button.
class InputButtonMapping_KeyCode : public InputButtonMapping {
public:
    explicit InputButtonMapping_KeyCode(Engine::KeyCode key = Engine::KeyCode::None)
        : keyCode(key) {}
    Engine::KeyCode keyCode;

    bool _GetButtonDown() const override { return Engine::Input::GetKeyDown(keyCode); }
    bool GetButton() const override { return Engine::Input::GetKey(keyCode); }
};

// One direction of an engine axis, held past its dead zone unless a concurrent axis is pushed
// clearly further (a diagonal that is mostly vertical is no sideways press).
class InputButtonMapping_Axis : public InputButtonMapping {
public:
    enum class EAxisDirection : std::int32_t { Positive = 0, Negative = 1 };
    struct ConcurentialAxis {
        std::string name;
    };

    std::string axisName;
    EAxisDirection axisDirection = EAxisDirection::Positive;
    float deadZone = 0.f;
    std::vector<ConcurentialAxis> concurentialAxes;
    float concurentialAxisTreshold = 0.1f;

    bool _GetButtonDown() const override { return buttonDown_; }
    bool GetButton() const override;
    float GetAxisValue() const override;
    void Step(float unscaledDeltaTime) override;

protected:
    // The axis' value this frame.
    virtual float Read() const;

private:
    bool AConcurrentAxisIsGreater(float value) const;

    bool buttonWasPressed_ = false;
    bool buttonDown_ = false;
};

// A gamepad stick axis alone (0: left stick x, 1: left stick y, up positive), apart from the keys
// that share the engine's named axes.
class InputButtonMapping_GamepadAxis : public InputButtonMapping_Axis {
public:
    int gamepadAxis = 0;

protected:
    float Read() const override { return Engine::Input::GetGamepadAxis(gamepadAxis); }
};

// The mappings of one named input: its scene object's name.
class InputButtonMappingList : public Engine::Component {
public:
    std::vector<Engine::Ref<InputButtonMapping>> inputButtonMappings;

    bool GetButtonDown() const;
    bool GetButton() const;
    // The largest magnitude; a later value must be strictly larger to win.
    float GetAxisValue() const;
};

// The larger magnitude of the two, the first on a tie.
float LargestMagnitude(float first, float second);

}  // namespace UniButton
