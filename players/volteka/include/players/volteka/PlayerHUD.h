/*
 * Declares a component that keeps a car's network controller and its display object as
 * Engine::Ref, both handed in through setters, next to a started flag that begins as false.
 */
#pragma once

#include "engine/Component.h"
#include "engine/Object.h"
#include "engine/SceneObject.h"

namespace GameKit {
class NetworkPlayerController;
}

// Shows a display above every car but the local player's own.
class PlayerHUD : public Engine::Component {
public:
    void SetPlayerController(GameKit::NetworkPlayerController* controller);
    void SetHud(Engine::SceneObject* hud) { _hud = Engine::Ref(hud); }

    void OnFirstFrame() override;
    void OnEnable() override;

private:
    void Refresh();

    Engine::Ref<GameKit::NetworkPlayerController> _playerController;
    Engine::Ref<Engine::SceneObject> _hud;
    bool _started = false;
};
