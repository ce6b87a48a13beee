/*
 * Checks the score, best score, game mode and level managers together with the UI components that
 * display them. Most tests build the managers through the fixture, change a value, then look at
 * the settings, the order or number of events, and the text shown. Components differ in when they
 * refresh: on an event, when enabled, or after the first frame, and the tests run a frame or
 * switch a component off and on accordingly. Best scores and levels live in the settings, so a
 * test can store them directly to set up a career.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ProgressionFixture.h"
#include "engine/Event.h"
#include "engine/Random.h"
#include "engine/Settings.h"
#include "progression/GameModeManager.h"
#include "progression/LevelManager.h"
#include "progression/ScoreDisplays.h"
#include "progression/ScoreManager.h"

namespace {

using Engine::LogType;
using Engine::ScopedConnection;
using GameFramework::SimpleGame::ActivateOnlyWhenHaveABestScore;
using GameFramework::SimpleGame::BestScoreCounter;
using GameFramework::SimpleGame::LevelCompletedText;
using GameFramework::SimpleGame::LevelIndicator;
using GameFramework::SimpleGame::LevelManager;
using GameFramework::SimpleGame::ScoreCounter;
using GameFramework::SimpleGame::ScoreManager;
using GameFramework::SimpleGame::ScoreManager_GameMode;
using progressiontest::ProgressionTest;
using UniGameMode::GameModeManager;

using ScoreTest = ProgressionTest;

TEST_F(ScoreTest, BestScoreIsReplacedOnlyWhenBeatenAndAnnouncedFirst) {
    // Stored before the manager is built, as the best to beat. The score then goes to 5, below it,
    // and to 5 + 7 = 12, above it.
    Engine::Settings::SetInt("BestScore", 10);
    auto& game = AddLoadedGame();
    auto& score = Add<ScoreManager>("Score");
    std::vector<std::string> order;
    ScopedConnection<> best(ScoreManager::onBestScoreChange, [&] { order.push_back("best"); });
    ScopedConnection<> change(ScoreManager::onScoreChange, [&] { order.push_back("score"); });
    ScopedConnection<int> added(ScoreManager::onAddScore,
                                [&](int v) { order.push_back("add " + std::to_string(v)); });

    score.AddScore(5);
    EXPECT_EQ(score.Score(), 5);
    EXPECT_EQ(score.BestScore(), 10);
    EXPECT_FALSE(score.HighScoreBeaten());
    score.AddScore(7);
    EXPECT_EQ(score.Score(), 12);
    EXPECT_EQ(Engine::Settings::GetInt("BestScore"), 12);
    EXPECT_TRUE(score.HighScoreBeaten());
    // "best" comes before "score", so a listener to the score change can already read the new
    // best. The addition comes last and carries the amount added, not the total.
    EXPECT_EQ(order, (std::vector<std::string>{"score", "add 5", "best", "score", "add 7"}));

    // Restarting clears the score and the beaten flag but keeps the best.
    game.Restart();  // a new game load
    EXPECT_EQ(score.Score(), 0);
    EXPECT_FALSE(score.HighScoreBeaten());
    EXPECT_EQ(score.BestScore(), 12);
}

TEST_F(ScoreTest, WithoutSaveBestScoreTheBestNeverMoves) {
    AddLoadedGame();
    auto& score = Add<ScoreManager>("Score", [](ScoreManager& s) { s.saveBestScore = false; });
    score.AddScore(40);
    EXPECT_EQ(score.Score(), 40);
    EXPECT_EQ(score.BestScore(), 0);
    // Even with 40 against a best of 0, nothing is written and the game does not count as a beaten
    // best.
    EXPECT_FALSE(Engine::Settings::HasKey("BestScore"));
    EXPECT_FALSE(score.HighScoreBeaten());
}

TEST_F(ScoreTest, ScoreSticksAtTheEndOfItsRange) {
    auto& score = Add<ScoreManager>("Score");
    score.AddScore(std::numeric_limits<int>::max());
    score.AddScore(5);
    EXPECT_EQ(score.Score(), std::numeric_limits<int>::max());
    EXPECT_EQ(score.BestScore(), std::numeric_limits<int>::max());
}

TEST_F(ScoreTest, SecondManagerWarnsAndRemovesItself) {
    auto& first = Add<ScoreManager>("First");
    // The Ref outlives the object, which goes away by the next frame. Instance() must keep naming
    // the first manager throughout.
    Engine::Ref<Engine::SceneObject> second(Add<ScoreManager>("Second").sceneObject());
    EXPECT_TRUE(log().Contains(LogType::Warning, "A singleton can only be instantiated once!"));
    Frames(1);
    EXPECT_FALSE(second.IsLive());
    EXPECT_EQ(ScoreManager::Instance(), &first);
}

TEST_F(ScoreTest, PerModeBestScoresKeepTheirOwnKeys) {
    // The plain key belongs to the default mode, while other modes add their name to it.
    Engine::Settings::SetInt("BestScore", 30);
    auto& modes = Add<GameModeManager>("Modes");
    AddLoadedGame();
    auto& score = Add<ScoreManager_GameMode>("Score");
    auto [counter, text] = AddDisplay<BestScoreCounter>("Best");
    Frames(1);
    EXPECT_EQ(score.BestScoreSaveKey(), "BestScore");
    EXPECT_EQ(text->text(), "30");

    int bestChanges = 0;
    ScopedConnection<> best(ScoreManager::onBestScoreChange, [&] { ++bestChanges; });
    // Changing the mode swaps the key under the manager, so the best changes without any scoring.
    // That is why it is announced once, and the display moves from 30 to 0.
    modes.SetGameMode("BattleRoyale");
    EXPECT_EQ(bestChanges, 1);
    EXPECT_EQ(score.BestScoreSaveKey(), "BestScore_BattleRoyale");
    EXPECT_EQ(text->text(), "0");  // a fresh mode
    // 8 beats the 0 of this mode but not the 30 of the default one, so only the mode's own key may
    // be written.
    score.AddScore(8);
    EXPECT_EQ(Engine::Settings::GetInt("BestScore_BattleRoyale"), 8);
    EXPECT_EQ(Engine::Settings::GetInt("BestScore"), 30);
    EXPECT_EQ(text->text(), "8");

    modes.SetGameMode("BattleRoyale");  // same name: no announcement
    // One announcement from the mode switch and one from AddScore make 2, so selecting the same
    // mode again added none.
    EXPECT_EQ(bestChanges, 2);          // only the best-score change of AddScore
    modes.SetGameMode("Classic");
    EXPECT_TRUE(modes.IsDefaultGameMode());
    EXPECT_EQ(text->text(), "30");
}

TEST_F(ScoreTest, PlainManagerIgnoresTheGameMode) {
    auto& modes = Add<GameModeManager>("Modes");
    auto& score = Add<ScoreManager>("Score");
    // The plain manager has no per-mode keys, unlike ScoreManager_GameMode in the test above.
    modes.SetGameMode("BattleRoyale");
    EXPECT_EQ(score.BestScoreSaveKey(), "BestScore");
}

TEST_F(ScoreTest, GameModeStartsAtItsDefault) {
    int changes = 0;
    // Connected before the manager is added, because the default mode is announced during
    // creation.
    ScopedConnection<> watch(GameModeManager::onGameModeChange, [&] { ++changes; });
    auto& modes =
        Add<GameModeManager>("Modes", [](GameModeManager& m) { m.defaultGameMode = "Arcade"; });
    EXPECT_EQ(modes.GameMode(), "Arcade");
    EXPECT_TRUE(modes.IsDefaultGameMode());
    EXPECT_EQ(changes, 1);
}

TEST_F(ScoreTest, ScoreCounterFollowsTheScoreAndCanHideZero) {
    auto& game = AddLoadedGame();
    auto& score = Add<ScoreManager>("Score");
    auto [shown, shownText] = AddDisplay<ScoreCounter>("Shown");
    auto [hiding, hidingText] =
        AddDisplay<ScoreCounter>("Hiding", [](ScoreCounter& c) { c.hideZeroScore = true; });
    // This counter ignores score events and refreshes only when enabled, so it keeps its first "0"
    // until its object is switched off and on below.
    auto [frozen, frozenText] =
        AddDisplay<ScoreCounter>("Frozen", [](ScoreCounter& c) { c.updateOnScoreChange = false; });
    EXPECT_EQ(shownText->text(), "0");
    // Hiding a zero disables the Text component and leaves its object active, so the counter can
    // bring the text back when the score rises.
    EXPECT_FALSE(hidingText->enabled());

    score.AddScore(3);
    EXPECT_EQ(shownText->text(), "3");
    EXPECT_TRUE(hidingText->enabled());
    EXPECT_EQ(hidingText->text(), "3");
    EXPECT_EQ(frozenText->text(), "0");
    frozen->sceneObject().SetActive(false);
    frozen->sceneObject().SetActive(true);
    EXPECT_EQ(frozenText->text(), "3");  // refreshed when enabled

    // The reset to 0 must reach the counters as well, hiding one again and returning the other to
    // "0".
    game.Restart();
    EXPECT_FALSE(hidingText->enabled());
    EXPECT_EQ(shownText->text(), "0");
}

TEST_F(ScoreTest, BestScoreElementShownOnlyOnceABestExists) {
    // The badge is a separate object from the activator. Switching the badge off therefore does
    // not switch off the component that has to show it again.
    auto& root = world.CreateObject("Badge");
    auto& activator =
        Add<ActivateOnlyWhenHaveABestScore>("Activator", [&](ActivateOnlyWhenHaveABestScore& a) {
            a.activationRoot = Engine::Ref<Engine::SceneObject>(root);
        });
    auto& score = Add<ScoreManager>("Score");
    Frames(1);
    EXPECT_FALSE(root.activeSelf());
    score.AddScore(1);
    // The check is repeated when the component is enabled, so it is turned off and on after the
    // first best score of 1 is stored.
    activator.SetEnabled(false);
    activator.SetEnabled(true);
    EXPECT_TRUE(root.activeSelf());
}

// Levels.

using LevelTest = ProgressionTest;

TEST_F(LevelTest, SuccessAdvancesTheLevelAndFailureKeepsIt) {
    auto& game = AddLoadedGame();
    Add<LevelManager>("Levels");
    auto [indicator, indicatorText] = AddDisplay<LevelIndicator>("Indicator");
    Frames(1);
    // With nothing stored yet, the level starts at 1.
    EXPECT_EQ(indicatorText->text(), "Level 01");

    game.GameStart();
    game.LevelCompleted(true);
    EXPECT_EQ(LevelManager::Level(), 2);
    game.Restart();
    game.GameStart();
    game.LevelCompleted(false);
    EXPECT_EQ(LevelManager::Level(), 2);
    // The indicator reads the level again when enabled, which brings the text up to the level
    // reached above.
    indicator->SetEnabled(false);
    indicator->SetEnabled(true);
    EXPECT_EQ(indicatorText->text(), "Level 02");
}

TEST_F(LevelTest, LevelLabelHasAtLeastTwoDigits) {
    EXPECT_EQ(GameFramework::SimpleGame::LevelLabel(1), "Level 01");
    EXPECT_EQ(GameFramework::SimpleGame::LevelLabel(12), "Level 12");
    // Two digits are a minimum for padding and not a limit, so longer numbers stay whole.
    EXPECT_EQ(GameFramework::SimpleGame::LevelLabel(123), "Level 123");
}

TEST_F(LevelTest, CompletedTextShowsTheLevelThatJustEnded) {
    Engine::Settings::SetInt("SimpleGame_Level", 7);
    auto& game = AddLoadedGame();
    Add<LevelManager>("Levels");
    auto& screen = world.CreateObject("Screen");
    screen.SetActive(false);
    auto& text = screen.AddComponent<Engine::UI::Text>();
    screen.AddComponent<LevelCompletedText>();
    // The screen opens on the state change, before the level number moves on.
    ScopedConnection<> open(GameFramework::Game::onGameStateChange, [&] {
        if (game.IsLevelCompleted()) {
            screen.SetActive(true);
        }
    });
    game.GameStart();
    game.LevelCompleted(false);
    EXPECT_EQ(text.text(), "Level 07 Failed");

    // The screen must be closed first, or the next completion would not enable it again and the
    // text would keep the failed result.
    screen.SetActive(false);
    game.Restart();
    game.GameStart();
    game.LevelCompleted(true);
    EXPECT_EQ(text.text(), "Level 07 Completed!");
    // The stored level has moved on to 8 although the text still names level 7, the one just
    // played.
    EXPECT_EQ(LevelManager::Level(), 8);
}

TEST_F(LevelTest, SkippedLevelsAreCountedIn) {
    Add<LevelManager>("Levels", [](LevelManager& l) { l.levelsToSkip = {3, 5}; });
    struct Case {
        int stored, expected;
    };
    // The stored level counts played levels, and each skipped one it reaches pushes it up by one.
    // Stored 3 meets 3 and becomes 4, which is below 5. Stored 4 becomes 5 by passing 3, meets 5
    // and becomes 6. Stored 5 becomes 6 and then 7.
    for (const Case& c : {Case{1, 1}, Case{2, 2}, Case{3, 4}, Case{4, 6}, Case{5, 7}}) {
        LevelManager::SetLevel(c.stored);
        EXPECT_EQ(LevelManager::Level_WithoutSkip(), c.expected) << "stored " << c.stored;
    }
}

TEST_F(LevelTest, WithoutAManagerNothingIsSkippedOrUsed) {
    // SetLevel and Level_WithoutSkip are static and must work with no manager in the world. With
    // no skip list, the stored level comes back unchanged.
    LevelManager::SetLevel(3);
    EXPECT_EQ(LevelManager::Level_WithoutSkip(), 3);
    EXPECT_FALSE(LevelManager::UseLeveling());
}

TEST_F(LevelTest, LevelSeedRepeatsTheSameSequence) {
    Add<LevelManager>("Levels", [](LevelManager& l) { l.levelsToSkip = {2}; });
    LevelManager::SetLevel(4);
    LevelManager::SetRandomSeedToLevelIndex_WithoutSkip(100);
    const int first = Engine::Random::Range(0, 1 << 30);
    // Stored level 4 becomes 5 once level 2 is passed over, so the base of 100 gives seed 105.
    // Seeding directly with that number must produce the same first draw.
    Engine::Random::InitState(105);  // 100 + level 5 once 2 is skipped
    const int expected = Engine::Random::Range(0, 1 << 30);
    // The generator has moved on by now, so this second seeding must set it back to the start of
    // the same sequence.
    LevelManager::SetRandomSeedToLevelIndex_WithoutSkip(100);
    EXPECT_EQ(first, expected);
    EXPECT_EQ(Engine::Random::Range(0, 1 << 30), first);
}

TEST_F(LevelTest, StartAnnouncesWhetherLevelsAreUsed) {
    int announcements = 0;
    ScopedConnection<> watch(LevelManager::onUseLevelingChange, [&] { ++announcements; });
    Add<LevelManager>("Levels", [](LevelManager& l) { l.leveling = true; });
    // Creation alone must stay silent. The announcement comes with the first frame, which leaves
    // time for listeners built after the manager to connect.
    EXPECT_EQ(announcements, 0);
    Frames(1);
    EXPECT_EQ(announcements, 1);
    EXPECT_TRUE(LevelManager::UseLeveling());
}

}  // namespace
