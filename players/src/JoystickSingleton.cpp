/*
 * Mirrors whether the on-screen stick is pressed, for callers without a reference to it. It
 * listens from the singleton's awakening to its destruction and moves over when the stick is
 * replaced.
 */
#include "players/JoystickSingleton.h"

Engine::OnScreenJoystick* JoystickSingleton::Find() {
    JoystickSingleton* instance = Instance();
    return instance != nullptr ? instance->_joystickControl.get() : nullptr;
}

bool JoystickSingleton::isDown() {
    const JoystickSingleton* instance = Instance();
    return instance != nullptr && instance->_isDown;
}

void JoystickSingleton::SetJoystickControl(Engine::OnScreenJoystick* joystick) {
    _joystickControl = joystick;
    // Before that the stick is just stored, and OnSingletonAwake starts listening.
    if (_awake) {
        StopListening();
        Listen();
    }
}

void JoystickSingleton::Listen() {
    if (Engine::OnScreenJoystick* joystick = _joystickControl.get()) {
        _listened = joystick;
        // A press that began earlier raises no event here, so the state is read once.
        _isDown = joystick->isPressed();
        _pressedToken = joystick->onPressed.Add([this] { _isDown = true; });
        _releasedToken = joystick->onReleased.Add([this] { _isDown = false; });
    }
}

void JoystickSingleton::StopListening() {
    // The stick listened to, as _joystickControl may already name its replacement.
    if (Engine::OnScreenJoystick* joystick = _listened.get()) {
        joystick->onPressed.Remove(_pressedToken);
        joystick->onReleased.Remove(_releasedToken);
    }
    _listened.Reset();
    // The release of a stick held right now will no longer be heard.
    _isDown = false;
}

void JoystickSingleton::OnSingletonAwake() {
    _awake = true;
    Listen();
}

void JoystickSingleton::OnSingletonDestroy() {
    StopListening();
    _awake = false;
}
