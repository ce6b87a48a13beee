/*
 * Provides a behaviour that records the game hooks it receives, and a fixture that creates games
 * and such behaviours in a test world. A test can look at one behaviour's own events or at the
 * fixture's journal, which shows the order across several behaviours. Callbacks run from inside a
 * hook let a test act on the game in the middle of a load or start.
 */
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/Log.h"
#include "engine/Settings.h"
#include "engine/World.h"
#include "framework/Game.h"
#include "framework/GameBehaviour.h"
#include "testing/WorldFixture.h"

namespace frameworktest {

// Writes every hook it receives, in order, into its own account and a shared journal.
class RecordingBehaviour : public GameFramework::GameBehaviour {
public:
    // The label appears only in the shared journal, as in "b:LoadGame". The journal is not owned
    // and must outlive the hook calls; with null, only events is filled.
    explicit RecordingBehaviour(std::string label = "", std::vector<std::string>* journal = nullptr)
        : label_(std::move(label)), journal_(journal) {}

    std::vector<std::string> events;
    // Runs right after the matching hook was recorded.
    std::function<void()> afterLoadGame;
    std::function<void()> afterGameStart;
    // What FirstGameLoad() answered during the first OnLoadGame; later loads leave it alone.
    bool firstGameLoadInFirstLoad = false;

    // Compares whole strings, so "LoadGameEnd(false)" does not count as "LoadGame".
    int Count(const std::string& event) const {
        int n = 0;
        for (const auto& e : events) {
            n += e == event ? 1 : 0;
        }
        return n;
    }

protected:
    void OnLoadGame() override {
        // Must come before Record: afterwards the count is at least 1 and the flag would never be
        // taken.
        if (Count("LoadGame") == 0) {
            firstGameLoadInFirstLoad = FirstGameLoad();
        }
        Record("LoadGame");
        Run(afterLoadGame);
    }
    void OnLoadGameEnd(bool reloadSceneAfter) override {
        Record(reloadSceneAfter ? "LoadGameEnd(true)" : "LoadGameEnd(false)");
    }
    void OnGameStart() override {
        Record("GameStart");
        Run(afterGameStart);
    }
    void OnGameOver() override { Record("GameOver"); }
    void OnLevelCompleted(bool success) override {
        Record(success ? "LevelCompleted(true)" : "LevelCompleted(false)");
    }
    void OnAwake() override { Record("Awake"); }
    void OnStart() override { Record("Start"); }

private:
    void Record(const std::string& event) {
        events.push_back(event);
        if (journal_ != nullptr) {
            journal_->push_back(label_ + ":" + event);
        }
    }
    static void Run(const std::function<void()>& hook) {
        if (hook) {
            // Copy: the hook may replace itself.
            auto call = hook;
            call();
        }
    }

    std::string label_;
    std::vector<std::string>* journal_;
};

// A world with a fresh in-memory settings store and the game's shared hooks left as found.
class FrameworkTest : public Testing::WorldTest {
protected:
    // Closed on both sides of a test, so settings neither come in from an earlier test nor leak
    // into the next.
    FrameworkTest() { Engine::Settings::Close(); }
    ~FrameworkTest() override { Engine::Settings::Close(); }

    GameFramework::Game& MakeGame(const std::string& name = "Game") {
        return world.CreateObject(name).AddComponent<GameFramework::Game>();
    }
    RecordingBehaviour& MakeBehaviour(const std::string& label) {
        // The label serves as object name and as journal prefix.
        return world.CreateObject(label).AddComponent<RecordingBehaviour>(label, &journal);
    }
    // Hook calls without the creation and first-frame ones.
    static std::vector<std::string> GameEvents(const RecordingBehaviour& b) {
        std::vector<std::string> out;
        for (const auto& e : b.events) {
            if (e != "Awake" && e != "Start") {
                out.push_back(e);
            }
        }
        return out;
    }

    std::vector<std::string> journal;
};

using Events = std::vector<std::string>;

}  // namespace frameworktest
