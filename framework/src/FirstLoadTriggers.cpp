/*
 * Three engine moments lead to one helper that asks the current game for its first load. Game
 * ignores the request once a load has happened, so several triggers in one scene still cause a
 * single load.
 */
#include "framework/FirstLoadTriggers.h"

#include <string>

#include "engine/Log.h"
#include "framework/Game.h"

namespace GameFramework {

namespace {
void CallFirstLoadGameOn(const Engine::Component& trigger) {
    if (Game* game = Game::Instance()) {
        game->CallFirstLoadGame();
    } else {
        Engine::Log::Warning("CallFirstLoadGame: no Game in the scene of " + trigger.TypeName());
    }
}
}  // namespace

void CallFirstLoadGame_OnLastAwake::OnCreate() {
    CallFirstLoadGameOn(*this);
}

void CallFirstLoadGame_OnStart::OnFirstFrame() {
    CallFirstLoadGameOn(*this);
}

void CallFirstLoadGame_OnFirstEnable::OnEnable() {
    if (firstEnable) {
        firstEnable = false;
        CallFirstLoadGameOn(*this);
    }
}

}  // namespace GameFramework
