/*
 * Drives a Game through load, start, game over, completion and restart, and checks what the
 * objects around it hear and in which order. Commands are called straight on the game, which
 * passes them to its registered RecordingBehaviour objects and then to static hooks that outlive
 * any one game. The tests compare a behaviour's own events, the journal shared between behaviours,
 * and the hook counts and order kept by HookCounts. Much of a change happens inside the command
 * itself; Frames is called where Start callbacks, timers, scene reloads or delayed removals have
 * to run. Later groups cover behaviours that join late, calls made from inside a notification,
 * restart modes and the triggers for the first load.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "RecordingBehaviour.h"
#include "engine/Event.h"
#include "framework/FirstLoadTriggers.h"
#include "framework/Game.h"
#include "framework/GameState.h"

namespace {

using Engine::LogType;
using Engine::Ref;
using Engine::ScopedConnection;
using frameworktest::Events;
using frameworktest::FrameworkTest;
using frameworktest::RecordingBehaviour;
using GameFramework::EGameRestartMode;
using GameFramework::EGameState;
using GameFramework::Game;

// Counts the shared hooks for the length of a test.
struct HookCounts {
    int loadGame = 0, loadGameEnd = 0, gameStart = 0, gameOver = 0, levelCompleted = 0,
        levelCompletedEnd = 0, stateChange = 0, skipLevel = 0;
    // Holds hook names in firing order across all the hooks, because the counters alone cannot
    // show that one hook came before another.
    std::vector<std::string> order;
    // The connections are declared after the counters and the list, so they are destroyed first
    // and a static hook cannot reach a counter that is already gone.
    std::vector<ScopedConnection<>> plain;
    // Hooks that pass a bool need their own connection type, hence the second list.
    std::vector<ScopedConnection<bool>> withFlag;

    // The callbacks capture this, so the object has to stay where it was built; the tests keep it
    // as a local and never copy it. The bool arguments are dropped here, and a test that needs the
    // value connects its own callback.
    HookCounts() {
        plain.emplace_back(Game::onLoadGame, [this] { Hit(loadGame, "onLoadGame"); });
        plain.emplace_back(Game::onGameStart, [this] { Hit(gameStart, "onGameStart"); });
        plain.emplace_back(Game::onGameOver, [this] { Hit(gameOver, "onGameOver"); });
        plain.emplace_back(Game::onGameStateChange,
                           [this] { Hit(stateChange, "onGameStateChange"); });
        plain.emplace_back(Game::onSkipLevel, [this] { Hit(skipLevel, "onSkipLevel"); });
        withFlag.emplace_back(Game::onLoadGameEnd,
                              [this](bool) { Hit(loadGameEnd, "onLoadGameEnd"); });
        withFlag.emplace_back(Game::onLevelCompleted,
                              [this](bool) { Hit(levelCompleted, "onLevelCompleted"); });
        withFlag.emplace_back(Game::onLevelCompletedEnd,
                              [this](bool) { Hit(levelCompletedEnd, "onLevelCompletedEnd"); });
    }
    // Takes the counter by reference so that a count and its entry in the order list are always
    // written together.
    void Hit(int& counter, const char* name) {
        ++counter;
        order.emplace_back(name);
    }
};

using GameFlowTest = FrameworkTest;

TEST_F(GameFlowTest, CoverPlayCompletedNotifiesEachBehaviourOnceInOrder) {
    HookCounts hooks;
    Game& game = MakeGame();
    // The order of creation matters: a registers before b, and the journal check below relies on
    // it.
    auto& a = MakeBehaviour("a");
    auto& b = MakeBehaviour("b");
    EXPECT_EQ(game.BehaviourCount(), 2u);

    game.CallFirstLoadGame();
    EXPECT_EQ(game.State(), EGameState::Cover);
    EXPECT_TRUE(game.IsCover());
    game.GameStart();
    EXPECT_EQ(game.State(), EGameState::Play);
    EXPECT_TRUE(game.IsGamePlay());
    game.LevelCompleted(true);
    EXPECT_EQ(game.State(), EGameState::LevelCompleted);
    EXPECT_TRUE(game.IsGamePlayOrLevelCompleted());
    EXPECT_TRUE(game.IsLevelSuccess());

    // Equal lists for a and b show that neither missed a change nor heard one twice.
    const Events expected{"LoadGame", "GameStart", "LevelCompleted(true)"};
    EXPECT_EQ(GameEvents(a), expected);
    EXPECT_EQ(GameEvents(b), expected);
    // Behaviours in registration order within each change.
    EXPECT_EQ(journal, (Events{"a:Awake", "b:Awake", "a:LoadGame", "b:LoadGame", "a:GameStart",
                               "b:GameStart", "a:LevelCompleted(true)", "b:LevelCompleted(true)"}));
    // Behaviours hear a change before the shared hooks; the "end" hook comes last.
    EXPECT_EQ(hooks.order,
              (Events{"onLoadGame", "onGameStateChange", "onGameStart", "onGameStateChange",
                      "onLevelCompleted", "onGameStateChange", "onLevelCompletedEnd"}));
    // The log line carries the result as True or False with a capital letter, so the text has to
    // match exactly.
    EXPECT_TRUE(log().Contains(LogType::Info, "GameFramework : Game : GameStart"));
    EXPECT_TRUE(
        log().Contains(LogType::Info, "GameFramework : Game : LevelCompleted : success = True"));
}

// Repeated or late commands must leave no trace: no behaviour event, no hook, no log line. The
// first outcome stands, so LevelCompleted(false) followed by LevelCompleted(true) still reads as a
// failed level.
TEST_F(GameFlowTest, CommandsThatDoNotApplyAreIgnoredWithoutLog) {
    HookCounts hooks;
    Game& game = MakeGame();
    auto& a = MakeBehaviour("a");
    game.CallFirstLoadGame();
    game.CallFirstLoadGame();  // loaded already
    game.GameStart();
    game.GameStart();
    game.LevelCompleted(false);
    game.LevelCompleted(true);
    game.GameOver();  // after completion

    EXPECT_EQ(GameEvents(a), (Events{"LoadGame", "GameStart", "LevelCompleted(false)"}));
    EXPECT_FALSE(game.IsLevelSuccess());
    EXPECT_FALSE(game.IsGameOver());
    EXPECT_EQ(hooks.loadGame, 1);
    EXPECT_EQ(hooks.gameStart, 1);
    EXPECT_EQ(hooks.levelCompleted, 1);
    EXPECT_EQ(hooks.gameOver, 0);
    // GameStart was called twice, so a count of one shows that the ignored call did not even write
    // its line.
    EXPECT_EQ(log().Count(LogType::Info, "GameFramework : Game : GameStart"), 1);
    EXPECT_TRUE(
        log().Contains(LogType::Info, "GameFramework : Game : LevelCompleted : success = False"));
    EXPECT_FALSE(log().ContainsSubstring(LogType::Info, "success = True"));
    EXPECT_FALSE(log().Contains(LogType::Info, "GameFramework : Game : GameOver"));
}

// Game over can be undone, while a completed level cannot be turned into a game over. The test
// goes Play, GameOver, Play, GameOver, LevelCompleted, so it crosses the cancel path and the
// direct path from game over to completion.
TEST_F(GameFlowTest, GameOverThenCancelThenCompletion) {
    HookCounts hooks;
    Game& game = MakeGame();
    auto& a = MakeBehaviour("a");
    game.CallFirstLoadGame();
    game.GameStart();
    game.GameOver();
    EXPECT_EQ(game.State(), EGameState::GameOver);
    EXPECT_FALSE(game.IsGamePlay());
    EXPECT_TRUE(log().Contains(LogType::Info, "GameFramework : Game : GameOver"));
    // The timer moves only with frames, so some must pass before the cancel for the later reset to
    // zero to mean anything.
    Frames(3);
    EXPECT_GT(game.TimeSinceGameOver(), 0.f);

    // Taken after the earlier changes, so the checks below measure the cancel alone: one more call
    // for the first cancel and none for the second.
    const int changesBefore = hooks.stateChange;
    game.CancelGameOver();  // no fan-out, only the state hook
    EXPECT_EQ(game.State(), EGameState::Play);
    EXPECT_EQ(game.TimeSinceGameOver(), 0.f);
    EXPECT_EQ(hooks.stateChange, changesBefore + 1);
    game.CancelGameOver();  // not in game over: nothing
    EXPECT_EQ(hooks.stateChange, changesBefore + 1);

    game.GameOver();
    game.LevelCompleted(true);  // allowed during game over
    EXPECT_EQ(game.State(), EGameState::LevelCompleted);
    // GameOver appears twice because the state was entered twice; the cancel between them adds no
    // event, so a behaviour is not told that the first one was withdrawn.
    EXPECT_EQ(GameEvents(a),
              (Events{"LoadGame", "GameStart", "GameOver", "GameOver", "LevelCompleted(true)"}));
}

// A skip ends in the ordinary completion with success set to true. The skip hook fires once, and
// the last hook heard is still onLevelCompletedEnd, so listeners for a normal completion need no
// special case.
TEST_F(GameFlowTest, SkipCurrentLevelAnnouncesTheSkipThenASuccess) {
    HookCounts hooks;
    Game& game = MakeGame();
    auto& a = MakeBehaviour("a");
    game.CallFirstLoadGame();
    game.GameStart();
    game.SkipCurrentLevel();
    EXPECT_EQ(hooks.order.back(), "onLevelCompletedEnd");
    EXPECT_EQ(hooks.skipLevel, 1);
    EXPECT_EQ(a.events.back(), "LevelCompleted(true)");
    EXPECT_TRUE(game.IsLevelSuccess());
}

// A start that comes before the load is remembered, not dropped. IsGameStarted is true at once,
// but behaviours hear nothing until the load, which then delivers LoadGame and GameStart in that
// order.
TEST_F(GameFlowTest, StartBeforeLoadIsDeliveredRightAfterTheLoad) {
    Game& game = MakeGame();
    auto& a = MakeBehaviour("a");
    game.GameStart();
    EXPECT_TRUE(GameEvents(a).empty());
    EXPECT_TRUE(game.IsGameStarted());

    game.CallFirstLoadGame();
    EXPECT_EQ(GameEvents(a), (Events{"LoadGame", "GameStart"}));
    EXPECT_EQ(game.State(), EGameState::Play);
    game.LevelCompleted(true);
    // The later completion must not replay the remembered start, so the count stays at one.
    EXPECT_EQ(a.Count("GameStart"), 1);
}

TEST_F(GameFlowTest, ImmediateStartStartsRightAfterTheLoad) {
    Game& game = MakeGame();
    // Set before the load, because the load is what reads it: no GameStart call follows in this
    // test.
    game.immediateStart = true;
    auto& a = MakeBehaviour("a");
    game.CallFirstLoadGame();
    EXPECT_EQ(GameEvents(a), (Events{"LoadGame", "GameStart"}));
    EXPECT_EQ(game.State(), EGameState::Play);
}

TEST_F(GameFlowTest, FirstGameLoadIsTrueOnlyInsideTheFirstLoad) {
    Game& game = MakeGame();
    // A managed restart keeps the same game and behaviour, so the second load reaches the objects
    // that saw the first.
    game.restartMode = EGameRestartMode::ManagedRestart;
    auto& a = MakeBehaviour("a");
    bool gameFlagDuringLoad = false;
    // Runs inside the behaviour's load and overwrites the flag each time. After the first load it
    // holds true, and after Restart it holds false, which also proves that the callback ran again.
    a.afterLoadGame = [&] { gameFlagDuringLoad = game.IsFirstGameLoad(); };
    game.CallFirstLoadGame();
    EXPECT_TRUE(a.firstGameLoadInFirstLoad);
    EXPECT_TRUE(gameFlagDuringLoad);
    // The flag drops as soon as the first load has finished, not at the next load.
    EXPECT_FALSE(a.FirstGameLoad());
    EXPECT_TRUE(a.HaveLevelStartAtLeastOnce());

    game.Restart();
    EXPECT_FALSE(gameFlagDuringLoad);
    EXPECT_FALSE(Game::IsFirstGameLoadStatic());
}

TEST_F(GameFlowTest, SecondGameRemovesItselfSilently) {
    Game& first = MakeGame("First");
    // The reference is to the scene object, so the test can ask whether it is still live after the
    // game on it has been removed.
    Ref<Engine::SceneObject> second(MakeGame("Second").sceneObject());
    // The first game stays the instance from the moment the second is created, before the frame in
    // which the duplicate goes away.
    EXPECT_EQ(Game::Instance(), &first);
    Frames(1);
    EXPECT_FALSE(second.IsLive());
    EXPECT_EQ(Game::Instance(), &first);
    EXPECT_TRUE(log().Entries().empty());
}

// Quitting with a loaded game closes that load, and the hook gets false because no scene reload
// follows. Listeners can therefore pair each load with an end even when the program stops.
TEST_F(GameFlowTest, QuitEndsTheLoad) {
    Game& game = MakeGame();
    auto& a = MakeBehaviour("a");
    game.CallFirstLoadGame();
    game.GameStart();
    std::vector<std::string> seen;
    a.afterGameStart = nullptr;
    ScopedConnection<bool> end(Game::onLoadGameEnd,
                               [&](bool reload) { seen.push_back(reload ? "true" : "false"); });
    world.Quit();
    EXPECT_EQ(seen, (Events{"false"}));
}

// A behaviour enabled late, or created before the game, still hears each change once.

using LateBehaviourTest = FrameworkTest;

TEST_F(LateBehaviourTest, EnabledDuringPlayCatchesUpOnceInOrder) {
    Game& game = MakeGame();
    auto& early = MakeBehaviour("early");
    auto& holder = world.CreateObject("late");
    // The object is made inactive before the component is added, so Awake is held back and the
    // behaviour does not register while the game loads and starts.
    holder.SetActive(false);
    auto& late = holder.AddComponent<RecordingBehaviour>("late", &journal);
    game.CallFirstLoadGame();
    game.GameStart();
    EXPECT_TRUE(late.events.empty());

    // Activation delivers everything missed inside this call: Awake, then the load, then the
    // start. The behaviour's own Start comes only with the next frame.
    holder.SetActive(true);
    EXPECT_EQ(late.events, (Events{"Awake", "LoadGame", "GameStart"}));
    Frames(1);
    EXPECT_EQ(late.events, (Events{"Awake", "LoadGame", "GameStart", "Start"}));
    // The first-frame start check must not deliver the start again.
    game.LevelCompleted(true);
    EXPECT_EQ(GameEvents(late), (Events{"LoadGame", "GameStart", "LevelCompleted(true)"}));
    // The late behaviour ends with the same game events as the one present from the beginning.
    EXPECT_EQ(GameEvents(early), GameEvents(late));
}

// Outside a notification, disabling removes the behaviour from the count at once. It still
// remembers the load it has heard, so enabling it again delivers only the missing GameStart and no
// second LoadGame.
TEST_F(LateBehaviourTest, DisabledBehaviourIsSkippedAndKeepsItsLoad) {
    Game& game = MakeGame();
    auto& a = MakeBehaviour("a");
    game.CallFirstLoadGame();
    a.SetEnabled(false);
    EXPECT_EQ(game.BehaviourCount(), 0u);
    game.GameStart();
    EXPECT_EQ(GameEvents(a), (Events{"LoadGame"}));
    a.SetEnabled(true);
    EXPECT_EQ(GameEvents(a), (Events{"LoadGame", "GameStart"}));
    EXPECT_EQ(game.BehaviourCount(), 1u);
}

// While a is disabled, the old level completes, a restart loads again and the new level starts. On
// return a first gets LoadGameEnd(false) for the load it knew, then the new load and start. The
// missed LevelCompleted(true) is not replayed, since it belongs to the load that has ended.
TEST_F(LateBehaviourTest, AwayDuringARestartClosesTheOldLoadAndTakesTheNewOne) {
    Game& game = MakeGame();
    game.restartMode = EGameRestartMode::ManagedRestart;
    auto& a = MakeBehaviour("a");
    game.CallFirstLoadGame();
    game.GameStart();
    a.SetEnabled(false);
    game.LevelCompleted(true);
    game.Restart();
    game.GameStart();
    a.SetEnabled(true);
    EXPECT_EQ(GameEvents(a),
              (Events{"LoadGame", "GameStart", "LoadGameEnd(false)", "LoadGame", "GameStart"}));
}

TEST_F(LateBehaviourTest, CreatedBeforeTheGameInTheSameSceneStillRegisters) {
    world.scenes().Register("Arena", [](Engine::World& w) {
        // This behaviour is added while no Game exists yet, so it cannot register at that moment
        // and has to be picked up later.
        w.CreateObject("first").AddComponent<RecordingBehaviour>("first");
        w.CreateObject("Game").AddComponent<Game>();
        w.CreateObject("Trigger").AddComponent<GameFramework::CallFirstLoadGame_OnLastAwake>();
        w.CreateObject("last").AddComponent<RecordingBehaviour>("last");
    });
    ASSERT_TRUE(world.scenes().LoadSceneImmediate(world.scenes().BuildIndexOf("Arena")));
    Game* game = Game::Instance();
    ASSERT_NE(game, nullptr);
    // Both behaviours are registered as soon as the scene is built; no frame has run yet.
    EXPECT_EQ(game->BehaviourCount(), 2u);
    game->GameStart();
    for (auto* b : world.FindObjectsOfType<RecordingBehaviour>()) {
        EXPECT_EQ(GameEvents(*b), (Events{"LoadGame", "GameStart"})) << b->sceneObject().name();
    }
}

// Behaviours that register, unregister or are destroyed from inside a fan-out.

using ReentrancyTest = FrameworkTest;

TEST_F(ReentrancyTest, BehaviourAddedDuringStartGetsItsStartOnceAfterTheWalk) {
    Game& game = MakeGame();
    auto& a = MakeBehaviour("a");
    // Stays null until the callback runs, so the check after GameStart also proves that the object
    // was created during the walk.
    RecordingBehaviour* added = nullptr;
    a.afterGameStart = [&] {
        added = &world.CreateObject("added").AddComponent<RecordingBehaviour>("added", &journal);
    };
    auto& c = MakeBehaviour("c");
    game.CallFirstLoadGame();
    // Drops the awake and load entries so that the comparison below covers the start walk only.
    journal.clear();
    game.GameStart();
    ASSERT_NE(added, nullptr);
    // The newcomer catches up when enabled, inside a's hook, and is not notified by the walk.
    EXPECT_EQ(journal, (Events{"a:GameStart", "added:Awake", "added:LoadGame", "added:GameStart",
                               "c:GameStart"}));
    EXPECT_EQ(a.Count("GameStart"), 1);
    EXPECT_EQ(game.BehaviourCount(), 3u);
    // From the next change on, the newcomer is an ordinary member and is told by the walk itself.
    game.LevelCompleted(true);
    EXPECT_EQ(GameEvents(*added), (Events{"LoadGame", "GameStart", "LevelCompleted(true)"}));
    EXPECT_EQ(c.Count("LevelCompleted(true)"), 1);
}

TEST_F(ReentrancyTest, DisableDuringAWalkTakesEffectAfterIt) {
    Game& game = MakeGame();
    auto& a = MakeBehaviour("a");
    auto& b = MakeBehaviour("b");
    // Here b leaves during the walk, while a leaves and joins again. The net result must be one
    // entry for a and none for b: a doubled entry would give a two completions, and a lost one
    // would give it none.
    a.afterGameStart = [&] {
        b.SetEnabled(false);
        a.SetEnabled(false);
        a.SetEnabled(true);
    };
    game.CallFirstLoadGame();
    game.GameStart();
    // b was still on the list for this walk.
    EXPECT_EQ(b.Count("GameStart"), 1);
    EXPECT_EQ(game.BehaviourCount(), 1u);
    game.LevelCompleted(true);
    EXPECT_EQ(a.Count("LevelCompleted(true)"), 1);
    EXPECT_EQ(b.Count("LevelCompleted(true)"), 0);
}

// The victim sits between a and c, so removing it must neither lead the walk to a dead object nor
// make it step over c.
TEST_F(ReentrancyTest, BehaviourDestroyedDuringAWalkIsSkipped) {
    Game& game = MakeGame();
    auto& a = MakeBehaviour("a");
    // A Ref is used because a plain reference could not be asked about the object after it is
    // destroyed.
    Ref<RecordingBehaviour> victim(MakeBehaviour("victim"));
    auto& c = MakeBehaviour("c");
    a.afterGameStart = [&] { world.DestroyImmediate(victim->sceneObject()); };
    game.CallFirstLoadGame();
    game.GameStart();
    EXPECT_FALSE(victim.IsLive());
    EXPECT_EQ(c.Count("GameStart"), 1);
    EXPECT_EQ(game.BehaviourCount(), 2u);
    game.LevelCompleted(false);
    EXPECT_EQ(c.Count("LevelCompleted(false)"), 1);
}

TEST_F(ReentrancyTest, NotificationStartedInsideAWalkKeepsTheOuterWalkIntact) {
    Game& game = MakeGame();
    auto& a = MakeBehaviour("a");
    MakeBehaviour("b");
    RecordingBehaviour* added = nullptr;
    // The outer walk is at a when the inner one starts. The inner walk tells a and b of the
    // completion, then the new object joins, and only then does the outer walk go on to b. So b
    // hears LevelCompleted(true) before GameStart, and a still hears the inner change although it
    // has just been disabled.
    a.afterGameStart = [&] {
        a.SetEnabled(false);  // must not shift the outer walk when the inner one ends
        game.LevelCompleted(true);
        added = &world.CreateObject("added").AddComponent<RecordingBehaviour>("added", &journal);
    };
    game.CallFirstLoadGame();
    journal.clear();
    game.GameStart();
    // The newcomer catches up with the load and the start, but not with the completion, although
    // the level is already completed when it joins.
    EXPECT_EQ(journal, (Events{"a:GameStart", "a:LevelCompleted(true)", "b:LevelCompleted(true)",
                               "added:Awake", "added:LoadGame", "added:GameStart", "b:GameStart"}));
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->Count("LevelCompleted(true)"), 0);  // joined after the inner walk
    // The two left are b and the new object; a's removal took effect once the walks were over.
    EXPECT_EQ(game.BehaviourCount(), 2u);
    EXPECT_EQ(game.State(), EGameState::LevelCompleted);
}

// An exception from a behaviour reaches the caller of GameStart and cuts the walk short, so b
// misses that start. The game must still leave its walking state; otherwise later registrations
// would stay pending and the count below would be two instead of three.
TEST_F(ReentrancyTest, ThrowingBehaviourPropagatesAndLeavesTheGameUsable) {
    Game& game = MakeGame();
    auto& a = MakeBehaviour("a");
    auto& b = MakeBehaviour("b");
    a.afterGameStart = [] { throw std::runtime_error("boom"); };
    game.CallFirstLoadGame();
    EXPECT_THROW(game.GameStart(), std::runtime_error);
    EXPECT_EQ(b.Count("GameStart"), 0);
    // Not stuck in a walk: a registration lands at once.
    MakeBehaviour("c");
    EXPECT_EQ(game.BehaviourCount(), 3u);
    a.afterGameStart = nullptr;
    game.LevelCompleted(true);
    EXPECT_EQ(b.Count("LevelCompleted(true)"), 1);
}

TEST_F(ReentrancyTest, GameDestroyedByABehaviourStopsTheWalkSafely) {
    Game& game = MakeGame();
    // After GameStart the plain reference to the game no longer names a live object, so the checks
    // use this Ref and the static Instance instead.
    Ref<Game> gameRef(game);
    auto& a = MakeBehaviour("a");
    auto& b = MakeBehaviour("b");
    a.afterGameStart = [&] { world.DestroyImmediate(game.sceneObject()); };
    HookCounts hooks;
    game.CallFirstLoadGame();
    game.GameStart();
    EXPECT_FALSE(gameRef.IsLive());
    EXPECT_EQ(b.Count("GameStart"), 0);
    // The shared hook comes after the behaviours, so a game destroyed halfway never gets to it.
    EXPECT_EQ(hooks.gameStart, 0);
    EXPECT_EQ(Game::Instance(), nullptr);
}

// Restart modes and the restart delay.

using RestartTest = FrameworkTest;

// The same Game object stays alive and loads again inside Restart. The old load ends with false,
// meaning no scene reload, and the new one leaves the game in Cover with its timers at zero and no
// start delivered.
TEST_F(RestartTest, ManagedRestartReloadsInPlace) {
    HookCounts hooks;
    Game& game = MakeGame();
    Ref<Game> gameRef(game);
    game.restartMode = EGameRestartMode::ManagedRestart;
    auto& a = MakeBehaviour("a");
    game.CallFirstLoadGame();
    game.GameStart();
    game.LevelCompleted(true);
    Frames(2);
    game.Restart();
    Frames(2);
    EXPECT_TRUE(gameRef.IsLive());
    EXPECT_EQ(GameEvents(a), (Events{"LoadGame", "GameStart", "LevelCompleted(true)",
                                     "LoadGameEnd(false)", "LoadGame"}));
    EXPECT_EQ(game.State(), EGameState::Cover);
    EXPECT_EQ(game.TimeSinceLevelCompleted(), 0.f);
    EXPECT_EQ(hooks.loadGameEnd, 1);
}

TEST_F(RestartTest, HardRestartCallsTheInstalledOverrideInsteadOfReloading) {
    Game& game = MakeGame();
    Ref<Game> gameRef(game);
    auto& a = MakeBehaviour("a");
    int overrideCalls = 0;
    // The override is static and captures a local by reference, so it is cleared below, before the
    // test can return.
    Game::overrideLoadScene = [&] { ++overrideCalls; };
    game.CallFirstLoadGame();
    game.GameStart();
    game.LevelCompleted(true);
    game.Restart();
    Game::overrideLoadScene = nullptr;
    EXPECT_EQ(overrideCalls, 1);
    // Behaviours are told that a reload is coming even though the override takes its place; the
    // game then stays unloaded until someone loads it.
    EXPECT_EQ(a.events.back(), "LoadGameEnd(true)");
    EXPECT_FALSE(game.IsGameLoaded());
    Frames(1);
    EXPECT_TRUE(gameRef.IsLive());
}

TEST_F(RestartTest, HardRestartReloadsTheActiveSceneByName) {
    int builds = 0;
    world.scenes().Register("Arena", [&](Engine::World& w) {
        ++builds;
        w.CreateObject("Game").AddComponent<Game>();
        w.CreateObject("Trigger").AddComponent<GameFramework::CallFirstLoadGame_OnStart>();
        w.CreateObject("a").AddComponent<RecordingBehaviour>("a");
    });
    ASSERT_TRUE(world.scenes().LoadSceneImmediate(world.scenes().BuildIndexOf("Arena")));
    // This trigger loads the game from Start, so a frame is needed before IsGameLoaded can be
    // true.
    Frames(1);
    Ref<Game> first(Game::Instance());
    ASSERT_TRUE(first.IsLive());
    EXPECT_TRUE(first->IsGameLoaded());
    first->GameStart();
    first->LevelCompleted(false);
    Ref<RecordingBehaviour> oldBehaviour(world.FindObjectOfType<RecordingBehaviour>());
    first->Restart();
    // The old behaviour can still be read here: Restart closes the load at once, but the scene is
    // replaced only as frames run.
    EXPECT_EQ(oldBehaviour->events.back(), "LoadGameEnd(true)");

    // Both flags start at the opposite of the expected value, so the test fails if the hook below
    // never fires.
    bool firstLoadOfNewGame = false;
    bool firstLoadSinceStart = true;
    // Connected after the first game has loaded, so it hears only the load of the rebuilt scene.
    ScopedConnection<> watch(Game::onLoadGame, [&] {
        firstLoadOfNewGame = Game::Instance()->IsFirstGameLoad();
        firstLoadSinceStart = Game::IsFirstGameLoadStatic();
    });
    Frames(2);
    EXPECT_EQ(builds, 2);
    EXPECT_FALSE(first.IsLive());
    EXPECT_FALSE(oldBehaviour.IsLive());
    Game* second = Game::Instance();
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(second->IsGameLoaded());
    EXPECT_EQ(second->State(), EGameState::Cover);
    // A new game object has its own first load; the program's first load is long past.
    EXPECT_TRUE(firstLoadOfNewGame);
    EXPECT_FALSE(firstLoadSinceStart);
}

// Each case plays 10 frames of 0.04 s, giving 0.4 s of play time, then ends the level. Restart is
// refused at 0.08 s and allowed at 0.12 s, so the delay lies between those values and counts from
// the end of play, not from its start.
TEST_F(RestartTest, CanRestartOnlyAfterTheDelay) {
    struct Case {
        const char* name;
        bool completeLevel;
    };
    for (const Case& c : {Case{"game over", false}, Case{"level completed", true}}) {
        SCOPED_TRACE(c.name);
        auto& holder = world.CreateObject("Game");
        Game& game = holder.AddComponent<Game>();
        game.CallFirstLoadGame();
        game.GameStart();
        Frames(10, 0.04f);
        EXPECT_FALSE(game.CanRestart());  // playing
        c.completeLevel ? game.LevelCompleted(true) : game.GameOver();
        EXPECT_FALSE(game.CanRestart());
        Frames(2, 0.04f);  // 0.08 s
        EXPECT_FALSE(game.CanRestart());
        Frames(1, 0.04f);  // 0.12 s
        EXPECT_TRUE(game.CanRestart());
        EXPECT_NEAR(game.PlayTime(), 0.4f, 1e-4f);  // play time stops with the end
        // The game must go before the next case starts, or the next Game would be a second
        // instance and remove itself.
        world.DestroyImmediate(holder);
    }
}

// Five frames in Cover add nothing to play time, three in Play add 0.3 s, and two in GameOver add
// 0.2 s to the other timer only. Restart sets both back to zero before another frame runs.
TEST_F(RestartTest, TimersRunOnlyInTheirStateAndResetOnLoad) {
    Game& game = MakeGame();
    game.restartMode = EGameRestartMode::ManagedRestart;
    game.CallFirstLoadGame();
    Frames(5, 0.1f);
    EXPECT_EQ(game.PlayTime(), 0.f);  // cover
    game.GameStart();
    Frames(3, 0.1f);
    EXPECT_NEAR(game.PlayTime(), 0.3f, 1e-4f);
    game.GameOver();
    Frames(2, 0.1f);
    EXPECT_NEAR(game.TimeSinceGameOver(), 0.2f, 1e-4f);
    EXPECT_NEAR(game.PlayTime(), 0.3f, 1e-4f);
    game.Restart();
    EXPECT_EQ(game.PlayTime(), 0.f);
    EXPECT_EQ(game.TimeSinceGameOver(), 0.f);
    EXPECT_EQ(game.State(), EGameState::Cover);
}

// First-load triggers.

using FirstLoadTriggerTest = FrameworkTest;

TEST_F(FirstLoadTriggerTest, EachTriggerLoadsOnceAtItsMoment) {
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        void (*add)(Engine::SceneObject&);
        bool loadedAfterBuild;  // before the first frame
    };
    const Case cases[] = {
        {"OnLastAwake",
         [](Engine::SceneObject& o) {
             o.AddComponent<GameFramework::CallFirstLoadGame_OnLastAwake>();
         },
         true},
        {"OnFirstEnable",
         [](Engine::SceneObject& o) {
             o.AddComponent<GameFramework::CallFirstLoadGame_OnFirstEnable>();
         },
         true},
        {"OnStart",
         [](Engine::SceneObject& o) { o.AddComponent<GameFramework::CallFirstLoadGame_OnStart>(); },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string scene = std::string("Scene") + c.name;
        // Copied so that the builder kept by the scene registry holds the pointer itself and not a
        // reference into this test's table.
        auto add = c.add;
        world.scenes().Register(scene, [add](Engine::World& w) {
            w.CreateObject("Game").AddComponent<Game>();
            add(w.CreateObject("Trigger"));
            w.CreateObject("a").AddComponent<RecordingBehaviour>("a");
        });
        ASSERT_TRUE(world.scenes().LoadSceneImmediate(world.scenes().BuildIndexOf(scene)));
        auto* b = world.FindObjectOfType<RecordingBehaviour>();
        ASSERT_NE(b, nullptr);
        // The awake and enable triggers have loaded by the time the scene is built, so the count
        // is 1; the Start trigger gives 0 here and 1 after the frame below.
        EXPECT_EQ(b->Count("LoadGame"), c.loadedAfterBuild ? 1 : 0);
        Frames(1);
        EXPECT_EQ(b->Count("LoadGame"), 1);
        // Toggling the trigger does not load again.
        auto* trigger = world.Find("Trigger");
        // For the trigger that acts on enable this is a second enable, the case most likely to
        // load twice.
        trigger->SetActive(false);
        trigger->SetActive(true);
        Frames(1);
        EXPECT_EQ(b->Count("LoadGame"), 1);
    }
}

TEST_F(FirstLoadTriggerTest, WithoutAGameItWarns) {
    // The warning is written while the component is being added, so no frame is needed; a missing
    // game is reported and not treated as fatal.
    world.CreateObject("Trigger").AddComponent<GameFramework::CallFirstLoadGame_OnLastAwake>();
    EXPECT_TRUE(log().ContainsSubstring(LogType::Warning, "CallFirstLoadGame: no Game"));
}

}  // namespace
