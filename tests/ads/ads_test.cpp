/*
 * Exercises the ad flow from the simulated Publisher SDK up through AdsManager and its callers,
 * and the privacy button that opens either a settings break or the policy link. Publisher state is
 * global, so PublisherTest resets it around each test, and the tests step breaks and pacing along
 * with Publisher::Advance. AdsTest adds a manager to the fixture's world; a caller becomes the
 * manager's current one when a selector on the same object wakes and its rule agrees.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "ads/AdsCallerSelector.h"
#include "ads/AdsManager.h"
#include "ads/FizzloSDKAdsCaller.h"
#include "ads/InterstitialPlacements.h"
#include "ads/PrivacyManager.h"
#include "engine/Settings.h"
#include "framework/Game.h"
#include "publisher/PublisherSdk.h"
#include "testing/WorldFixture.h"
#include "ui/Button.h"

namespace {

using Engine::LogType;

// A caller that writes down what the manager asks of it.
class RecordingCaller : public UniAds::AdsCaller {
public:
    std::vector<std::string> calls;
    bool available = true;

    bool RewardedAdAvailable() const override { return available; }
    void NotifyInterstitialOpportunity() override { calls.push_back("interstitial"); }
    // Answers with a reward before returning, so a test of the manager's forwarding needs no
    // Advance to see the outcome.
    void ShowRewardedAd(const std::string& id, UniAds::RewardedEnd onEnd) override {
        calls.push_back("rewarded " + id);
        if (onEnd) {
            onEnd(true);
        }
    }
    // Records the call, then lets the base do its part: the selector test checks the link to the
    // manager through Manager(), here and after Terminate.
    void Initialize(UniAds::AdsManager& manager) override {
        calls.push_back("initialize");
        AdsCaller::Initialize(manager);
    }
    void Terminate() override {
        calls.push_back("terminate");
        AdsCaller::Terminate();
    }
};

class PublisherTest : public Testing::WorldTest {
protected:
    // Runs after WorldTest is built, and the matching reset in the destructor runs before
    // WorldTest is torn down, because derived destructors go first.
    PublisherTest() { Publisher::Reset(); }
    ~PublisherTest() override { Publisher::Reset(); }

    // The outcome lands in the fixture: the break may end long after this returns.
    std::optional<bool> ShowRewarded() {
        // Cleared first, so an empty result means the break is still pending and not that an older
        // outcome was left over.
        lastOutcome_.reset();
        Publisher::ShowRewarded("multiply_money",
                                [this](bool rewarded) { lastOutcome_ = rewarded; });
        return lastOutcome_;
    }

    std::optional<bool> lastOutcome_;
};

TEST_F(PublisherTest, SponsoredBreakGrantsOnlyWhenItRunsToItsEnd) {
    std::optional<bool> outcome;
    Publisher::ShowRewarded("multiply_money", [&outcome](bool rewarded) { outcome = rewarded; });
    ASSERT_TRUE(Publisher::CurrentBreak().has_value());
    EXPECT_EQ(Publisher::CurrentBreak()->SecondsLeft(), 5);
    EXPECT_FALSE(Publisher::RewardedAvailable());  // one break at a time
    // Half a second of the five remains and the countdown reads 1, so it rounds up; a viewer does
    // not see 0 while the break still runs.
    Publisher::Advance(4.5f);
    EXPECT_EQ(Publisher::CurrentBreak()->SecondsLeft(), 1);
    EXPECT_FALSE(outcome.has_value());
    // 4.5 + 0.6 = 5.1 s, just past the end, where the grant arrives and the break clears itself.
    Publisher::Advance(0.6f);
    EXPECT_EQ(outcome, true);
    EXPECT_FALSE(Publisher::CurrentBreak().has_value());

    outcome.reset();
    Publisher::ShowRewarded("continue", [&outcome](bool rewarded) { outcome = rewarded; });
    // With 0.1 s to go, closing still counts as early: the callback gets false, and the tally ends
    // at one earned and one closed early.
    Publisher::Advance(4.9f);
    Publisher::CloseBreak();
    EXPECT_EQ(outcome, false);
    Publisher::Advance(1.f);  // nothing left to grant
    EXPECT_EQ(Publisher::Tally().rewardedEarned, 1);
    EXPECT_EQ(Publisher::Tally().rewardedClosedEarly, 1);
    EXPECT_TRUE(log().ContainsSubstring(LogType::Info, "PublisherSdk: show rewarded 'continue'"));
}

TEST_F(PublisherTest, SimulatedViewers) {
    struct Case {
        // An empty optional means the callback has not fired yet, which differs from false. Accept
        // answers at the end of the break, Decline by the next frame, and Unavailable inside
        // ShowRewarded itself.
        Publisher::Viewer viewer;
        bool availableBefore;
        std::optional<bool> atOnce;
        std::optional<bool> afterAFrame;
        std::optional<bool> afterTheBreak;
    };
    const Case cases[] = {
        {Publisher::Viewer::Accept, true, std::nullopt, std::nullopt, true},
        {Publisher::Viewer::Decline, true, std::nullopt, false, false},
        {Publisher::Viewer::Unavailable, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Publisher::ToString(c.viewer));
        // Each case starts from a clean SDK, so the viewer and any break of the case before cannot
        // colour the availability check.
        Publisher::Reset();
        Publisher::SetViewer(c.viewer);
        EXPECT_EQ(Publisher::RewardedAvailable(), c.availableBefore);
        std::optional<bool> outcome;
        Publisher::ShowRewarded("get_skin", [&outcome](bool rewarded) { outcome = rewarded; });
        EXPECT_EQ(outcome, c.atOnce);
        Publisher::Advance(1.f / 60.f);
        EXPECT_EQ(outcome, c.afterAFrame);
        // Longer than the five-second break, so an accepted one has surely ended; the answers
        // already given must stay as they were.
        Publisher::Advance(6.f);
        EXPECT_EQ(outcome, c.afterTheBreak);
    }
}

// Matching is exact and case sensitive: "accept" parses while "Accept" gives nothing.
TEST_F(PublisherTest, ParseViewerTakesOnlyTheFlagValues) {
    EXPECT_EQ(Publisher::ParseViewer("accept"), Publisher::Viewer::Accept);
    EXPECT_EQ(Publisher::ParseViewer("decline"), Publisher::Viewer::Decline);
    EXPECT_EQ(Publisher::ParseViewer("unavailable"), Publisher::Viewer::Unavailable);
    EXPECT_EQ(Publisher::ParseViewer("player"), std::nullopt);
    EXPECT_EQ(Publisher::ParseViewer("Accept"), std::nullopt);
}

TEST_F(PublisherTest, InterstitialsArePaced) {
    Publisher::AdSettings settings;
    settings.interstitialSeconds = 2.f;
    settings.interstitialPacingSeconds = 30.f;
    Publisher::Configure(settings);
    // Pacing counts from the start of the session as well as from the last interstitial, so an
    // opportunity at time zero shows nothing.
    Publisher::NotifyInterstitialOpportunity();  // the session's first interval
    EXPECT_FALSE(Publisher::CurrentBreak().has_value());
    // Exactly the pacing interval, which is enough: the bound is inclusive.
    Publisher::Advance(30.f);
    Publisher::NotifyInterstitialOpportunity();
    ASSERT_TRUE(Publisher::CurrentBreak().has_value());
    EXPECT_EQ(Publisher::CurrentBreak()->kind, Publisher::BreakKind::Interstitial);
    Publisher::Advance(2.5f);
    EXPECT_FALSE(Publisher::CurrentBreak().has_value());
    Publisher::Advance(20.f);
    Publisher::NotifyInterstitialOpportunity();  // 22.5 s after the last: paced
    EXPECT_FALSE(Publisher::CurrentBreak().has_value());
    // 22.5 + 8 = 30.5 s since the last card began, so the next may show. Counted from that card's
    // end at 2 s it would be only 28.5 s and still refused, so this pins the interval to the start
    // of the break.
    Publisher::Advance(8.f);
    Publisher::NotifyInterstitialOpportunity();
    EXPECT_TRUE(Publisher::CurrentBreak().has_value());
    // Refused opportunities are tallied too: four were notified and two led to a card.
    EXPECT_EQ(Publisher::Tally().interstitialOpportunities, 4);
    EXPECT_EQ(Publisher::Tally().interstitialShown, 2);

    // Nothing covers a sponsored break, and a refused pacing keeps the last good one.
    Publisher::Reset();
    Publisher::SetInterstitialPacingSeconds(-1.f);
    EXPECT_EQ(Publisher::Settings().interstitialPacingSeconds, 180.f);
    // Beyond the 180 s pacing, so the opportunity below is held back by the sponsored break on
    // screen and not by the interval.
    Publisher::Advance(200.f);
    ShowRewarded();
    Publisher::NotifyInterstitialOpportunity();
    EXPECT_EQ(Publisher::CurrentBreak()->kind, Publisher::BreakKind::Rewarded);
}

TEST_F(PublisherTest, AvailabilityListenersHearChanges) {
    std::vector<bool> heard;
    const std::uint64_t token =
        Publisher::AddRewardedAvailabilityListener([&heard](bool a) { heard.push_back(a); });
    ShowRewarded();            // on screen: unavailable
    Publisher::Advance(10.f);  // over: available again
    Publisher::SetViewer(Publisher::Viewer::Unavailable);
    Publisher::SetViewer(Publisher::Viewer::Unavailable);  // no change, no call
    // Removed before the viewer returns to Accept, which would otherwise add a fourth entry, true,
    // to what was heard.
    Publisher::RemoveRewardedAvailabilityListener(token);
    Publisher::SetViewer(Publisher::Viewer::Accept);
    EXPECT_EQ(heard, (std::vector<bool>{false, true, false}));
}

class AdsTest : public PublisherTest {
protected:
    // Every call creates another object with another manager, so a test calls it once and keeps
    // the reference, unless it wants a second manager.
    UniAds::AdsManager& Manager() {
        return world.CreateObject("Ads").AddComponent<UniAds::AdsManager>();
    }
};

TEST_F(AdsTest, WithoutACallerEveryCallIsSkipped) {
    auto& ads = Manager();
    EXPECT_FALSE(ads.RewardedAdAvailable());
    // Stays false because the callback is dropped without a call; it is not invoked with false.
    // Code that waits for an outcome hears nothing when no caller is selected.
    bool called = false;
    ads.ShowRewardedAd("continue", [&called](bool) { called = true; });
    ads.NotifyInterstitialPlacementOpportunity();
    ads.NotifyRewardedOpportunityStart("continue");
    EXPECT_FALSE(called);
    EXPECT_FALSE(log().Contains(LogType::Info, "AdsManager : ShowRewardedAd"));
    EXPECT_FALSE(Publisher::CurrentBreak().has_value());
}

TEST_F(AdsTest, SelectorsPickTheCallerBesideThem) {
    auto& ads = Manager();
    auto& first = world.CreateObject("First");
    // Kept inactive while its components are added, so the selector wakes with the caller already
    // beside it. Reactivating the object is what triggers the selection.
    first.SetActive(false);
    auto& one = first.AddComponent<RecordingCaller>();
    first.AddComponent<UniAds::AdsCallerSelector_Always>();
    first.SetActive(true);
    EXPECT_EQ(ads.Caller(), &one);

    // The second selection terminates the first caller before initialising the next.
    auto& second = world.CreateObject("Second");
    second.SetActive(false);
    auto& two = second.AddComponent<RecordingCaller>();
    second.AddComponent<UniAds::AdsCallerSelector_Always>();
    second.SetActive(true);
    EXPECT_EQ(ads.Caller(), &two);
    // The replaced caller is told to terminate exactly once and loses its manager, so it cannot go
    // on acting for it.
    EXPECT_EQ(one.calls, (std::vector<std::string>{"initialize", "terminate"}));
    EXPECT_EQ(one.Manager(), nullptr);
    EXPECT_EQ(two.Manager(), &ads);

    // A selector whose rule says no leaves the choice alone.
    auto& third = world.CreateObject("Third");
    third.SetActive(false);
    third.AddComponent<RecordingCaller>();
    // The plain base selector serves as the rule that says no: its caller is never initialised and
    // the second one stays current.
    third.AddComponent<UniAds::AdsCallerSelector>();
    third.SetActive(true);
    EXPECT_EQ(ads.Caller(), &two);

    bool rewarded = false;
    ads.ShowRewardedAd("multiply_money", [&rewarded](bool r) { rewarded = r; });
    ads.NotifyInterstitialPlacementOpportunity();
    EXPECT_TRUE(rewarded);
    EXPECT_EQ(two.calls,
              (std::vector<std::string>{"initialize", "rewarded multiply_money", "interstitial"}));
    EXPECT_TRUE(log().Contains(LogType::Info, "AdsManager : ShowRewardedAd"));
    EXPECT_TRUE(log().Contains(LogType::Info, "AdsManager : InterstitialPlacementOpportunity"));
}

// The rule is "the running platform is listed", flipped by invert. An empty list matches nothing,
// so inverted it selects everywhere. The expected values assume the tests run on Linux.
TEST_F(AdsTest, PlatformSelectorRule) {
    struct Case {
        std::vector<std::string> platforms;
        bool invert;
        bool select;
    };
    const Case cases[] = {
        {{"Linux"}, false, true},  {{"Linux"}, true, false}, {{"Android"}, false, false},
        {{"Android"}, true, true}, {{}, false, false},       {{}, true, true},
    };
    for (const Case& c : cases) {
        // Made on the stack without a scene object, so the rule is checked alone and no selection
        // takes place.
        UniAds::AdsCallerSelector_ByRuntimePlatform selector;
        selector.runtimePlatforms = c.platforms;
        selector.invert = c.invert;
        EXPECT_EQ(selector.ShouldSelect(), c.select)
            << (c.platforms.empty() ? "(none)" : c.platforms.front()) << " invert " << c.invert;
    }
}

TEST_F(AdsTest, SdkCallerForwardsAndRelaysAvailability) {
    auto& ads = Manager();
    auto& object = world.CreateObject("Fizzlo");
    object.SetActive(false);
    object.AddComponent<FizzloGameKit::FizzloSDKAdsCaller>();
    object.AddComponent<UniAds::AdsCallerSelector_Always>();
    object.SetActive(true);
    EXPECT_TRUE(log().Contains(LogType::Info, "FizzloSDKAdsCaller : Initialize"));
    std::vector<bool> heard;
    // The event is static and outlives this test, so the connection is scoped. It is declared
    // after `heard` and therefore goes first, before the vector its handler writes to.
    Engine::ScopedConnection<bool> watch(UniAds::AdsManager::onRewardedAvailable,
                                         [&heard](bool a) { heard.push_back(a); });

    EXPECT_TRUE(ads.RewardedAdAvailable());
    EXPECT_TRUE(log().Contains(
        LogType::Info, "FizzloSDKAdsCaller : RewardedAdAvailable : rewardedAvailable = True"));
    std::optional<bool> outcome;
    ads.ShowRewardedAd("continue", [&outcome](bool r) { outcome = r; });
    EXPECT_TRUE(log().Contains(LogType::Info,
                               "FizzloSDKAdsCaller : ShowRewardedAd : rewardedAdId = continue"));
    // The loss of availability is relayed while ShowRewardedAd runs, before any time passes.
    EXPECT_EQ(heard, std::vector<bool>{false});
    EXPECT_TRUE(log().Contains(LogType::Info, "prtInvoke : False"));
    // Exactly the length of the break: the reward is granted and availability returns, which adds
    // the true.
    Publisher::Advance(5.f);
    EXPECT_EQ(outcome, true);
    EXPECT_EQ(heard, (std::vector<bool>{false, true}));

    // Carries the clock past the default 180 s pacing, without which the interstitial would be
    // refused.
    Publisher::Advance(200.f);
    ads.NotifyInterstitialPlacementOpportunity();
    EXPECT_TRUE(log().Contains(LogType::Info, "FizzloSDKAdsCaller : ShowInterstitial"));
    EXPECT_EQ(Publisher::Tally().interstitialShown, 1);
    Publisher::Advance(3.f);  // the card covers rewarded breaks while it is up
    EXPECT_EQ(heard, (std::vector<bool>{false, true, false, true}));

    // Gone, the caller no longer hears the SDK.
    Engine::DestroyImmediate(&object);
    Publisher::SetViewer(Publisher::Viewer::Unavailable);
    EXPECT_EQ(heard, (std::vector<bool>{false, true, false, true}));
}

TEST_F(AdsTest, SecondManagerRemovesItself) {
    Manager();
    // The second call to Manager() makes the duplicate. A Ref is held because it can still be
    // asked whether the object lives after its removal, which a plain reference could not.
    Engine::Ref<Engine::SceneObject> twin(Manager().sceneObject());
    EXPECT_TRUE(log().Contains(LogType::Warning, "A singleton can only be instantiated once!"));
    Frames(1);
    EXPECT_FALSE(twin.IsLive());
}

TEST_F(AdsTest, OnLoadPlacementSkipsTheProgramsFirstLoad) {
    auto& ads = Manager();
    auto& callerObject = world.CreateObject("Caller");
    callerObject.SetActive(false);
    auto& caller = callerObject.AddComponent<RecordingCaller>();
    callerObject.AddComponent<UniAds::AdsCallerSelector_Always>();
    callerObject.SetActive(true);
    ASSERT_EQ(ads.Caller(), &caller);
    // The flag is static, so earlier tests in the same process may already have used up the first
    // load. Read before this test loads anything, it decides the expected counts: 0 then 1 on a
    // true first load, otherwise 1 then 2.
    const bool firstLoadOfTheProgram = GameFramework::Game::IsFirstGameLoadStatic();
    auto& game = world.CreateObject("Game").AddComponent<GameFramework::Game>();
    game.restartMode = GameFramework::EGameRestartMode::ManagedRestart;
    world.CreateObject("Placement")
        .AddComponent<GameFramework::Ads::InterstitialPlacementOnLoadGame>();
    // Called once the placement exists, so that the placement is there to react to this load.
    game.CallFirstLoadGame();
    Frames(1);
    const auto count = [&caller] {
        return std::count(caller.calls.begin(), caller.calls.end(), "interstitial");
    };
    EXPECT_EQ(count(), firstLoadOfTheProgram ? 0 : 1);
    // A restart counts as a load but never as the program's first, so it adds one interstitial in
    // either case.
    game.Restart();
    Frames(1);
    EXPECT_EQ(count(), firstLoadOfTheProgram ? 1 : 2);
}

class PrivacyTest : public PublisherTest {};

TEST_F(PrivacyTest, ButtonWithoutCallerIsRemovedAtStart) {
    world.CreateObject("Privacy").AddComponent<UniPrivacy::PrivacyManager>();
    auto& root = world.CreateObject("Row");
    auto& buttonObject = world.CreateObject("PrivacyButton", &root.transform());
    buttonObject.AddComponent<Engine::UI::Button>();
    auto& button = buttonObject.AddComponent<UniPrivacy::ShowPrivacySettingsButton>();
    // Set before any frame runs, so at its start the button takes away the whole row and not just
    // itself.
    button.root = Engine::Ref<Engine::SceneObject>(&root);
    Engine::Ref<Engine::SceneObject> rootRef(root);
    Frames(2);
    EXPECT_FALSE(rootRef.IsLive());
}

TEST_F(PrivacyTest, DisabledManagementOpensThePolicyLink) {
    auto& privacy = world.CreateObject("Privacy").AddComponent<UniPrivacy::PrivacyManager>();
    // Without a caller there is nothing to manage privacy with, so management counts as disabled.
    EXPECT_TRUE(privacy.DisablePrivacyManagement());  // no caller yet
    // Added before the frames run: with a caller present at its start, the button survives, unlike
    // in the test above.
    world.CreateObject("Caller").AddComponent<FizzloGameKit::FizzloSDKPrivacyCaller>();
    ASSERT_TRUE(privacy.IsValid());
    auto& buttonObject = world.CreateObject("PrivacyButton");
    auto& ui = buttonObject.AddComponent<Engine::UI::Button>();
    buttonObject.AddComponent<UniPrivacy::ShowPrivacySettingsButton>();
    Frames(2);
    ASSERT_TRUE(Engine::Ref<Engine::SceneObject>(buttonObject).IsLive());

    std::vector<std::string> opened;
    // Stands in for opening a browser and records the address; returning true reports that it was
    // opened.
    Publisher::SetUrlOpener([&opened](const std::string& url) {
        opened.push_back(url);
        return true;
    });
    // With management enabled the click brings up the settings break and leaves the link alone.
    ui.onClick().Invoke();
    EXPECT_TRUE(opened.empty());
    ASSERT_TRUE(Publisher::CurrentBreak().has_value());
    EXPECT_EQ(Publisher::CurrentBreak()->kind, Publisher::BreakKind::PrivacySettings);
    // Closed so that the last check, that no break is up, speaks of the second click alone.
    Publisher::CloseBreak();

    Publisher::AdSettings settings;
    settings.privacyManagementDisabled = true;
    settings.privacyPolicyUrl = "https://volteka.invalid/policy";
    // The setting takes effect on the manager and button that already exist: the same button now
    // opens the link and starts no break.
    Publisher::Configure(settings);
    EXPECT_TRUE(privacy.DisablePrivacyManagement());
    ui.onClick().Invoke();
    EXPECT_EQ(opened, std::vector<std::string>{"https://volteka.invalid/policy"});
    EXPECT_FALSE(Publisher::CurrentBreak().has_value());
}

}  // namespace
