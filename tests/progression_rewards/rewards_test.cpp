/*
 * Plays game rounds against the money reward, continue, skip and event tracking components, with a
 * publisher SDK whose viewer is scripted to accept, decline or be unavailable. A test loads a
 * Game, adds the ads front and the components it needs, and runs a frame so that they start. It
 * then drives the round with GameStart, LevelCompleted or GameOver and presses buttons through
 * onClick. An accepted break takes game time, so frames must be stepped before its outcome is
 * checked. Money, the publisher and the confirmation event are static state, which the fixtures
 * clean up around a test.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "ads/AdsCallerSelector.h"
#include "ads/AdsManager.h"
#include "ads/FizzloSDKAdsCaller.h"
#include "adsevents/FizzloSDKTrackEvents.h"
#include "engine/Resources.h"
#include "engine/Settings.h"
#include "framework/Game.h"
#include "haptics/Haptics.h"
#include "presentation/Localisation.h"
#include "presentation/activation/Activator.h"
#include "presentation/haptics/HapticFeedbackManager.h"
#include "progression/MoneyManager.h"
#include "publisher/PublisherSdk.h"
#include "publisher/SdkClock.h"
#include "rewards/ContinueManager.h"
#include "rewards/GameOverConfirmedReactions.h"
#include "rewards/MoneyReward.h"
#include "rewards/SkipButton.h"
#include "testing/WorldFixture.h"
#include "ui/Button.h"
#include "ui/Text.h"

namespace {

using namespace GameFramework::SimpleGame;
using Engine::LogType;
using UniMoney::MoneyManager;

class RewardsTest : public Testing::WorldTest {
protected:
    // Both are static and outlive a test, so they are reset before as well as after: money or a
    // viewer left by another suite would change the amounts checked here.
    RewardsTest() {
        Engine::Settings::Close();
        Publisher::Reset();
    }
    ~RewardsTest() override {
        Engine::Settings::Close();
        Publisher::Reset();
    }

    // The object stays inactive while the component is added and configured, so code that runs on
    // activation finds its fields set. Activating before configure would let it run with defaults.
    // An empty configure has to be skipped, because calling an empty std::function throws.
    template <class T>
    T& Add(const std::string& name, const std::function<void(T&)>& configure = {}) {
        auto& object = world.CreateObject(name);
        object.SetActive(false);
        T& component = object.template AddComponent<T>();
        if (configure) {
            configure(component);
        }
        object.SetActive(true);
        return component;
    }

    GameFramework::Game& AddLoadedGame() {
        auto& game = world.CreateObject("Game").AddComponent<GameFramework::Game>();
        // Several tests call Restart and go on with the same Game reference and managers. The mode
        // is set before the first load.
        game.restartMode = GameFramework::EGameRestartMode::ManagedRestart;
        game.CallFirstLoadGame();
        return game;
    }

    // The ads front over the publisher SDK, as the game's scene has it.
    void AddAds() {
        auto& ads = world.CreateObject("Ads");
        ads.AddComponent<UniAds::AdsManager>();
        ads.AddComponent<Publisher::SdkClock>();
        auto& caller = world.CreateObject("AdsCaller");
        // The caller and its selector wake together once both are on the object, so neither starts
        // while the other is still absent.
        caller.SetActive(false);
        caller.AddComponent<FizzloGameKit::FizzloSDKAdsCaller>();
        caller.AddComponent<UniAds::AdsCallerSelector_Always>();
        caller.SetActive(true);
    }

    // An activator with two groups, each an empty object it shows.
    UniActivation::Activator& AddActivator(const std::string& name) {
        auto& object = world.CreateObject(name);
        object.SetActive(false);
        auto& activator = object.AddComponent<UniActivation::Activator>();
        // In the tests below index 0 is the resting state and index 1 the switched one, such as a
        // shown button or a claimed bonus.
        for (int i = 0; i < 2; ++i) {
            auto& shown = world.CreateObject(name + std::to_string(i), &object.transform());
            UniActivation::ActivationGroup group;
            group.sceneObjects.push_back(Engine::Ref<Engine::SceneObject>(&shown));
            activator.activationGroups.push_back(group);
        }
        object.SetActive(true);
        return activator;
    }

    // The Button goes on before T and both wake together, so T can find it when it starts. The
    // returned pointers are borrowed from the world and must not be deleted.
    template <class T>
    std::pair<T*, Engine::UI::Button*> AddButton(const std::string& name,
                                                 const std::function<void(T&)>& configure = {}) {
        auto& object = world.CreateObject(name);
        object.SetActive(false);
        auto& button = object.AddComponent<Engine::UI::Button>();
        T& menu = object.template AddComponent<T>();
        if (configure) {
            configure(menu);
        }
        object.SetActive(true);
        return {&menu, &button};
    }
};

// One row of the reward test. The money field is the amount expected twice: as the pending reward
// before the claim and as the balance after it.
struct MoneyCase {
    const char* name;
    bool success;
    Publisher::Viewer viewer;
    bool pressMultiply;
    int money;
};

// GoogleTest finds this by argument-dependent lookup, so it has to sit in the namespace of
// MoneyCase. Without it a failing row would be printed as raw bytes.
void PrintTo(const MoneyCase& c, std::ostream* out) {
    *out << c.name;
}

class MoneyRewardPathTest : public RewardsTest, public ::testing::WithParamInterface<MoneyCase> {};

TEST_P(MoneyRewardPathTest, ClaimGivesWhatWasEarnedOnce) {
    const MoneyCase& c = GetParam();
    Publisher::SetViewer(c.viewer);
    auto& game = AddLoadedGame();
    AddAds();
    Add<MoneyManager>("Money");
    auto& rewards = Add<MoneyRewardManager>("Rewards");
    Frames(1);
    game.GameStart();
    game.LevelCompleted(c.success);
    EXPECT_EQ(rewards.CurrentReward(), c.success ? 10 : 0);

    auto& claimActivator = AddActivator("ClaimActivator");
    auto* claimSwitch = &Add<ClaimMoneyRewardActivator>("Claim", [&](ClaimMoneyRewardActivator& a) {
        a.activator = Engine::Ref<UniActivation::Activator>(&claimActivator);
    });
    auto [multiply, multiplyUi] =
        AddButton<MultiplyMoneyRewardButton>("Multiply", [&](MultiplyMoneyRewardButton& b) {
            b.claimRewardActivator = Engine::Ref<ClaimMoneyRewardActivator>(claimSwitch);
        });
    (void)multiply;
    if (c.pressMultiply) {
        multiplyUi->onClick().Invoke();
        multiplyUi->onClick().Invoke();  // a second press during the break asks nothing
        // 400 frames of 1/60 s are about 6.7 s, enough for an accepted break to run to its end.
        Frames(400, 1.f / 60.f);
    }
    // The bonus takes both a press and a viewer who stays to the end; a declined or unavailable
    // break leaves the base reward and the activator as they were.
    const bool earned = c.pressMultiply && c.viewer == Publisher::Viewer::Accept;
    EXPECT_EQ(claimActivator.SelectedIndex(), earned ? 1 : 0);
    EXPECT_EQ(rewards.RewardMultiplied(), earned);
    EXPECT_EQ(rewards.CurrentReward(), c.money);
    EXPECT_LE(Publisher::Tally().rewardedShown, 1);

    auto [claim, claimUi] = AddButton<ClaimMoneyRewardButton>("ClaimButton");
    (void)claim;
    claimUi->onClick().Invoke();
    EXPECT_EQ(MoneyManager::GetMoney("Gem"), c.money);
    // Claimed once: the restart loaded a new game with nothing to give, and a second claim or
    // multiply of the spent reward adds nothing.
    EXPECT_EQ(rewards.CurrentReward(), 0);
    rewards.MultiplyCurrentReward();
    rewards.GiveReward();
    EXPECT_EQ(MoneyManager::GetMoney("Gem"), c.money);
}

// An earned break triples the base: 3 * 10 = 30. In the last row the break is still earned, so
// RewardMultiplied is expected to be true, but 3 * 0 stays 0. The row names become part of the
// test names, so they must be unique and hold no spaces.
INSTANTIATE_TEST_SUITE_P(
    Paths, MoneyRewardPathTest,
    ::testing::Values(
        MoneyCase{"ThreeTimesAfterTheBreak", true, Publisher::Viewer::Accept, true, 30},
        MoneyCase{"BreakClosedEarlyKeepsTheBase", true, Publisher::Viewer::Decline, true, 10},
        MoneyCase{"NoBreakKeepsTheBase", true, Publisher::Viewer::Unavailable, true, 10},
        MoneyCase{"PlainAmount", true, Publisher::Viewer::Accept, false, 10},
        MoneyCase{"FailedLevelOffersNothing", false, Publisher::Viewer::Accept, true, 0}),
    [](const ::testing::TestParamInfo<MoneyCase>& info) { return std::string(info.param.name); });

TEST_F(RewardsTest, GivenRewardIsNotGivenAgain) {
    auto& game = AddLoadedGame();
    Add<MoneyManager>("Money");
    auto& rewards = Add<MoneyRewardManager>("Rewards");
    Frames(1);
    game.GameStart();
    game.LevelCompleted(true);
    // This call pays 10 and spends the reward. The multiply between the later calls must not bring
    // it back, or the last one would pay again.
    rewards.GiveReward();
    rewards.GiveReward();
    rewards.MultiplyCurrentReward();  // spent: nothing to multiply
    rewards.GiveReward();
    EXPECT_EQ(MoneyManager::GetMoney("Gem"), 10);
}

TEST_F(RewardsTest, LeavingTheLevelUnclaimedPaysThePlainReward) {
    auto& game = AddLoadedGame();
    Add<MoneyManager>("Money");
    Add<MoneyRewardManager>("Rewards");
    Frames(1);
    game.GameStart();
    game.LevelCompleted(true);
    game.Restart();  // neither Claim nor No thanks was pressed
    EXPECT_EQ(MoneyManager::GetMoney("Gem"), 10);
    game.GameStart();
    game.LevelCompleted(false);
    // Restart pays whatever is pending, which after a failed level is 0. The balance staying at 10
    // also shows that the first reward is not paid a second time.
    game.Restart();
    EXPECT_EQ(MoneyManager::GetMoney("Gem"), 10);
}

TEST_F(RewardsTest, MultiplySaturatesAndIsNeverNegative) {
    auto& game = AddLoadedGame();
    Add<MoneyManager>("Money");
    auto& rewards = Add<MoneyRewardManager>(
        "Rewards", [](MoneyRewardManager& m) { m.firstReward = 1'000'000'000; });
    Frames(1);
    game.GameStart();
    game.LevelCompleted(true);
    // 3 * 1,000,000,000 does not fit in an int, whose maximum is 2,147,483,647, so the product has
    // to be capped and not wrap to a negative number.
    rewards.MultiplyCurrentReward();
    EXPECT_EQ(rewards.CurrentReward(), std::numeric_limits<int>::max());
    rewards.GiveReward();
    EXPECT_EQ(MoneyManager::GetMoney("Gem"), std::numeric_limits<int>::max());

    game.Restart();
    // A negative setting is raised to 0, so that claiming can't take money away from the player.
    rewards.firstReward = -5;
    game.GameStart();
    game.LevelCompleted(true);
    EXPECT_EQ(rewards.CurrentReward(), 0);
}

TEST_F(RewardsTest, MultiplyLabelUsesTheLocalisedTextUpperCase) {
    Testing::TempDir assets;
    const std::filesystem::path previous = Engine::Resources::Root();
    std::filesystem::create_directories(assets.path() / "localisation");
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // on disk before the language is chosen.
    std::ofstream(assets.path() / "localisation" / "en.xml")
        << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Localisation>"
           "<String id=\"GetX\">Get ×{0}, {0} times é</String></Localisation>\n";
    Engine::Resources::SetRoot(assets.path());
    // The reset comes after the new root and before the language is chosen, so that texts loaded
    // from the old root are not used. Both are put back below, since later tests share them.
    UniLocalisation::Localisation::Reset();
    UniLocalisation::Localisation::SetSelectedLanguageCode("en");
    const std::string label = MultiplyMoneyRewardButton::LabelText(3);
    Engine::Resources::SetRoot(previous);
    UniLocalisation::Localisation::Reset();
    // Both {0} places take the number 3. The é needs upper-casing beyond ASCII, as it takes two
    // bytes in UTF-8, while × has no upper case and must come through unchanged.
    EXPECT_EQ(label, "GET ×3, 3 TIMES É");
}

TEST_F(RewardsTest, RefuseButtonAppearsAfterItsDelayOfRealTime) {
    Add<MoneyRewardManager>("Rewards");
    auto& activator = AddActivator("RefuseActivator");
    Add<RefuseMoneyRewardButtonActivator>("Refuse", [&](RefuseMoneyRewardButtonActivator& r) {
        r.activator = Engine::Ref<UniActivation::Activator>(&activator);
    });
    Frames(90, 0.02f);  // 1.8 s
    EXPECT_EQ(activator.SelectedIndex(), 0);
    // 15 more frames add 0.3 s, for 2.1 s in all, so the delay has to end between 1.8 s and 2.1 s.
    Frames(15, 0.02f);
    EXPECT_EQ(activator.SelectedIndex(), 1);
}

class ContinueTest : public RewardsTest {
protected:
    // Called by the tests themselves and not by GoogleTest, because they choose whether ads exist.
    // The viewer starts as Accept, and a test that wants another one sets it afterwards.
    void SetUpScene(bool withAds = true) {
        game = &AddLoadedGame();
        if (withAds) {
            AddAds();
            Publisher::SetViewer(Publisher::Viewer::Accept);
        }
        Add<MoneyManager>("Money");
        manager = &Add<ContinueManager_Ads>("Continue");
        Add<ContinueOpportunity_OnGameOver>("Opportunity");
        Add<Ads::AddMoneyOnGameOverConfirmed>("MoneyOnConfirm",
                                              [](Ads::AddMoneyOnGameOverConfirmed& a) {
                                                  a.moneyName = "Gem";
                                                  // Each confirmed game over adds 2, so the balance
                                                  // counts the confirmations as well: 2 after one, 4
                                                  // after two.
                                                  a.moneyToGive = 2;
                                              });
        Add<UniHapticFeedback::HapticFeedbackManager>(
            "Haptics", [](UniHapticFeedback::HapticFeedbackManager& h) {
                h.simulateHapticWithVibrationOnAndroid = true;  // a device that vibrates
            });
        Add<HapticFeedback::HapticFeedbackOnGameOverConfirmed>("HapticOnConfirm");
        auto& textObject = world.CreateObject("Countdown");
        counterText = &textObject.AddComponent<Engine::UI::Text>();
        // The counter is already on an active object here; its text is set before the first frame
        // runs.
        textObject.AddComponent<CountdownCounter>().textComponent =
            Engine::Ref<Engine::UI::Text>(counterText);
        Frames(1);
        confirmed = 0;
        confirmToken = ContinueManager::onGameOverConfirmed.Add([this] { ++confirmed; });
    }
    // The event is static and the callback captures this fixture, so leaving it connected would
    // let a later game over write to a destroyed object.
    ~ContinueTest() override { ContinueManager::onGameOverConfirmed.Remove(confirmToken); }

    ContinueManager* manager = nullptr;
    GameFramework::Game* game = nullptr;
    Engine::UI::Text* counterText = nullptr;
    int confirmed = 0;
    Engine::Event<>::Token confirmToken = 0;
};

TEST_F(ContinueTest, CountdownShowsWholeSecondsThenConfirmsOnce) {
    SetUpScene();
    // The record is static too, so it is emptied to make sure the Failure found below comes from
    // this game over.
    Haptics::ClearRecorded();
    game->GameStart();
    game->GameOver();
    ASSERT_TRUE(manager->CountdownInProgress());
    std::vector<std::string> shown;
    // 360 frames of 1/60 s are 6 s, one more than the countdown's 5. Text is stored just when it
    // changes, which reduces the frames to the six values expected below.
    for (int frame = 0; frame < 60 * 6; ++frame) {
        Frames(1, 1.f / 60.f);
        if (shown.empty() || shown.back() != counterText->text()) {
            shown.push_back(counterText->text());
        }
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"5", "4", "3", "2", "1", "0"}));
    EXPECT_EQ(confirmed, 1);
    EXPECT_EQ(MoneyManager::GetMoney("Gem"), 2);
    ASSERT_FALSE(Haptics::Recorded().empty());
    EXPECT_EQ(Haptics::Recorded().back().type, Haptics::HapticType::Failure);
    EXPECT_FALSE(manager->OpportunityInProgress());
    // A press after the countdown ran out does nothing.
    manager->AskForContinue();
    EXPECT_TRUE(game->IsGameOver());
}

TEST_F(ContinueTest, OneContinuePerGameAfterAnEarnedBreak) {
    SetUpScene();
    game->GameStart();
    game->GameOver();
    auto& object = world.CreateObject("ContinueButton");
    auto& ui = object.AddComponent<Engine::UI::Button>();
    object.AddComponent<ContinueButton>();
    ui.onClick().Invoke();
    // The press stops the countdown at once, before the break is over. Otherwise the time could
    // run out during the break and confirm a game over that the player is about to undo.
    EXPECT_FALSE(manager->CountdownInProgress());
    EXPECT_TRUE(game->IsGameOver());  // the break runs
    Frames(6 * 60, 1.f / 60.f);
    EXPECT_FALSE(game->IsGameOver());
    EXPECT_TRUE(log().Contains(LogType::Info, "Continue"));
    // The continued game over must not be confirmed, or the money and haptic reactions would fire
    // for a game that goes on.
    EXPECT_EQ(confirmed, 0);

    game->GameOver();  // no continue left: nothing is offered, nothing confirmed
    EXPECT_FALSE(manager->CountdownInProgress());
    EXPECT_EQ(confirmed, 0);

    game->Restart();  // the next game allows one again
    game->GameStart();
    game->GameOver();
    EXPECT_TRUE(manager->CountdownInProgress());
}

TEST_F(ContinueTest, ClosedBreakOrNoAdsConfirmsTheGameOver) {
    SetUpScene();
    Publisher::SetViewer(Publisher::Viewer::Decline);
    game->GameStart();
    game->GameOver();
    ASSERT_TRUE(manager->CountdownInProgress());
    manager->AskForContinue();
    // Two frames are enough for a declined break. The game over is then confirmed right away,
    // without waiting for the rest of the countdown.
    Frames(2);
    EXPECT_TRUE(game->IsGameOver());
    EXPECT_EQ(confirmed, 1);

    // Without a rewarded advertisement no countdown starts: the game over is confirmed at once.
    game->Restart();
    Publisher::SetViewer(Publisher::Viewer::Unavailable);
    game->GameStart();
    game->GameOver();
    EXPECT_FALSE(manager->CountdownInProgress());
    EXPECT_EQ(confirmed, 2);
    EXPECT_EQ(MoneyManager::GetMoney("Gem"), 4);
}

TEST_F(ContinueTest, PressingContinueWithoutCountdownDoesNothing) {
    SetUpScene(false);
    game->GameStart();
    // The game is still running, so there is no opportunity to use. The press neither logs a
    // continue nor counts as one.
    manager->AskForContinue();
    EXPECT_FALSE(log().Contains(LogType::Info, "Continue"));
    EXPECT_EQ(manager->ContinueUsedThisPlay(), 0);
}

TEST_F(ContinueTest, ActivatorFollowsTheCountdown) {
    SetUpScene();
    auto& activator = AddActivator("ContinueScreen");
    Add<ActivatorController_Continue>("ContinueSwitch", [&](ActivatorController_Continue& c) {
        c.activator = Engine::Ref<UniActivation::Activator>(&activator);
    });
    game->GameStart();
    EXPECT_EQ(activator.SelectedIndex(), 0);
    game->GameOver();
    EXPECT_EQ(activator.SelectedIndex(), 1);
    // 6 s outlast the 5 s countdown, so the screen has to go back to index 0 without a press.
    Frames(6 * 60, 1.f / 60.f);
    EXPECT_EQ(activator.SelectedIndex(), 0);
}

TEST_F(RewardsTest, SkipNeedsAnEarnedBreak) {
    auto& game = AddLoadedGame();
    AddAds();
    Frames(1);
    game.GameStart();
    auto& activator = AddActivator("SkipActivator");
    Publisher::SetViewer(Publisher::Viewer::Unavailable);
    Add<SkipButtonActivator>("SkipSwitch", [&](SkipButtonActivator& s) {
        s.activator = Engine::Ref<UniActivation::Activator>(&activator);
    });
    EXPECT_EQ(activator.SelectedIndex(), 0);
    // Decline still counts as available, since a break can be shown and the viewer just closes it.
    // No frame runs before the check, so the switch has to follow the change of viewer directly.
    Publisher::SetViewer(Publisher::Viewer::Decline);
    EXPECT_EQ(activator.SelectedIndex(), 1);
    EXPECT_TRUE(log().Contains(LogType::Info,
                               "SkipButtonActivator : OnRewardedAvailable : available = True"));
    auto [skip, ui] = AddButton<SkipButton>("Skip");
    (void)skip;
    ui->onClick().Invoke();
    Frames(2);
    EXPECT_FALSE(game.IsLevelCompleted());
    Publisher::SetViewer(Publisher::Viewer::Accept);
    // The same button must work again after a declined break. Once earned, the skip ends the level
    // as a success and not just as completed.
    ui->onClick().Invoke();
    Frames(6 * 60, 1.f / 60.f);
    EXPECT_TRUE(game.IsLevelCompleted());
    EXPECT_TRUE(game.IsLevelSuccess());
}

TEST_F(RewardsTest, TrackEventsReportStartsAndEnds) {
    auto& game = AddLoadedGame();
    Add<ContinueManager>("Continue");
    Add<FizzloGameKit::FizzloSDKTrackEvents>("Track");
    Frames(1);
    game.GameStart();
    game.LevelCompleted(true);
    EXPECT_TRUE(log().Contains(LogType::Info, "PublisherSdk: game start level=-1"));
    EXPECT_TRUE(log().Contains(LogType::Info, "PublisherSdk: game end score=0 success=true"));
    // Confirms a game over by hand instead of playing a countdown to its end. It counts as a
    // second end beside the completed level, so one start is matched by 1 + 1 = 2 ends.
    ContinueManager::Instance()->NotifyGameOverConfirmed();
    EXPECT_EQ(Publisher::Tally().gameStarts, 1);
    EXPECT_EQ(Publisher::Tally().gameEnds, 2);
}

}  // namespace
