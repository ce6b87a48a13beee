/*
 * Gives subclasses load and start hooks that fire once per load, whether the news comes from the
 * game's walk or from the late checks in OnEnable and OnFirstFrame. Both routes meet in LoadStep
 * and StartStep, whose gameLoaded and gameStarted flags drop duplicates. The load serial shows
 * whether the load this behaviour knows is still the current one.
 */
#include "framework/GameBehaviour.h"

#include "framework/Game.h"

namespace GameFramework {

GameFramework::Game* GameBehaviour::Game() const {
    return Game::Instance();
}

void GameBehaviour::NotifyLoadGame() {
    // Cleared first so that a start remembered from before the load passes StartStep's guard and
    // OnGameStart follows OnLoadGame.
    gameStarted = false;
    LoadStep();
}

void GameBehaviour::LoadStep() {
    // A disabled behaviour that has never received a load waits; OnEnable delivers it later.
    if (gameLoaded || !(isActiveAndEnabled() || haveBehaviourKnownAGameLoadAtLeastOnce)) {
        return;
    }
    gameLoaded = true;
    if (GameFramework::Game* game = Game()) {
        knownLoadSerial = game->LoadSerial();
    }
    Engine::Ref<GameBehaviour> self(this);
    OnLoadGame();
    if (!self.IsLive()) {
        return;
    }
    firstGameLoad = false;
    haveBehaviourKnownAGameLoadAtLeastOnce = true;
    if (gameStartedBeforeLoad) {
        StartStep();
    }
}

void GameBehaviour::NotifyLoadGameEnd(bool reloadSceneAfter) {
    if (!gameLoaded) {
        return;
    }
    gameLoaded = false;
    gameStartedBeforeLoad = false;
    OnLoadGameEnd(reloadSceneAfter);
}

void GameBehaviour::NotifyGameStart() {
    StartStep();
}

void GameBehaviour::StartStep() {
    if (gameStarted) {
        return;
    }
    gameStarted = true;
    if (gameLoaded) {
        OnGameStart();
    } else {
        gameStartedBeforeLoad = true;
    }
}

void GameBehaviour::NotifyGameOver() {
    OnGameOver();
}

void GameBehaviour::NotifyLevelCompleted(bool success) {
    OnLevelCompleted(success);
}

void GameBehaviour::OnCreate() {
    // Also guards against a lookup that runs this early from inside OnAwake.
    if (awaken || creationRan) {
        return;
    }
    // Set before OnAwake, whereas awaken follows it, so OnAwakeEnd runs only if OnAwake finished.
    creationRan = true;
    Engine::Ref<GameBehaviour> self(this);
    OnAwake();
    if (self.IsLive()) {
        awaken = true;
    }
}

void GameBehaviour::OnFirstFrame() {
    if (started) {
        return;
    }
    Engine::Ref<GameBehaviour> self(this);
    OnStart();
    if (!self.IsLive()) {
        return;
    }
    started = true;
    LateStartCheck();
}

void GameBehaviour::OnDestroyed() {
    // Teardown mirrors setup in reverse, and each end hook runs only if its opening hook
    // completed.
    if (started) {
        OnStartEnd();
        started = false;
    }
    if (awaken) {
        OnAwakeEnd();
        awaken = false;
    }
}

void GameBehaviour::OnEnable() {
    if (GameFramework::Game* game = Game()) {
        game->Register(*this);
        registeredWith = Engine::Ref<GameFramework::Game>(game);
    }
    Engine::Ref<GameBehaviour> self(this);
    LateLoadCheck();
    if (self.IsLive()) {
        LateStartCheck();
    }
}

void GameBehaviour::OnDisable() {
    // Uses the game that took the registration, not the current one, which may differ by now; the
    // Ref gives null once that game is destroyed.
    if (GameFramework::Game* game = registeredWith.get()) {
        game->Unregister(*this);
    }
    registeredWith.Reset();
}

void GameBehaviour::LateLoadCheck() {
    GameFramework::Game* game = Game();
    if (game == nullptr || !game->IsGameLoadedAtLeastOnce()) {
        return;
    }
    // For example, a behaviour that knew load 3 and returns during load 4 gets OnLoadGameEnd, then
    // OnLoadGame, and OnGameStart if play has begun.
    if (gameLoaded && knownLoadSerial != game->LoadSerial()) {
        // Away (disabled) while the game reloaded: close the load it knew before taking the
        // current one, or it would never hear of the new one.
        Engine::Ref<GameBehaviour> self(this);
        NotifyLoadGameEnd(false);
        if (!self.IsLive()) {
            return;
        }
        gameStarted = false;
    }
    LoadStep();
}

void GameBehaviour::LateStartCheck() {
    GameFramework::Game* game = Game();
    if (game != nullptr && game->IsGameStarted()) {
        StartStep();
    }
}

}  // namespace GameFramework
