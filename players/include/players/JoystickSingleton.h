#pragma once

#include <cstdint>

#include "core/Singleton.h"
#include "engine/Object.h"
#include "players/platform/OnScreenJoystick.h"

// The scene's on-screen stick, and whether it is held.
class JoystickSingleton : public GameKit::Singleton<JoystickSingleton> {
public:
    // The stick of the live instance, or none.
    static Engine::OnScreenJoystick* Find();
    // An instance is alive and its stick is pressed.
    static bool isDown();

    // Scene data; a stick given later is listened to from then on.
    void SetJoystickControl(Engine::OnScreenJoystick* joystick);
    Engine::OnScreenJoystick* joystickControl() const { return _joystickControl.get(); }

protected:
    void OnSingletonAwake() override;
    void OnSingletonDestroy() override;

private:
    void Listen();
    void StopListening();

    Engine::Ref<Engine::OnScreenJoystick> _joystickControl;
    bool _isDown = false;
    bool _awake = false;
    Engine::Ref<Engine::OnScreenJoystick> _listened;
    std::uint64_t _pressedToken = 0;
    std::uint64_t _releasedToken = 0;
};
