/*
 * Keeps the current game mode by name and fires onGameModeChange when it changes, and also once
 * when the registered instance takes the default mode.
 */
#include "progression/GameModeManager.h"

#include "core/SimpleSingleton.h"
#include "framework/SimpleSingletonLookup.h"

namespace UniGameMode {

using Registry = GameKit::SimpleSingleton<GameModeManager>;

GameModeManager* GameModeManager::Instance() {
    return GameFramework::FindSimpleSingleton<GameModeManager>();
}

void GameModeManager::OnCreate() {
    if (created) {
        return;
    }
    created = true;
    if (!Registry::Register(*this, true)) {
        return;
    }
    gameMode = defaultGameMode;
    onGameModeChange.Invoke();
}

void GameModeManager::OnDestroyed() {
    Registry::Unregister(*this);
}

// Setting the current mode again fires nothing, which spares listeners such as
// RestartOnGameModeChange a needless restart.
void GameModeManager::SetGameMode(const std::string& mode) {
    if (mode == gameMode) {
        return;
    }
    gameMode = mode;
    onGameModeChange.Invoke();
}

}  // namespace UniGameMode
