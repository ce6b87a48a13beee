/*
 * Plays one scripted match through the game framework and records what its parts hear.
 * DemoGameplayManager's routine sets the match milestones, whose handlers move the Game on; Game
 * in turn notifies the recorders and the state watcher, which write to a file-wide report.
 * RegisterFrameworkDemo clears that report before the scene exists, and FrameworkDemoAccount adds
 * the score, level and timing when asked.
 */
#include "content/FrameworkDemo.h"

#include <string>

#include "engine/Event.h"
#include "engine/Routine.h"
#include "engine/Settings.h"
#include "engine/World.h"
#include "framework/FirstLoadTriggers.h"
#include "framework/Game.h"
#include "framework/GameBehaviour.h"
#include "framework/GameState.h"
#include "gameplay/GameplayManager.h"
#include "progression/LevelManager.h"
#include "progression/ScoreManager.h"

namespace Content {

namespace {

using namespace Engine;
using GameFramework::Game;
using GameFramework::SimpleGame::LevelManager;
using GameFramework::SimpleGame::ScoreManager;

FrameworkDemoReport report;

// Points of a race won outright.
constexpr int kWinnerPoints = 10;

// A game behaviour that writes down every notification it receives.
class NotificationRecorder : public GameFramework::GameBehaviour {
public:
    // Takes the list's size before appending, so the slot is the index of the new entry: Hud gets
    // 0, Music 1 and LateBanner 2. An index stays right when the list grows and moves its entries,
    // where a reference would not. It holds only until the report is cleared.
    explicit NotificationRecorder(std::string label) : slot_(report.notifications.size()) {
        report.notifications.emplace_back(std::move(label), std::vector<std::string>{});
    }

protected:
    void OnLoadGame() override { Record("OnLoadGame"); }
    void OnLoadGameEnd(bool reloadSceneAfter) override {
        Record(reloadSceneAfter ? "OnLoadGameEnd(true)" : "OnLoadGameEnd(false)");
    }
    void OnGameStart() override { Record("OnGameStart"); }
    void OnGameOver() override { Record("OnGameOver"); }
    void OnLevelCompleted(bool success) override {
        Record(success ? "OnLevelCompleted(true)" : "OnLevelCompleted(false)");
    }

private:
    void Record(std::string what) { report.notifications[slot_].second.push_back(std::move(what)); }
    std::size_t slot_;
};

// Writes down the game state after every change.
class StateWatcher : public Component {
public:
    // Subscribing and unsubscribing go in pairs with enabling, so no handler is left behind on the
    // static event once the watcher is disabled.
    void OnEnable() override {
        token_ = Game::onGameStateChange.Add([] {
            if (const Game* game = Game::Instance()) {
                report.states.emplace_back(GameFramework::ToString(game->State()));
            }
        });
    }
    void OnDisable() override { Game::onGameStateChange.Remove(token_); }

private:
    Event<>::Token token_ = 0;
};

// The scene's match flow: loaded, the local player is ready, the match starts, the level is won.
// Each milestone drives the game's state.
class DemoGameplayManager : public GameKit::GameplayManager {
public:
    // Set by the scene builder right after this component is added, before the routine reads it.
    // If it refers to nothing, the late join is skipped and the match goes on.
    Ref<SceneObject> lateBanner;

    void OnFirstFrame() override { StartRoutine(Run()); }

protected:
    void OnLoaded() override { report.milestones.emplace_back("loaded"); }
    void OnLocalPlayerReady() override { report.milestones.emplace_back("local player ready"); }
    void OnStarted() override {
        report.milestones.emplace_back("started");
        if (Game* game = Game::Instance()) {
            game->GameStart();
        }
    }
    void OnLevelCompleted() override {
        report.milestones.emplace_back("level completed");
        // The points go in before the game is told the level is complete, so whoever reacts to
        // that notification already finds the 10 points in the score.
        if (ScoreManager* score = ScoreManager::Instance()) {
            score->AddScore(kWinnerPoints);
        }
        if (Game* game = Game::Instance()) {
            game->LevelCompleted(true);
        }
    }

private:
    // The whole match by the clock: loaded at 0 s, ready and started at 0.5 s, the banner joins at
    // 1 s, the level is completed at 2 s and the demo quits at 2.25 s. Each Set call leads to the
    // matching handler above, so their order here is the order of the milestones in the report.
    Routine Run() {
        SetLoaded();
        co_await WaitSeconds{0.5f};  // the cover screen
        SetLocalPlayerReady();
        SetStarted();
        co_await WaitSeconds{0.5f};
        // Joins mid-play: it must hear the load and the start at once, each once.
        if (SceneObject* banner = lateBanner.get()) {
            banner->SetActive(true);
        }
        co_await WaitSeconds{1.f};
        SetLevelCompleted();
        // Leaves some frames for anything that answers the end of the level later than the call
        // itself.
        co_await WaitSeconds{0.25f};
        world().RequestQuit();
    }
};

}  // namespace

// Counts deliveries, not distinct events: one OnGameStart heard by three recorders adds three.
int FrameworkDemoReport::NotificationCount() const {
    int n = 0;
    for (const auto& [name, received] : notifications) {
        (void)name;
        n += static_cast<int>(received.size());
    }
    return n;
}

void RegisterFrameworkDemo(World& world) {
    // Must come before any recorder is built, since each keeps an index into the notifications.
    report = {};
    world.scenes().Register("FrameworkDemo", [](World& w) {
        w.CreateObject("Game").AddComponent<Game>();
        w.CreateObject("FirstLoad").AddComponent<GameFramework::CallFirstLoadGame_OnStart>();
        w.CreateObject("States").AddComponent<StateWatcher>();
        w.CreateObject("Score").AddComponent<ScoreManager>();
        w.CreateObject("Levels").AddComponent<LevelManager>();
        w.CreateObject("Hud").AddComponent<NotificationRecorder>("Hud");
        w.CreateObject("Music").AddComponent<NotificationRecorder>("Music");
        auto& banner = w.CreateObject("LateBanner");
        // Switched off before the recorder is added, so that the recorder doesn't become active
        // with the scene but only when the routine turns the banner on.
        banner.SetActive(false);
        banner.AddComponent<NotificationRecorder>("LateBanner");
        auto& flow = w.CreateObject("Gameplay").AddComponent<DemoGameplayManager>();
        flow.lateBanner = Ref<SceneObject>(banner);
    });
}

const FrameworkDemoReport& FrameworkDemoAccount() {
    report.frames = static_cast<long>(Time::frameCount());
    report.gameSeconds = Time::time();
    // Without a score manager the score fields keep their earlier values, so ask while the scene
    // still stands. The level is read through a static call and needs no such check.
    if (const ScoreManager* score = ScoreManager::Instance()) {
        report.score = score->Score();
        report.bestScore = score->BestScore();
        report.highScoreBeaten = score->HighScoreBeaten();
    }
    report.level = LevelManager::Level();
    return report;
}

}  // namespace Content
