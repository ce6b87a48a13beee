/*
 * Runs a play-through as a set of flags that State() ranks into one value. A load, start, game
 * over or completion sets its flags first, walks the behaviours through FanOut, invokes its shared
 * hook and then raises onGameStateChange. Behaviours and hooks may destroy the game, so these
 * methods hold a Ref to themselves and stop once it is dead. Restart either loads again in place
 * or closes the load and reloads the scene; the static flags and the load serial outlive the
 * object.
 */
#include "framework/Game.h"

#include <algorithm>
#include <string>

#include "core/SimpleSingleton.h"
#include "engine/Log.h"
#include "engine/SceneManager.h"
#include "engine/Time.h"
#include "engine/World.h"
#include "framework/SimpleSingletonLookup.h"

namespace GameFramework {

using Registry = GameKit::SimpleSingleton<Game>;

// Marks a walk over the behaviours; the outermost one applies the changes that arrived during
// it, also when a behaviour throws.
class Game::FanOutScope {
public:
    explicit FanOutScope(Game& game) : game_(game), self_(&game) {
        ++game.loopingThroughGameBehaviours;
    }
    ~FanOutScope() {
        // The game may have been destroyed during the walk, so its counter is touched only while
        // the Ref is live. With a start fired from inside a load walk the depth goes 1, 2, 1, 0,
        // and queued changes are applied only at 0.
        if (self_.IsLive() && --game_.loopingThroughGameBehaviours == 0) {
            game_.DelayedRegister();
        }
    }
    FanOutScope(const FanOutScope&) = delete;
    FanOutScope& operator=(const FanOutScope&) = delete;

private:
    Game& game_;
    Engine::Ref<Game> self_;
};

Game* Game::Instance() {
    return FindSimpleSingleton<Game>();
}

void Game::OnCreate() {
    // Instance() may have run this handler already, ahead of the engine's own call.
    if (created) {
        return;
    }
    created = true;
    Registry::Register(*this, false);
}

void Game::OnDestroyed() {
    Registry::Unregister(*this);
}

bool Game::IsRegisteredInstance() const {
    return Registry::instance() == this;
}

EGameState Game::State() const {
    // Completion outranks game over because LevelCompleted is accepted after a game over, which
    // leaves both flags set.
    if (levelCompleted) {
        return EGameState::LevelCompleted;
    }
    if (gameOver) {
        return EGameState::GameOver;
    }
    return gameStarted ? EGameState::Play : EGameState::Cover;
}

bool Game::CanRestart() const {
    // The timers advance once per frame: with a delay of 0.1 and frames of 0.04 s, a restart is
    // refused after two frames (0.08) and allowed after three (0.12).
    return (gameOver && timeSinceGameOver >= delayBeforeCanRestart) ||
           (levelCompleted && timeSinceLevelCompleted >= delayBeforeCanRestart);
}

Game::Entry Game::MakeEntry(IGameBehaviour& behaviour) {
    Entry entry;
    entry.behaviour = &behaviour;
    // A behaviour that is no engine object stays untracked and always counts as live, so it must
    // unregister before it dies or the next walk calls a dangling pointer.
    if (auto* object = dynamic_cast<Engine::Object*>(&behaviour)) {
        entry.object = Engine::Ref<Engine::Object>(object);
        entry.tracked = true;
    }
    return entry;
}

void Game::Register(IGameBehaviour& behaviour) {
    Entry entry = MakeEntry(behaviour);
    if (loopingThroughGameBehaviours > 0) {
        gamebehavioursToRegister.push_back(std::move(entry));
    } else {
        gameBehaviours.push_back(std::move(entry));
    }
}

void Game::Unregister(IGameBehaviour& behaviour) {
    Entry entry = MakeEntry(behaviour);
    if (loopingThroughGameBehaviours > 0) {
        gamebehavioursToUnregister.push_back(std::move(entry));
        return;
    }
    // Removes one entry per call, so a behaviour registered twice must also unregister twice.
    auto it = std::find_if(gameBehaviours.begin(), gameBehaviours.end(),
                           [&](const Entry& e) { return e.Names(entry); });
    if (it != gameBehaviours.end()) {
        gameBehaviours.erase(it);
    }
}

void Game::DelayedRegister() {
    // Additions go before removals. A new behaviour enabled and disabled within one walk is added,
    // then removed; the other way round its removal would find nothing and the entry would stay.
    // One already listed that is disabled and enabled again ends with one entry, since the removal
    // takes the older of the two.
    for (auto& entry : gamebehavioursToRegister) {
        gameBehaviours.push_back(std::move(entry));
    }
    gamebehavioursToRegister.clear();
    for (const auto& entry : gamebehavioursToUnregister) {
        auto it = std::find_if(gameBehaviours.begin(), gameBehaviours.end(),
                               [&](const Entry& e) { return e.Names(entry); });
        if (it != gameBehaviours.end()) {
            gameBehaviours.erase(it);
        }
    }
    gamebehavioursToUnregister.clear();
    // A destroyed engine object that never unregistered would otherwise stay forever.
    std::erase_if(gameBehaviours, [](const Entry& e) { return !e.IsLive(); });
}

bool Game::FanOut(const std::function<void(IGameBehaviour&)>& notify) {
    Engine::Ref<Game> self(this);
    FanOutScope scope(*this);
    // The list does not change during a walk (changes wait for the outermost one to end), so
    // indices stay valid even when a hook starts another notification.
    const std::size_t count = gameBehaviours.size();
    // A behaviour unregistered during the walk is still notified while it is live; one registered
    // during it is not reached and has to catch up by itself.
    for (std::size_t i = 0; i < count; ++i) {
        const Entry entry = gameBehaviours[i];
        if (!entry.IsLive()) {
            continue;
        }
        notify(*entry.behaviour);
        if (!self.IsLive()) {
            return false;
        }
    }
    return true;
}

void Game::OnGameStateChange() {
    onGameStateChange.Invoke();
}

void Game::LoadGame() {
    Engine::Ref<Game> self(this);
    // Reloading in place closes the running load first. That also clears gameStarted, which is not
    // reset below, so a start made before the first load survives it.
    if (gameLoaded) {
        LoadGameEnd(false);
        if (!self.IsLive()) {
            return;
        }
    }
    timeSinceLevelCompleted = 0;
    playTime = 0;
    timeSinceGameOver = 0;
    // Flags and serial are set before the walk because a behaviour enabled by a hook misses the
    // walk and reads them in its late checks.
    gameLoaded = true;
    loadSerial = ++lastLoadSerial;
    // firstGameLoadEnd turns true only after the first load's hooks, so load one keeps
    // firstGameLoad true and load two clears it. The static pair works alike across game objects.
    if (firstGameLoadEnd) {
        firstGameLoad = false;
    }
    if (firstGameLoadEndStatic) {
        firstGameLoadStatic = false;
    }
    gameOver = false;
    levelCompleted = false;
    gameLoadedAtLeastOnce = true;

    if (!FanOut([](IGameBehaviour& b) { b.NotifyLoadGame(); })) {
        return;
    }
    onLoadGame.Invoke();
    if (!self.IsLive()) {
        return;
    }
    firstGameLoadEnd = true;
    firstGameLoadEndStatic = true;
    // GameStart raises its own state change, so listeners hear a second one from the end of this
    // load.
    if (immediateStart) {
        GameStart();
        if (!self.IsLive()) {
            return;
        }
    }
    OnGameStateChange();
}

void Game::LoadGameEnd(bool reloadSceneAfter) {
    gameLoaded = false;
    gameStarted = false;
    if (!FanOut([reloadSceneAfter](IGameBehaviour& b) { b.NotifyLoadGameEnd(reloadSceneAfter); })) {
        return;
    }
    onLoadGameEnd.Invoke(reloadSceneAfter);
}

void Game::CallFirstLoadGame() {
    if (!gameLoadedAtLeastOnce) {
        LoadGame();
    }
}

void Game::GameStart() {
    if (gameStarted) {
        return;
    }
    Engine::Log::Info("GameFramework : Game : GameStart");
    gameStarted = true;
    Engine::Ref<Game> self(this);
    if (!FanOut([](IGameBehaviour& b) { b.NotifyGameStart(); })) {
        return;
    }
    onGameStart.Invoke();
    if (self.IsLive()) {
        OnGameStateChange();
    }
}

void Game::GameOver() {
    // A completed level can no longer be lost, while a lost one can still be completed.
    if (levelCompleted || gameOver) {
        return;
    }
    Engine::Log::Info("GameFramework : Game : GameOver");
    gameOver = true;
    Engine::Ref<Game> self(this);
    if (!FanOut([](IGameBehaviour& b) { b.NotifyGameOver(); })) {
        return;
    }
    onGameOver.Invoke();
    if (self.IsLive()) {
        OnGameStateChange();
    }
}

// Behaviours are not told of the cancellation; only onGameStateChange reports it.
void Game::CancelGameOver() {
    if (!gameOver) {
        return;
    }
    gameOver = false;
    timeSinceGameOver = 0;
    OnGameStateChange();
}

void Game::LevelCompleted(bool success) {
    if (levelCompleted) {
        return;
    }
    Engine::Log::Info(std::string("GameFramework : Game : LevelCompleted : success = ") +
                      (success ? "True" : "False"));
    levelCompleted = true;
    levelSuccess = success;
    Engine::Ref<Game> self(this);
    if (!FanOut([success](IGameBehaviour& b) { b.NotifyLevelCompleted(success); })) {
        return;
    }
    onLevelCompleted.Invoke(success);
    if (!self.IsLive()) {
        return;
    }
    OnGameStateChange();
    if (!self.IsLive()) {
        return;
    }
    onLevelCompletedEnd.Invoke(success);
}

void Game::SkipCurrentLevel() {
    Engine::Ref<Game> self(this);
    onSkipLevel.Invoke();
    if (self.IsLive()) {
        LevelCompleted(true);
    }
}

void Game::Restart() {
    switch (restartMode) {
        case EGameRestartMode::ManagedRestart:
            LoadGame();
            break;
        case EGameRestartMode::HardSceneReload:
            LoadGameHard();
            break;
    }
}

void Game::LoadGameHard() {
    Engine::Ref<Game> self(this);
    // Listeners hear true here, unlike a managed restart. No load follows on this object: that is
    // left to the reloaded scene or the override.
    if (gameLoaded) {
        LoadGameEnd(true);
        if (!self.IsLive()) {
            return;
        }
    }
    if (overrideLoadScene) {
        // Copy: the hook may replace itself.
        OverrideLoadScene hook = overrideLoadScene;
        hook();
        return;
    }
    Engine::SceneManager& scenes = world().scenes();
    scenes.LoadScene(scenes.activeScene().name());
}

void Game::OnFrame() {
    // Only the registered game keeps time. Play time stands still on the cover and after game over
    // or completion.
    if (!IsRegisteredInstance()) {
        return;
    }
    const float dt = Engine::Time::deltaTime();
    if (gameOver) {
        timeSinceGameOver += dt;
    }
    if (!levelCompleted && !gameOver && gameStarted) {
        playTime += dt;
    }
    if (levelCompleted) {
        timeSinceLevelCompleted += dt;
    }
}

void Game::OnQuit() {
    if (IsRegisteredInstance()) {
        LoadGameEnd(false);
    }
}

}  // namespace GameFramework
