#pragma once

#include <cstdint>
#include <optional>

#include "engine/Object.h"
#include "players/PlayerBrain.h"
#include "players/platform/OnScreenJoystick.h"
#include "players/platform/ScreenTapDetector.h"

namespace GameKit {

// The local user's brain: the engine's named axes and jump button on the desktop (through the
// named-input layer when the scene has one), or the on-screen stick plus a tap anywhere on
// phones.
class PlayerBrainInputs : public PlayerBrain {
public:
    enum class InputMode : std::int32_t { EngineAxes = 0, TouchJoystick = 1 };

    // Without a mode, it is chosen from the platform when the component is created; a build
    // for a touch screen (or a test) names it.
    explicit PlayerBrainInputs(std::optional<InputMode> mode = std::nullopt) : _forcedMode(mode) {}

    bool isAI() const override { return false; }

    // The named inputs it reads when the scene has an input manager (the engine's axes and
    // button otherwise): an axis, or its two buttons, for steering and throttle, and a button.
    static constexpr const char* kHorizontal = "Horizontal";
    static constexpr const char* kVertical = "Vertical";
    static constexpr const char* kLeft = "Left";
    static constexpr const char* kRight = "Right";
    static constexpr const char* kUp = "Up";
    static constexpr const char* kDown = "Down";
    static constexpr const char* kJump = "Jump";

    // The mode for runs inside an editor, scene data.
    void SetEditorMode(InputMode mode) { _editorMode = mode; }
    void SetKeepJoystickDown(bool value) { _keepJoystickDown = value; }
    bool keepJoystickDown() const { return _keepJoystickDown; }
    InputMode mode() const { return _mode; }
    bool isJoystickDown() const { return _isJoystickDown; }

    // The platform's default: touch on phones, axes elsewhere.
    static InputMode ModeForPlatform(bool inEditor, InputMode editorMode);

    void OnCreate() override;
    void OnEnable() override;
    void OnDisable() override;
    void DoUpdate(float deltaTime) override;

private:
    std::optional<InputMode> _forcedMode;
    InputMode _editorMode = InputMode::EngineAxes;
    bool _keepJoystickDown = true;
    InputMode _mode = InputMode::EngineAxes;
    Engine::Ref<Engine::OnScreenJoystick> _joystick;
    Engine::Ref<Engine::ScreenTapDetector> _tap;
    std::uint64_t _tapToken = 0;
    bool _isJoystickDown = false;
    bool _onTap = false;
};

}  // namespace GameKit
