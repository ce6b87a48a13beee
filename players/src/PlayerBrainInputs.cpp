#include "players/PlayerBrainInputs.h"

#include <optional>
#include <string>

#include "engine/Application.h"
#include "engine/Input.h"
#include "input/InputManager.h"
#include "players/FingerTapSingleton.h"
#include "players/JoystickSingleton.h"
#include "players/PlayerController.h"
#include "ui/InputCapture.h"

namespace GameKit {

namespace {

// A named axis, or its two named buttons when no scheme gives it a value (keys have none). A
// value scripted for the engine's axis of that name (tests, tools) stands above every device.
float NamedAxis(const std::string& axis, const std::string& negative, const std::string& positive) {
    using UniButton::InputManager;
    if (const std::optional<float> scripted = Engine::Input::GetAxisOverride(axis)) {
        return *scripted;
    }
    const float value = InputManager::GetAxisValue(axis);
    if (value != 0.f) {
        return value;
    }
    return (InputManager::GetButton(positive) ? 1.f : 0.f) -
           (InputManager::GetButton(negative) ? 1.f : 0.f);
}

}  // namespace

PlayerBrainInputs::InputMode PlayerBrainInputs::ModeForPlatform(bool inEditor,
                                                                InputMode editorMode) {
    if (inEditor) {
        return editorMode;
    }
    const std::string platform = Engine::Application::Platform();
    return platform == "Android" || platform == "IPhonePlayer" ? InputMode::TouchJoystick
                                                               : InputMode::EngineAxes;
}

void PlayerBrainInputs::OnCreate() {
    // There is no editor in this engine.
    _mode = _forcedMode.value_or(ModeForPlatform(false, _editorMode));
}

void PlayerBrainInputs::OnEnable() {
    if (_mode != InputMode::TouchJoystick) {
        return;
    }
    _joystick = JoystickSingleton::Find();
    _tap = FingerTapSingleton::Find();
    _onTap = false;
    if (Engine::ScreenTapDetector* tap = _tap.get()) {
        _tapToken = tap->onTap.Add([this](Engine::Vector2) { _onTap = true; });
    }
}

void PlayerBrainInputs::OnDisable() {
    if (Engine::ScreenTapDetector* tap = _tap.get()) {
        tap->onTap.Remove(_tapToken);
    }
    _tapToken = 0;
    _onTap = false;
    _joystick.Reset();
    _tap.Reset();
}

void PlayerBrainInputs::DoUpdate(float deltaTime) {
    (void)deltaTime;
    PlayerController* controller = _controller.get();
    if (controller == nullptr) {
        return;
    }
    PlayerActions& actions = controller->actions();
    if (_mode == InputMode::TouchJoystick) {
        // Reading this frame's touches first, whichever component the engine reaches first.
        if (Engine::ScreenTapDetector* tap = _tap.get()) {
            tap->Poll();
        }
        const bool jump = _onTap;
        _onTap = false;
        float horizontal = 0.f;
        float vertical = 0.f;
        if (Engine::OnScreenJoystick* joystick = _joystick.get()) {
            joystick->Poll();
            const bool down = _isJoystickDown || JoystickSingleton::isDown();
            if (down && _keepJoystickDown && !_isJoystickDown) {
                _isJoystickDown = true;
            }
            vertical = down ? 1.f : 0.f;
            horizontal = joystick->horizontal();
        }
        actions.horizontal = horizontal;
        actions.vertical = vertical;
        actions.jump = jump;
    } else if (Engine::UI::InputCapture::Captured()) {
        // Keys that drive a menu or type a name must not steer or start the match.
        actions.horizontal = 0.f;
        actions.vertical = 0.f;
        actions.jump = false;
    } else if (UniButton::InputManager::Instance() != nullptr) {
        // Every device through the named-input layer: its schemes say which keys, buttons,
        // sticks and touch controls mean what.
        actions.horizontal = NamedAxis(kHorizontal, kLeft, kRight);
        actions.vertical = NamedAxis(kVertical, kDown, kUp);
        actions.jump = UniButton::InputManager::GetButtonDown(kJump);
    } else {
        actions.horizontal = Engine::Input::GetAxisRaw("Horizontal");
        actions.vertical = Engine::Input::GetAxisRaw("Vertical");
        actions.jump = Engine::Input::GetButtonDown("Jump");
    }
}

}  // namespace GameKit
