/*
 * Checks a manager that moves through four milestones in a fixed order: loaded, local player
 * ready, started, level completed. The fixture puts one TestGameplayManager in the world and
 * connects the static hooks, so that the manager's virtual handlers and the hooks write to one
 * journal and their order can be compared. The guarded Set commands silently refuse to skip a
 * milestone, while the underscore setters mark it anyway and write error lines in development
 * builds. The last tests cover a duplicate manager and the hooks living on when a manager is
 * replaced.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Application.h"
#include "engine/Event.h"
#include "engine/Log.h"
#include "gameplay/GameplayManager.h"
#include "testing/WorldFixture.h"

namespace gameplaytest {

// A concrete manager that records its handlers next to the shared hooks, and opens the
// unguarded setters to the tests.
class TestGameplayManager : public GameKit::GameplayManager {
public:
    // The journal is borrowed, not owned; the fixture passes the address of its own list.
    explicit TestGameplayManager(std::vector<std::string>* journal) : journal_(journal) {}

    using GameplayManager::_isLevelCompleted;
    using GameplayManager::_isLoaded;
    using GameplayManager::_isLocalPlayerReady;
    using GameplayManager::_isStarted;

    // Counts completed set-ups, which lets a test show that a rejected duplicate never got this
    // far.
    int singletonAwakes = 0;

protected:
    // The base set-up runs first, and the count is raised only after it returns.
    void OnSingletonAwake() override {
        GameplayManager::OnSingletonAwake();
        ++singletonAwakes;
    }
    // Handlers write names with a capital O and the hooks write theirs with a small one, so the
    // journal tells the two apart.
    void OnLoaded() override { journal_->push_back("OnLoaded"); }
    void OnLocalPlayerReady() override { journal_->push_back("OnLocalPlayerReady"); }
    void OnStarted() override { journal_->push_back("OnStarted"); }
    void OnLevelCompleted() override { journal_->push_back("OnLevelCompleted"); }

private:
    std::vector<std::string>* journal_;
};

}  // namespace gameplaytest

namespace {

using Engine::LogType;
using Engine::ScopedConnection;
using GameKit::GameplayManager;
using gameplaytest::TestGameplayManager;
using Journal = std::vector<std::string>;

class GameplayManagerTest : public Testing::WorldTest {
protected:
    // The manager is given the journal's address, so journal is declared before manager and
    // already exists at this point. The hooks are connected afterwards, in the body.
    GameplayManagerTest()
        : manager(world.CreateObject("Gameplay").AddComponent<TestGameplayManager>(&journal)) {
        hooks.emplace_back(GameplayManager::onLoaded, [this] { journal.push_back("onLoaded"); });
        hooks.emplace_back(GameplayManager::onLocalPlayerReady,
                           [this] { journal.push_back("onLocalPlayerReady"); });
        hooks.emplace_back(GameplayManager::onStarted, [this] { journal.push_back("onStarted"); });
        hooks.emplace_back(GameplayManager::onLevelCompleted,
                           [this] { journal.push_back("onLevelCompleted"); });
    }

    // Builds the expected log line from the manager's own type name, so the tests do not depend on
    // how the class is called.
    std::string Line(const std::string& message) const {
        return manager.TypeName() + ": " + message;
    }
    // Returns the flags in milestone order, so one comparison covers them all.
    std::vector<bool> Flags() const {
        return {manager.isLoaded(), manager.isLocalPlayerReady(), manager.isStarted(),
                manager.isLevelCompleted()};
    }

    // The lines are development-build lines; the suite also runs in release builds.
    struct DevelopmentBuild {
        DevelopmentBuild() { Engine::Application::SetDevelopmentBuild(true); }
        ~DevelopmentBuild() { Engine::Application::SetDevelopmentBuild(previous); }
        // A copy would restore the setting a second time when destroyed, possibly in the middle of
        // a test.
        DevelopmentBuild(const DevelopmentBuild&) = delete;
        DevelopmentBuild& operator=(const DevelopmentBuild&) = delete;
        // This initializer runs before the constructor body, so it reads the setting as it was
        // before the body turns it on.
        bool previous = Engine::Application::IsDevelopmentBuild();
    };

    // Declared first so that development mode is on before the manager is created.
    DevelopmentBuild developmentBuild;
    Journal journal;
    TestGameplayManager& manager;
    // Declared last, so the hooks are disconnected before the journal they write to is destroyed.
    std::vector<ScopedConnection<>> hooks;
};

TEST_F(GameplayManagerTest, MilestonesAnnounceOnceInOrderHandlerBeforeHook) {
    manager.SetLoaded();
    manager.SetLocalPlayerReady();
    manager.SetStarted();
    manager.SetLevelCompleted();
    // Repeats change nothing.
    manager.SetLoaded();
    manager.SetLocalPlayerReady();
    manager.SetStarted();
    manager.SetLevelCompleted();
    EXPECT_EQ(journal, (Journal{"OnLoaded", "onLoaded", "OnLocalPlayerReady", "onLocalPlayerReady",
                                "OnStarted", "onStarted", "OnLevelCompleted", "onLevelCompleted"}));
    EXPECT_EQ(Flags(), (std::vector<bool>{true, true, true, true}));
    // Neither the first calls nor the repeats write a line, even in a development build.
    EXPECT_TRUE(log().Entries().empty());
}

TEST_F(GameplayManagerTest, GuardedCommandsRefuseToSkipAMilestone) {
    enum Command { Ready, Started, Completed };
    struct Case {
        const char* name;
        int reached;  // milestones reached first, in chain order
        Command command;
    };
    // A reached count of 2 means loaded and ready. For the last case the flags are true, true,
    // false, false, and SetLevelCompleted must leave them so because started is missing.
    const Case cases[] = {
        {"ready before loaded", 0, Ready},        {"started before loaded", 0, Started},
        {"started before ready", 1, Started},     {"completed before loaded", 0, Completed},
        {"completed before ready", 1, Completed}, {"completed before started", 2, Completed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one manager, so each has to begin with all milestones cleared.
        manager.ResetStateFlags();
        if (c.reached > 0) {
            manager.SetLoaded();
        }
        if (c.reached > 1) {
            manager.SetLocalPlayerReady();
        }
        const auto before = Flags();
        // Reaching the starting point writes entries of its own; they are dropped so that an empty
        // journal means the refused command announced nothing.
        journal.clear();
        switch (c.command) {
            case Ready:
                manager.SetLocalPlayerReady();
                break;
            case Started:
                manager.SetStarted();
                break;
            case Completed:
                manager.SetLevelCompleted();
                break;
        }
        EXPECT_EQ(Flags(), before);
        EXPECT_TRUE(journal.empty());
    }
    EXPECT_TRUE(log().Entries().empty());
}

// A refused SetStarted is not remembered and has to be called again once the player is ready.
// Since a repeat would write nothing, the two entries at the end prove that the start happened
// only then.
TEST_F(GameplayManagerTest, StartedWaitsForTheLocalPlayer) {
    manager.SetLoaded();
    manager.SetStarted();
    EXPECT_FALSE(manager.isStarted());
    manager.SetLocalPlayerReady();
    journal.clear();
    manager.SetStarted();
    EXPECT_EQ(journal, (Journal{"OnStarted", "onStarted"}));
}

TEST_F(GameplayManagerTest, ClearingAFlagIsRefusedWithItsLine) {
    manager.SetLoaded();
    manager.SetLocalPlayerReady();
    manager.SetStarted();
    manager.SetLevelCompleted();
    struct Case {
        void (*clear)(TestGameplayManager&);
        const char* line;
    };
    const Case cases[] = {
        {[](TestGameplayManager& m) { m._isLoaded(false); }, "isLoaded: false"},
        {[](TestGameplayManager& m) { m._isLocalPlayerReady(false); }, "isLocalPlayerReady: false"},
        {[](TestGameplayManager& m) { m._isStarted(false); }, "isStarted: false"},
        {[](TestGameplayManager& m) { m._isLevelCompleted(false); }, "isLevelCompleted: false"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // Clears the previous case's line, because the check below expects exactly one.
        log().Clear();
        c.clear(manager);
        EXPECT_EQ(log().Lines(LogType::Error), (std::vector<std::string>{Line(c.line)}));
        EXPECT_EQ(Flags(), (std::vector<bool>{true, true, true, true}));
    }
}

TEST_F(GameplayManagerTest, DirectMarkingOutOfOrderWarnsButStillMarks) {
    // Neither loaded nor ready has been reached, yet the only line is the one about loading; the
    // missing player adds none.
    manager._isStarted(true);
    EXPECT_EQ(log().Lines(LogType::Error),
              (std::vector<std::string>{Line("isStarted: not loaded")}));
    EXPECT_TRUE(manager.isStarted());
    EXPECT_EQ(journal, (Journal{"OnStarted", "onStarted"}));

    log().Clear();
    manager.ResetStateFlags();
    // After the reset, both missing milestones are reported, loading first, and the level is still
    // marked as completed.
    manager._isLevelCompleted(true);
    EXPECT_EQ(log().Lines(LogType::Error),
              (std::vector<std::string>{Line("isLevelCompleted: not loaded"),
                                        Line("isLevelCompleted: not started")}));
    EXPECT_TRUE(manager.isLevelCompleted());
}

TEST_F(GameplayManagerTest, ReleaseBuildsMarkWithoutWritingTheLines) {
    // Overrides what the fixture set up; its guard still restores the earlier setting at the end.
    Engine::Application::SetDevelopmentBuild(false);
    manager._isStarted(true);
    // Clearing a flag is refused here too, only without the line, so the rule does not depend on
    // the kind of build.
    manager._isStarted(false);
    EXPECT_TRUE(manager.isStarted());
    EXPECT_TRUE(log().Entries().empty());
}

TEST_F(GameplayManagerTest, ResetClearsSilentlyAndTheChainRunsAgain) {
    manager.SetLoaded();
    manager.SetLocalPlayerReady();
    manager.SetStarted();
    journal.clear();
    // The reset announces nothing, but it lifts the block on repeats: the next SetLoaded calls
    // handler and hook again.
    manager.ResetStateFlags();
    EXPECT_TRUE(journal.empty());
    EXPECT_EQ(Flags(), (std::vector<bool>{false, false, false, false}));
    manager.SetLoaded();
    EXPECT_EQ(journal, (Journal{"OnLoaded", "onLoaded"}));
}

// The click is passed on without any milestone having been reached, and its flag arrives unchanged
// for both values.
TEST_F(GameplayManagerTest, ClickContinuePassesItsFlagAndNeedsNoListener) {
    manager.InvokeLevelCompletedClickContinue(true);  // nobody listens: nothing happens
    std::vector<bool> seen;
    ScopedConnection<bool> listen(GameplayManager::onLevelCompletedClickContinue,
                                  [&](bool allow) { seen.push_back(allow); });
    manager.InvokeLevelCompletedClickContinue(false);
    manager.InvokeLevelCompletedClickContinue(true);
    EXPECT_EQ(seen, (std::vector<bool>{false, true}));
}

TEST_F(GameplayManagerTest, SecondManagerIsRemovedBeforeItSetsAnythingUp) {
    Engine::Ref<Engine::SceneObject> second(world.CreateObject("Second"));
    auto& twin = second->AddComponent<TestGameplayManager>(&journal);
    // The twin can still be read here because its object is removed only with the next frame;
    // until then it exists but has not been set up.
    EXPECT_EQ(twin.singletonAwakes, 0);
    EXPECT_EQ(manager.singletonAwakes, 1);
    EXPECT_EQ(GameplayManager::Instance(), &manager);
    EXPECT_TRUE(log().ContainsSubstring(
        LogType::Error, "Multiple instances of singleton: GameKit::GameplayManager"));
    Frames(1);
    EXPECT_FALSE(second.IsLive());
    EXPECT_EQ(GameplayManager::Instance(), &manager);
}

TEST_F(GameplayManagerTest, SharedHooksHearTheNextSceneManager) {
    // From here on the fixture's manager reference must not be used, as its object is gone.
    world.DestroyImmediate(manager.sceneObject());
    EXPECT_EQ(GameplayManager::InstanceDoNotFind(), nullptr);
    auto& next = world.CreateObject("Next").AddComponent<TestGameplayManager>(&journal);
    EXPECT_EQ(GameplayManager::Instance(), &next);
    journal.clear();
    // The hooks were connected while the first manager existed. They belong to the class and not
    // to an object, so they hear the new one without being connected again.
    next.SetLoaded();
    EXPECT_EQ(journal, (Journal{"OnLoaded", "onLoaded"}));
}

}  // namespace
