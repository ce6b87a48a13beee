#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Object.h"
#include "framework/GameState.h"
#include "framework/IGameBehaviour.h"

namespace GameFramework {

// The player-facing state of one play-through (cover, play, game over, level completed). It owns
// no gameplay: match flows and buttons tell it what happened and it fans every change out to the
// registered behaviours, then to the shared hooks. One per scene; a second one removes its own
// scene object.
class Game : public Engine::Component {
public:
    using OverrideLoadScene = std::function<void()>;

    // Shared hooks, per program; listeners hear whichever game is current.
    static inline Engine::Event<> onLoadGame;
    static inline Engine::Event<bool> onLoadGameEnd;  // reloadSceneAfter
    static inline Engine::Event<> onGameStart;
    static inline Engine::Event<> onGameOver;
    static inline Engine::Event<bool> onLevelCompleted;     // success
    static inline Engine::Event<bool> onLevelCompletedEnd;  // success
    static inline Engine::Event<> onGameStateChange;
    static inline Engine::Event<> onSkipLevel;
    // Replaces the scene reload of a hard restart when set.
    static inline OverrideLoadScene overrideLoadScene;

    // Scene configuration.
    bool immediateStart = false;
    float delayBeforeCanRestart = 0.1f;
    float delayBeforeCanLaunchNextLevel = 0.1f;
    EGameRestartMode restartMode = EGameRestartMode::HardSceneReload;

    // The registered game. When none is registered yet, an active game in the loaded scenes is
    // set up at once, so a behaviour enabled before the game's own creation still finds it.
    static Game* Instance();
    // True only during the first load since program start.
    static bool IsFirstGameLoadStatic() { return firstGameLoadStatic; }

    // True during the first load of this game object.
    bool IsFirstGameLoad() const { return firstGameLoad; }
    bool IsGameLoaded() const { return gameLoaded; }
    bool IsGameLoadedAtLeastOnce() const { return gameLoadedAtLeastOnce; }
    bool IsGameStarted() const { return gameStarted; }
    bool IsGameOver() const { return gameOver; }
    bool IsLevelCompleted() const { return levelCompleted; }
    bool IsLevelSuccess() const { return levelSuccess; }
    float PlayTime() const { return playTime; }
    float TimeSinceGameOver() const { return timeSinceGameOver; }
    float TimeSinceLevelCompleted() const { return timeSinceLevelCompleted; }

    EGameState State() const;
    bool IsGamePlay() const { return !levelCompleted && !gameOver && gameStarted; }
    bool IsCover() const { return !levelCompleted && !gameOver && !gameStarted; }
    bool IsGamePlayOrLevelCompleted() const { return levelCompleted || (!gameOver && gameStarted); }
    bool CanRestart() const;

    // Program-wide number of the current load (0 before the first): a behaviour that was away
    // during a reload tells the load it knows from a later one by it.
    std::uint64_t LoadSerial() const { return loadSerial; }

    // Loads unless a load happened already.
    void CallFirstLoadGame();
    void GameStart();
    void GameOver();
    void CancelGameOver();
    void SkipCurrentLevel();
    void LevelCompleted(bool success);
    void Restart();

    // During a fan-out both wait until the walk is over; duplicates are kept.
    void Register(IGameBehaviour& behaviour);
    void Unregister(IGameBehaviour& behaviour);
    // Registered behaviours, pending changes not included.
    std::size_t BehaviourCount() const { return gameBehaviours.size(); }

    void OnCreate() override;
    void OnFrame() override;
    void OnQuit() override;
    void OnDestroyed() override;

private:
    struct Entry {
        IGameBehaviour* behaviour = nullptr;
        // Set when the behaviour is an engine object, so a destroyed one is skipped.
        Engine::Ref<Engine::Object> object;
        bool tracked = false;

        bool IsLive() const { return !tracked || object.IsLive(); }
        bool Names(const Entry& other) const {
            return behaviour == other.behaviour && object.id() == other.object.id();
        }
    };
    class FanOutScope;

    static Entry MakeEntry(IGameBehaviour& behaviour);
    bool IsRegisteredInstance() const;

    void LoadGame();
    void LoadGameHard();
    void LoadGameEnd(bool reloadSceneAfter);
    void DelayedRegister();
    void OnGameStateChange();
    // Calls `notify` on every live behaviour in registration order. False when the game itself
    // was destroyed meanwhile; the caller must then not touch it.
    bool FanOut(const std::function<void(IGameBehaviour&)>& notify);

    static inline bool firstGameLoadEndStatic = false;
    static inline bool firstGameLoadStatic = true;
    static inline std::uint64_t lastLoadSerial = 0;

    std::vector<Entry> gameBehaviours;
    // Depth rather than a flag: a hook may start another notification from inside a walk.
    int loopingThroughGameBehaviours = 0;
    std::vector<Entry> gamebehavioursToUnregister;
    std::vector<Entry> gamebehavioursToRegister;

    bool created = false;
    bool firstGameLoadEnd = false;
    bool firstGameLoad = true;
    bool gameLoaded = false;
    bool gameLoadedAtLeastOnce = false;
    bool gameStarted = false;
    bool gameOver = false;
    bool levelCompleted = false;
    bool levelSuccess = false;
    float playTime = 0;
    float timeSinceGameOver = 0;
    float timeSinceLevelCompleted = 0;
    std::uint64_t loadSerial = 0;
};

}  // namespace GameFramework
