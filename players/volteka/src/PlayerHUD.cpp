/*
 * Re-evaluates whether the HUD object is active on the first frame and on each later enable;
 * setting the controller alone leaves it as it was.
 */
#include "players/volteka/PlayerHUD.h"

#include "players/NetworkPlayerController.h"

void PlayerHUD::SetPlayerController(GameKit::NetworkPlayerController* controller) {
    _playerController = Engine::Ref(controller);
}

void PlayerHUD::OnFirstFrame() {
    _started = true;
    Refresh();
}

void PlayerHUD::OnEnable() {
    // Before the first frame, OnFirstFrame does this work.
    if (_started) {
        Refresh();
    }
}

void PlayerHUD::Refresh() {
    Engine::SceneObject* hud = _hud.get();
    if (hud == nullptr) {
        return;
    }
    const GameKit::NetworkPlayerController* controller = _playerController.get();
    hud->SetActive(controller == nullptr || !controller->IsLocalPlayer());
}
