/*
 * Plays levels on a small world built in code and follows the skin reward from progress, through
 * the unlock, to a claim or refusal. The fixture builds skins and selectors first, then the game,
 * then the reward manager, which is handed the selector spawner. Progress, the index of the skin
 * on offer and ownership live in the settings and outlast a manager, so replacing the manager
 * stands for loading the next scene. Button and screen tests read the result from the selected
 * activation group.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ads/AdsCallerSelector.h"
#include "ads/AdsManager.h"
#include "ads/FizzloSDKAdsCaller.h"
#include "engine/Settings.h"
#include "framework/Game.h"
#include "presentation/activation/Activator.h"
#include "progression/shop/LockedBlock.h"
#include "progression/skins/Skin.h"
#include "progression/skins/SkinCatalog.h"
#include "progression/skins/SkinItems.h"
#include "progression/skins/SkinList.h"
#include "progression/skins/SkinManager.h"
#include "progression/skins/SkinSelectionComponents.h"
#include "progression/skins/SkinSelector.h"
#include "publisher/PublisherSdk.h"
#include "publisher/SdkClock.h"
#include "rewards/SkinReward.h"
#include "testing/WorldFixture.h"
#include "ui/Button.h"
#include "ui/Image.h"
#include "ui/Text.h"

namespace {

using namespace GameFramework::SimpleGame;

// The order of specs matters: the stored reward index counts positions in this list from 0, so
// second is 1 and fourth is 3.
struct SkinSpec {
    const char* id;
    int cost;  // taps; 0 is owned from the start
    bool canBeRewarded;
};

// Four skins in reward order: a free one, then three that completed levels can earn.
const std::vector<SkinSpec> kSkins = {
    {"free", 0, true}, {"second", 5, true}, {"third", 8, true}, {"fourth", 10, true}};

class SkinRewardTest : public Testing::WorldTest {
protected:
    // Settings and the publisher are reached through static calls, so they are reset before and
    // after a test. Otherwise ownership stored by one test would change which skin the next is
    // offered.
    SkinRewardTest() {
        Engine::Settings::Close();
        Publisher::Reset();
    }
    ~SkinRewardTest() override {
        Engine::Settings::Close();
        Publisher::Reset();
    }

    template <class T>
    T& Add(const std::string& name, const std::function<void(T&)>& configure = {}) {
        // The component is added to an inactive object and activated after configure has run, so
        // its enabling code finds its references already set.
        auto& object = world.CreateObject(name);
        object.SetActive(false);
        T& component = object.template AddComponent<T>();
        if (configure) {
            configure(component);
        }
        object.SetActive(true);
        return component;
    }

    // The skins, the player's skin manager and one selector a skin, each naming its block.
    void AddSkins(const std::vector<SkinSpec>& skins = kSkins) {
        // Built in dependency order: the spawner needs the filled list, and the selectors must
        // exist before blocks can be attached to them. The list must not be empty, as its first
        // skin becomes the one the player wears.
        auto& listObject = world.CreateObject("Skins");
        auto& list = listObject.AddComponent<UniSkin::SkinList>();
        for (const SkinSpec& spec : skins) {
            auto& object =
                world.CreateObject(std::string("Skin ") + spec.id, &listObject.transform());
            auto& skin = object.AddComponent<UniSkin::Skin>();
            auto& id = object.AddComponent<UniSkin::SkinItem_String>();
            // Items are looked up by type and name, so these strings must match those used by the
            // readers, as in RewardId.
            id.skinItemName = "NameID";
            id.value = spec.id;
            auto& cost = object.AddComponent<UniSkin::SkinItem_Int>();
            cost.skinItemName = "SkinCost";
            cost.value = spec.cost;
            auto& rewardable = object.AddComponent<UniSkin::SkinItem_Bool>();
            rewardable.skinItemName = "CanBeRewarded";
            rewardable.value = spec.canBeRewarded;
            list.skins.emplace_back(&skin);
        }
        skinManager = &Add<UniSkin::SkinManager>(
            "SkinManager", [&](UniSkin::SkinManager& m) { m.SetSkins({list.skins.front()}); });
        spawner = &world.CreateObject("Selectors").AddComponent<Skin::SkinSelectorsSpawner>();
        spawner->skinList = Engine::Ref<UniSkin::SkinList>(&list);
        spawner->Spawn();
        for (const auto& selector : spawner->SkinSelectors()) {
            auto& block = selector->sceneObject().AddComponent<LockedBlock>();
            block.skinSelector = selector;
            selector->sceneObject().AddComponent<LockedBlock_Reference>().lockedBlock =
                Engine::Ref<LockedBlock>(&block);
        }
    }

    GameFramework::Game& AddLoadedGame() {
        auto& created = world.CreateObject("Game").AddComponent<GameFramework::Game>();
        created.restartMode = GameFramework::EGameRestartMode::ManagedRestart;
        created.CallFirstLoadGame();
        game = &created;
        return created;
    }

    // A new manager, as the next scene's would be.
    SkinRewardManager& NewManager() {
        // The old manager is destroyed at once, so the two do not exist side by side. The settings
        // are left alone, and the new manager picks up the stored index and progress.
        if (SkinRewardManager* old = SkinRewardManager::Instance()) {
            Engine::DestroyImmediate(&old->sceneObject());
        }
        return Add<SkinRewardManager>("SkinRewards", [&](SkinRewardManager& m) {
            m.skinSelectorsSpawner = Engine::Ref<Skin::SkinSelectorsSpawner>(spawner);
        });
    }

    // Needs AddLoadedGame first, as game is null until then. Tests that need the completed state
    // itself call GameStart and LevelCompleted directly and leave out the restart.
    void CompleteLevel(bool success) {
        game->GameStart();
        game->LevelCompleted(success);
        game->Restart();
    }

    static bool Owned(const std::string& id) {
        return Engine::Settings::GetInt(Progression::UnlockedKey(id), 0) == 1;
    }
    // Falls back to -1, which no count takes, so a missing key cannot pass for a stored 0.
    // StoredIndex does the same.
    static int StoredProgress() {
        return Engine::Settings::GetInt(SkinRewardManager::currentSkinUnlockProgressKey, -1);
    }
    static int StoredIndex() {
        return Engine::Settings::GetInt(SkinRewardManager::currentSkinToRewardIndexKey, -1);
    }
    // Without a selector or a NameID item the result is an empty string, which is how the search
    // cases express that nothing is on offer.
    std::string RewardId(const SkinRewardManager& manager) const {
        UniSkin::SkinSelector* selector = manager.SelectedSkinToRewardSkinSelector();
        const auto* item = selector != nullptr
                               ? selector->GetSkinItem<UniSkin::SkinItem_String>("NameID")
                               : nullptr;
        return item != nullptr ? item->value : std::string();
    }
    std::string PlayerSkinId() const {
        UniSkin::Skin* skin = skinManager->GetSkin(0);
        const auto* item =
            skin != nullptr ? skin->GetSkinItem<UniSkin::SkinItem_String>("NameID") : nullptr;
        return item != nullptr ? item->value : std::string();
    }

    // An activator with two groups, each an empty object it shows.
    UniActivation::Activator& AddActivator(const std::string& name) {
        // The shown objects carry the activator's name with the group index appended, so
        // UnlockedScreen1 belongs to group 1 and can be found by name.
        auto& object = world.CreateObject(name);
        object.SetActive(false);
        auto& activator = object.AddComponent<UniActivation::Activator>();
        for (int i = 0; i < 2; ++i) {
            auto& shown = world.CreateObject(name + std::to_string(i), &object.transform());
            UniActivation::ActivationGroup group;
            group.sceneObjects.push_back(Engine::Ref<Engine::SceneObject>(&shown));
            activator.activationGroups.push_back(group);
        }
        object.SetActive(true);
        return activator;
    }

    GameFramework::Game* game = nullptr;
    UniSkin::SkinManager* skinManager = nullptr;
    Skin::SkinSelectorsSpawner* spawner = nullptr;
};

// The bar and the unlock as the levels go by: a failed level counts for nothing, the third success
// unlocks the skin exactly once, and its unlocked screen follows a second of game time later.
TEST_F(SkinRewardTest, ThreeSuccessfulLevelsUnlockTheNextSkinOnce) {
    AddSkins();
    AddLoadedGame();
    SkinRewardManager& manager = NewManager();
    // Connected before the first level and compared after the last, so an unlock raised twice
    // would show as 2.
    int unlocks = 0;
    Engine::ScopedConnection<> counting(SkinRewardManager::onSkinUnlocked, [&] { ++unlocks; });
    EXPECT_EQ(RewardId(manager), "second");

    struct Step {
        bool success;
        int progress;
        const char* shown;
        bool unlocked;
    };
    // One of three successes reads 33%, the failure leaves the count at 1, 2/3 rounds up to 67%,
    // and 3/3 gives 100% together with the unlock.
    const Step steps[] = {{true, 1, "33%", false},
                          {false, 1, "33%", false},
                          {true, 2, "67%", false},
                          {true, 3, "100%", true}};
    for (const Step& step : steps) {
        CompleteLevel(step.success);
        EXPECT_EQ(StoredProgress(), step.progress);
        EXPECT_EQ(SkinRewardUnlockProgressBar::ProgressText(manager.SkinUnlockProgressPercent()),
                  step.shown);
        EXPECT_EQ(manager.SkinHasBeenUnlocked(), step.unlocked);
    }
    EXPECT_EQ(unlocks, 1);
    // Unlocked is not owned: the skin is the player's only once claimed.
    EXPECT_FALSE(Owned("second"));

    auto& screen = AddActivator("UnlockedScreen");
    Engine::SceneObject* shown = world.Find("UnlockedScreen1");
    ASSERT_NE(shown, nullptr);
    Add<SkinRewardUnlockedScreenActivator>("Unlocked", [&](SkinRewardUnlockedScreenActivator& a) {
        a.activator = Engine::Ref<UniActivation::Activator>(&screen);
    });
    // Hidden from the start, not only once the delay begins.
    EXPECT_FALSE(shown->activeSelf());
    // These frames stop short of the one second delay. Ten more make 1.1 s, far enough past it
    // that float rounding in the sum does not matter.
    Frames(45, 0.02f);  // 0.9 s
    EXPECT_EQ(screen.SelectedIndex(), 0);
    EXPECT_FALSE(shown->activeSelf());
    Frames(10, 0.02f);
    EXPECT_EQ(screen.SelectedIndex(), 1);
    EXPECT_TRUE(shown->activeSelf());

    // The next manager starts the count over, for the same skin while it is still not owned.
    SkinRewardManager& next = NewManager();
    // The full count of 3 goes back to 0, while the offer stays at second because neither
    // GiveReward nor LoseReward has run.
    EXPECT_EQ(StoredProgress(), 0);
    EXPECT_EQ(next.SkinUnlockProgressPercent(), 0.f);
    EXPECT_EQ(RewardId(next), "second");
}

TEST_F(SkinRewardTest, ClaimingMakesTheSkinOwnedAndTheNextOneIsEarnedAfterIt) {
    AddSkins();
    AddLoadedGame();
    SkinRewardManager& manager = NewManager();
    manager.GiveReward();  // nothing unlocked yet: nothing given
    EXPECT_FALSE(Owned("second"));
    for (int i = 0; i < 3; ++i) {
        CompleteLevel(true);
    }
    ASSERT_TRUE(manager.SkinHasBeenUnlocked());

    // One claim stores ownership, puts the skin on the player and moves the index from 1, where
    // second stands, to 2, where the next search begins.
    manager.GiveReward();
    EXPECT_TRUE(Owned("second"));
    EXPECT_EQ(PlayerSkinId(), "second");
    EXPECT_EQ(StoredIndex(), 2);
    // Claimed once: a second claim (or a refusal after it) moves nothing further.
    manager.GiveReward();
    manager.LoseReward();
    EXPECT_EQ(StoredIndex(), 2);
    EXPECT_FALSE(Owned("third"));

    SkinRewardManager& next = NewManager();
    EXPECT_EQ(RewardId(next), "third");
    EXPECT_EQ(next.SkinUnlockProgressPercent(), 0.f);
}

TEST_F(SkinRewardTest, ClaimButtonGivesTheSkinAndRestarts) {
    AddSkins();
    AddLoadedGame();
    SkinRewardManager& manager = NewManager();
    CompleteLevel(true);
    CompleteLevel(true);
    // CompleteLevel would not do here: its Restart would already clear the completed state that
    // the button is expected to clear.
    game->GameStart();
    game->LevelCompleted(true);  // the third, its reward screen up
    ASSERT_TRUE(manager.SkinHasBeenUnlocked());
    auto& object = world.CreateObject("Claim");
    object.SetActive(false);
    auto& button = object.AddComponent<Engine::UI::Button>();
    object.AddComponent<ClaimSkinRewardButton>();
    object.SetActive(true);
    button.onClick().Invoke();
    EXPECT_TRUE(Owned("second"));
    EXPECT_TRUE(manager.RewardSettled());
    EXPECT_FALSE(game->IsLevelCompleted());  // restarted
}

// The ids in owned are marked as unlocked beforehand; storedIndex and storedAfter are the saved
// index before and after the manager is created.
struct SearchCase {
    const char* name;
    std::vector<SkinSpec> skins;
    std::vector<const char*> owned;
    int storedIndex;
    const char* chosen;  // "" for none
    int storedAfter;
};

// GoogleTest finds this overload by argument type and uses it in failure messages, which would
// otherwise show the parameter as raw bytes.
void PrintTo(const SearchCase& c, std::ostream* out) {
    *out << c.name;
}

class SkinRewardSearchTest : public SkinRewardTest,
                             public ::testing::WithParamInterface<SearchCase> {};

TEST_P(SkinRewardSearchTest, TheSearchStartsAtTheStoredIndexAndWraps) {
    const SearchCase& c = GetParam();
    // Ownership and index must be stored before NewManager, because the manager searches when it
    // is created.
    for (const char* id : c.owned) {
        Engine::Settings::SetInt(Progression::UnlockedKey(id), 1);
    }
    Engine::Settings::SetInt(SkinRewardManager::currentSkinToRewardIndexKey, c.storedIndex);
    AddSkins(c.skins);
    AddLoadedGame();
    SkinRewardManager& manager = NewManager();
    EXPECT_EQ(RewardId(manager), c.chosen);
    EXPECT_EQ(manager.SkinToRewardAvailable(), std::string(c.chosen) != "");
    EXPECT_EQ(StoredIndex(), c.storedAfter);
}

// The first case starts at c, index 2: c costs nothing and d is owned, so the search wraps to a
// and stores 0. In OwnedAreSkipped it starts at 0, passes over free, second and third, and stores
// 3 for fourth. An index of 9 in a list of four restarts at 0, passes over free and settles on
// second at 1.
INSTANTIATE_TEST_SUITE_P(
    Lists, SkinRewardSearchTest,
    ::testing::Values(SearchCase{"OnlyTheFirstQualifies",
                                 {{"a", 5, true}, {"b", 5, false}, {"c", 0, true}, {"d", 5, true}},
                                 {"d"},
                                 2,
                                 "a",
                                 0},
                      SearchCase{"FromTheStoredIndexOn", kSkins, {}, 2, "third", 2},
                      SearchCase{"AnIndexPastTheEndStartsAtZero", kSkins, {}, 9, "second", 1},
                      SearchCase{"OwnedAreSkipped", kSkins, {"second", "third"}, 0, "fourth", 3},
                      // Nothing left: the stored index stays as it was.
                      SearchCase{"AllOwned", kSkins, {"second", "third", "fourth"}, 2, "", 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SkinRewardTest, WithEverySkinOwnedNothingIsOfferedAndNothingCounts) {
    for (const char* id : {"second", "third", "fourth"}) {
        Engine::Settings::SetInt(Progression::UnlockedKey(id), 1);
    }
    AddSkins();
    AddLoadedGame();
    SkinRewardManager& manager = NewManager();
    auto& noMore = AddActivator("NoMore");
    Add<DeactivateIfNoMoreSkinToRewardActivator>(
        "NoMoreFollower", [&](DeactivateIfNoMoreSkinToRewardActivator& a) {
            a.activator = Engine::Ref<UniActivation::Activator>(&noMore);
        });
    // Four successes are one more than an unlock needs, so any counting that still went on would
    // show.
    for (int i = 0; i < 4; ++i) {
        CompleteLevel(true);
    }
    EXPECT_FALSE(manager.SkinToRewardAvailable());
    EXPECT_FALSE(manager.SkinHasBeenUnlocked());
    // The default is 0 here, unlike in StoredProgress, because a progress key that was never
    // written is as good as a stored 0.
    EXPECT_EQ(Engine::Settings::GetInt(SkinRewardManager::currentSkinUnlockProgressKey, 0), 0);
    EXPECT_EQ(noMore.SelectedIndex(), 1);
}

TEST_F(SkinRewardTest, RefusingMovesTheSearchPastTheSkinUntilItWrapsAround) {
    AddSkins();
    AddLoadedGame();
    // A refused skin stays unowned and can come back. After fourth at index 3 the search returns
    // to the start, passes over free and reaches second again.
    for (const char* expected : {"second", "third", "fourth", "second"}) {
        SkinRewardManager& manager = NewManager();
        EXPECT_EQ(RewardId(manager), expected);
        for (int i = 0; i < 3; ++i) {
            CompleteLevel(true);
        }
        ASSERT_TRUE(manager.SkinHasBeenUnlocked());
        manager.LoseReward();
        EXPECT_FALSE(Owned(expected));
    }
}

class GetSkinRewardTest : public SkinRewardTest,
                          public ::testing::WithParamInterface<Publisher::Viewer> {};

// The get button reveals the claim only after a sponsored break that ran to its end.
TEST_P(GetSkinRewardTest, RevealsTheClaimOnlyAfterAnEarnedBreak) {
    Publisher::SetViewer(GetParam());
    auto& ads = world.CreateObject("Ads");
    ads.AddComponent<UniAds::AdsManager>();
    ads.AddComponent<Publisher::SdkClock>();
    auto& caller = world.CreateObject("AdsCaller");
    // The caller and its selector are added while the object is inactive, so neither is enabled
    // before the other exists.
    caller.SetActive(false);
    caller.AddComponent<FizzloGameKit::FizzloSDKAdsCaller>();
    caller.AddComponent<UniAds::AdsCallerSelector_Always>();
    caller.SetActive(true);

    auto& claim = AddActivator("ClaimSwitch");
    auto& claimActivator = Add<ClaimSkinRewardActivator>("Claim", [&](ClaimSkinRewardActivator& a) {
        a.activator = Engine::Ref<UniActivation::Activator>(&claim);
    });
    auto& object = world.CreateObject("Get");
    object.SetActive(false);
    auto& button = object.AddComponent<Engine::UI::Button>();
    object.AddComponent<GetSkinRewardButton>().claimRewardActivator =
        Engine::Ref<ClaimSkinRewardActivator>(&claimActivator);
    object.SetActive(true);
    button.onClick().Invoke();
    button.onClick().Invoke();  // a second press during the break asks nothing
    // About 6.7 s of frames, time for the break to play out and its result to come back.
    Frames(400, 1.f / 60.f);
    const bool earned = GetParam() == Publisher::Viewer::Accept;
    EXPECT_EQ(claim.SelectedIndex(), earned ? 1 : 0);
    EXPECT_EQ(claimActivator.RewardObtained(), earned);
    // At most one and not exactly one, because the check is shared with viewers for whom no
    // rewarded break need be shown.
    EXPECT_LE(Publisher::Tally().rewardedShown, 1);
}

INSTANTIATE_TEST_SUITE_P(Viewers, GetSkinRewardTest,
                         ::testing::Values(Publisher::Viewer::Accept, Publisher::Viewer::Decline,
                                           Publisher::Viewer::Unavailable),
                         [](const ::testing::TestParamInfo<Publisher::Viewer>& info) {
                             switch (info.param) {
                                 case Publisher::Viewer::Accept:
                                     return std::string("Accept");
                                 case Publisher::Viewer::Decline:
                                     return std::string("Decline");
                                 default:
                                     return std::string("Unavailable");
                             }
                         });

// 0.125 and 0.375 are exact in binary, so they give true halves: 12.5 goes down to the even 12 and
// 37.5 up to the even 38. Rounding halves away from zero would give 13% for the first.
TEST_F(SkinRewardTest, ProgressTextRoundsHalvesToEven) {
    struct Case {
        float p;
        const char* text;
    };
    for (const Case& c : {Case{0.f, "0%"}, Case{1.f / 3.f, "33%"}, Case{2.f / 3.f, "67%"},
                          Case{0.125f, "12%"}, Case{0.375f, "38%"}, Case{1.f, "100%"}}) {
        EXPECT_EQ(SkinRewardUnlockProgressBar::ProgressText(c.p), c.text) << c.p;
    }
}

// The bar starts from the count before the level and reaches the new one in its animation time.
TEST_F(SkinRewardTest, BarAnimatesFromTheLastValueToTheNewOne) {
    // An unfinished count is kept by a new manager, unlike a full one. The next success therefore
    // makes 2, and the bar has to go from 1/3 to 2/3.
    Engine::Settings::SetInt(SkinRewardManager::currentSkinUnlockProgressKey, 1);
    AddSkins();
    AddLoadedGame();
    NewManager();
    game->GameStart();
    game->LevelCompleted(true);
    auto& fillObject = world.CreateObject("Fill");
    auto& fill = fillObject.AddComponent<Engine::UI::Image>();
    auto& text = world.CreateObject("Text").AddComponent<Engine::UI::Text>();
    auto& bar = Add<SkinRewardUnlockProgressBar>("Bar", [&](SkinRewardUnlockProgressBar& b) {
        b.fillImages = {Engine::Ref<Engine::UI::Image>(&fill)};
        b.progressText = Engine::Ref<Engine::UI::Text>(&text);
    });
    // A frame of zero length lets the bar start without moving its animation on, so the starting
    // value can be read.
    Frames(1, 0.f);
    EXPECT_NEAR(bar.CurrentProgress(), 1.f / 3.f, 1e-4);
    // A quarter of a second covers half the distance: 1/3 plus half of 1/3 is 0.5. The ten frames
    // after it run past the end and show that the bar stops at 2/3.
    Frames(5, 0.05f);
    EXPECT_NEAR(bar.CurrentProgress(), 0.5f, 1e-3);  // halfway from 1/3 to 2/3
    Frames(10, 0.05f);
    EXPECT_NEAR(fill.fillAmount(), 2.f / 3.f, 1e-4);
    EXPECT_EQ(text.text(), "67%");
}

// An entry without a reward key can be earned. A value of the wrong type logs an error and drops
// that entry alone, so three entries give two skins.
TEST(SkinCatalogReward, EntriesMayBeKeptForTheShopAlone) {
    Engine::ScopedLogCapture capture;
    const auto catalog = Progression::ParseSkinCatalog(R"({"skins": [
            {"id": "a", "model": "Van"},
            {"id": "b", "model": "Van", "reward": false},
            {"id": "c", "model": "Van", "reward": "no"}]})",
                                                       "test");
    ASSERT_TRUE(catalog.has_value());
    ASSERT_EQ(catalog->skins.size(), 2u);
    EXPECT_TRUE(catalog->skins[0].canBeRewarded);
    EXPECT_FALSE(catalog->skins[1].canBeRewarded);
    EXPECT_TRUE(
        capture.sink().ContainsSubstring(Engine::LogType::Error, "reward must be true or false"));
}

}  // namespace
