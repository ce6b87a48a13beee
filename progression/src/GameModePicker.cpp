/*
 * Lets radio buttons choose the game mode through the GameModeManager, whose change event then
 * makes RestartOnGameModeChange restart the game.
 */
#include "progression/GameModePicker.h"

#include "framework/Game.h"
#include "progression/GameModeManager.h"

namespace GameFramework::SimpleGame::GameMode {

void SelectModeRadioButton::OnAwake() {
    const UniGameMode::GameModeManager* modes = UniGameMode::GameModeManager::Instance();
    if (Engine::UI::Toggle* toggle = Toggle()) {
        // Set without notifying, because a plain set would come back through OnValueChange as if
        // the player had chosen the mode.
        toggle->SetIsOnWithoutNotify(modes != nullptr && modes->GameMode() == gameMode);
    }
}

// Choosing one radio button switches another off, and that second event must not set a mode.
void SelectModeRadioButton::OnValueChange(bool value) {
    if (!value) {
        return;
    }
    if (UniGameMode::GameModeManager* modes = UniGameMode::GameModeManager::Instance()) {
        modes->SetGameMode(gameMode);
    }
}

void RestartOnGameModeChange::OnCreate() {
    const Engine::Ref<RestartOnGameModeChange> self(this);
    token = UniGameMode::GameModeManager::onGameModeChange.Add([self] {
        if (RestartOnGameModeChange* restart = self.get()) {
            restart->OnGameModeChange();
        }
    });
}

void RestartOnGameModeChange::OnDestroyed() {
    UniGameMode::GameModeManager::onGameModeChange.Remove(token);
    token = 0;
}

void RestartOnGameModeChange::OnGameModeChange() {
    if (Game* game = Game::Instance()) {
        game->Restart();
    }
}

}  // namespace GameFramework::SimpleGame::GameMode
