#pragma once

#include <cstdint>

#include "engine/Component.h"
#include "engine/Object.h"
#include "framework/IGameBehaviour.h"

namespace GameFramework {

class Game;

// Component base that turns the game's fan-out into at most one hook call per load, also when
// it is enabled late, disabled in between or enabled before the game loaded: a behaviour
// enabled during play receives OnLoadGame and then OnGameStart at once.
//
// Subclasses that override an engine handler (OnCreate, OnFirstFrame, OnEnable, OnDisable,
// OnDestroyed) must call the base version: registration and the late checks live there.
class GameBehaviour : public Engine::Component, public IGameBehaviour {
public:
    void NotifyLoadGame() override;
    void NotifyLoadGameEnd(bool reloadSceneAfter) override;
    void NotifyGameStart() override;
    void NotifyGameOver() override;
    void NotifyLevelCompleted(bool success) override;

    // Still true inside the first OnLoadGame.
    bool FirstGameLoad() const { return firstGameLoad; }
    bool HaveLevelStartAtLeastOnce() const { return haveBehaviourKnownAGameLoadAtLeastOnce; }
    bool Started() const { return started; }
    bool Awaken() const { return awaken; }
    // The registered game, or null.
    GameFramework::Game* Game() const;

    void OnCreate() override;
    void OnFirstFrame() override;
    void OnDestroyed() override;
    void OnEnable() override;
    void OnDisable() override;

protected:
    GameBehaviour() = default;

    virtual void OnLoadGame() {}
    virtual void OnLoadGameEnd(bool reloadSceneAfter) { (void)reloadSceneAfter; }
    virtual void OnGameStart() {}
    virtual void OnGameOver() {}
    virtual void OnLevelCompleted(bool success) { (void)success; }
    virtual void OnAwake() {}
    virtual void OnAwakeEnd() {}
    virtual void OnStart() {}
    virtual void OnStartEnd() {}

private:
    void LoadStep();
    void StartStep();
    void LateLoadCheck();
    void LateStartCheck();

    bool creationRan = false;
    bool awaken = false;
    bool started = false;
    bool gameStartedBeforeLoad = false;
    bool firstGameLoad = true;
    bool haveBehaviourKnownAGameLoadAtLeastOnce = false;
    bool gameLoaded = false;
    bool gameStarted = false;
    // The game's load serial when this behaviour received its load.
    std::uint64_t knownLoadSerial = 0;
    // The game this behaviour is registered with while enabled.
    Engine::Ref<GameFramework::Game> registeredWith;
};

}  // namespace GameFramework
