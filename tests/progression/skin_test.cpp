/*
 * Tests the skin system from item lookup up to slots, selectors, the restorer and the catalog
 * parser. A test builds skins as scene objects that carry named items, puts them into the numbered
 * slots of a SkinManager, and reads the result back through GetSkinItem, GetSkin or an applicator
 * that records its colours. SetSkin reports a changed slot on the static onSkinChange event, and
 * Settings holds stored choices and unlocks, so both reach beyond a single test. Work done at
 * start needs Frames(1) before its effect can be checked.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ProgressionFixture.h"
#include "engine/Event.h"
#include "engine/SceneObject.h"
#include "engine/Settings.h"
#include "progression/GameModeManager.h"
#include "progression/skins/Skin.h"
#include "progression/skins/SkinCatalog.h"
#include "progression/skins/SkinItemApplicator.h"
#include "progression/skins/SkinItems.h"
#include "progression/skins/SkinLayer.h"
#include "progression/skins/SkinList.h"
#include "progression/skins/SkinManager.h"
#include "progression/skins/SkinRestorer.h"
#include "progression/skins/SkinSelectionComponents.h"
#include "progression/skins/SkinSelector.h"

namespace {

using Engine::Color;
using Engine::LogType;
using progressiontest::ProgressionTest;
using namespace UniSkin;

// Records every colour it is given.
class RecordingColor : public SkinItemApplicator_ColorBase {
public:
    std::vector<Color> seen;
    // The alpha of 0.5 differs from the 1 of the skins' colours, so a kept alpha can be told from
    // a replaced one. OnColorChange leaves this value alone, so it stays the same however many
    // colours arrive.
    Color current{1.f, 1.f, 1.f, 0.5f};
    Color CurrentColor() const override { return current; }
    void OnColorChange(const Color& c) override { seen.push_back(c); }
};

class SkinTest : public ProgressionTest {
protected:
    // A skin with a colour item "Body" and an id.
    Skin& MakeSkin(const std::string& id, Color body) {
        // The items join the object after its Skin, which works because the tests look them up
        // later. NameID carries the id that the restorer test finds again in Settings.
        auto& object = world.CreateObject("Skin " + id);
        auto& skin = object.AddComponent<Skin>();
        auto& colour = object.AddComponent<SkinItem_Color>();
        colour.skinItemName = "Body";
        colour.color = body;
        auto& name = object.AddComponent<SkinItem_String>();
        name.skinItemName = "NameID";
        name.value = id;
        return skin;
    }
    // The slots begin as empty references, and their number fixes the valid range: with 3 slots, 0
    // to 2 can be read and 3 throws.
    SkinManager& Manager(int slots) {
        return Add<SkinManager>("SkinManager", [slots](SkinManager& m) {
            m.SetSkins(std::vector<Engine::Ref<Skin>>(static_cast<std::size_t>(slots)));
        });
    }
};

TEST_F(SkinTest, ItemsAreFoundByNameAliasAndEveryTypeOfTheirChain) {
    auto& object = world.CreateObject("Skin");
    auto& skin = object.AddComponent<Skin>();
    auto& gradient = object.AddComponent<SkinItem_ColorGradient>();
    gradient.skinItemName = "Body";
    gradient.skinItemAliases = {"Paint"};
    EXPECT_EQ(skin.GetSkinItem<SkinItem_ColorGradient>("Body"), &gradient);
    // Alias and base type work together here: a caller can ask for a colour without knowing that a
    // gradient provides it.
    EXPECT_EQ(skin.GetSkinItem<SkinItem_ColorBase>("Paint"), &gradient);
    // The name matches but the type is not in the gradient's chain, so the answer is null and not
    // a wrongly cast item.
    EXPECT_EQ(skin.GetSkinItem<SkinItem_FloatBase>("Body"), nullptr);
    EXPECT_EQ(skin.GetSkinItem<SkinItem_ColorBase>("Wheels"), nullptr);

    auto& parentObject = world.CreateObject("Parent");
    auto& parent = parentObject.AddComponent<Skin>();
    auto& wheels = parentObject.AddComponent<SkinItem_Float>();
    wheels.skinItemName = "Wheels";
    // The parent is attached after lookups on the child have already run, so the link has to be
    // followed at lookup time and not fixed by the first lookup.
    skin.parentSkin = &parent;
    EXPECT_EQ(skin.GetSkinItem<SkinItem_FloatBase>("Wheels"), &wheels);
}

TEST_F(SkinTest, ADuplicateKeyStopsTheFillWithAnError) {
    auto& object = world.CreateObject("Skin");
    auto& skin = object.AddComponent<Skin>();
    auto& first = object.AddComponent<SkinItem_Color>();
    first.skinItemName = "A";
    auto& twin = object.AddComponent<SkinItem_Color>();
    twin.skinItemName = "A";
    auto& later = object.AddComponent<SkinItem_Color>();
    later.skinItemName = "B";
    EXPECT_EQ(skin.GetSkinItem<SkinItem_Color>("A"), &first);
    // B is unique and still missing, because the fill ended at the second A. The order of the
    // components therefore decides which items survive a duplicate.
    EXPECT_EQ(skin.GetSkinItem<SkinItem_Color>("B"), nullptr);
    EXPECT_TRUE(log().ContainsSubstring(LogType::Error, "duplicate skin item: A"));
}

TEST_F(SkinTest, HigherSlotsWinAndTheSameSkinAgainNotifiesNobody) {
    SkinManager& manager = Manager(3);
    Skin& low = MakeSkin("low", Color::red());
    Skin& high = MakeSkin("high", Color::blue());
    // A skin without items. In slot 2 it has no Body to offer, so the lookup passes it and the
    // empty slot 1 and ends at the red of slot 0.
    auto& bare = world.CreateObject("Bare").AddComponent<Skin>();
    std::vector<int> changes;
    // The event is static and the callback writes to a local vector, so the connection must end
    // with this scope.
    Engine::ScopedConnection<int> watch(SkinManager::onSkinChange,
                                        [&](int slot) { changes.push_back(slot); });
    manager.SetSkin(0, &low);
    manager.SetSkin(2, &high);
    EXPECT_EQ(manager.GetSkinItem<SkinItem_ColorBase>("Body")->GetColor(0, 1), Color::blue());
    manager.SetSkin(2, &bare);
    EXPECT_EQ(manager.GetSkinItem<SkinItem_ColorBase>("Body")->GetColor(0, 1), Color::red());
    // Slot 2 already holds this skin, so four calls of SetSkin give three entries: 0, 2, 2.
    manager.SetSkin(2, &bare);
    EXPECT_EQ(changes, (std::vector<int>{0, 2, 2}));
    EXPECT_THROW(manager.GetSkin(3), std::out_of_range);
}

TEST_F(SkinTest, ASelectorCopiesOnlyItsFilledSlotsAndPreviewsTheRest) {
    SkinManager& manager = Manager(2);
    Skin& a = MakeSkin("a", Color::red());
    Skin& b = MakeSkin("b", Color::blue());
    manager.SetSkin(0, &a);
    auto& selector = Add<SkinSelector>("Selector", [&](SkinSelector& s) {
        s.SetSkins({Engine::Ref<Skin>(), Engine::Ref<Skin>(&b)});
    });
    EXPECT_FALSE(selector.SkinSelected());
    // Its empty slot 0 shows the player's skin there; slot 1 its own.
    EXPECT_EQ(selector.GetSkinItem<SkinItem_StringBase>("NameID")->GetString(0, 1), "b");
    // Had the empty slot 0 been copied too, the manager would have lost skin a there. SkinSelected
    // likewise ignores that slot, or it would stay false although slot 1 now matches.
    selector.SelectSkin();
    EXPECT_TRUE(selector.SkinSelected());
    EXPECT_EQ(manager.GetSkin(0), &a);
    EXPECT_EQ(manager.GetSkin(1), &b);
}

TEST_F(SkinTest, ApplicatorsApplyAtStartAndOnChangeAndRegisterLateSafely) {
    SkinManager& manager = Manager(1);
    Skin& a = MakeSkin("a", Color::red());
    Skin& b = MakeSkin("b", {0.f, 0.f, 1.f, 1.f});
    manager.SetSkin(0, &a);
    auto& applicator = Add<RecordingColor>("Applicator", [](RecordingColor& r) {
        r.skinItemName = "Body";
        r.alphaMode = AlphaMode::DontReplace;
    });
    Frames(1);
    // SetSkin ran before the applicator existed, so this one colour comes from its start and not
    // from a notification.
    ASSERT_EQ(applicator.seen.size(), 1u);
    // DontReplace keeps the target's own alpha.
    EXPECT_EQ(applicator.seen[0], (Color{1.f, 0.f, 0.f, 0.5f}));

    // One created during the notification is registered after the pass; it applies on start.
    RecordingColor* late = nullptr;
    Engine::ScopedConnection<int> spawn(SkinManager::onSkinChange, [&](int) {
        // The event can fire again while the connection lives; the null check keeps it to one late
        // applicator.
        if (late == nullptr) {
            late = &Add<RecordingColor>("Late", [](RecordingColor& r) { r.skinItemName = "Body"; });
        }
    });
    manager.SetSkin(0, &b);
    EXPECT_EQ(applicator.seen.size(), 2u);
    Frames(1);
    ASSERT_NE(late, nullptr);
    // One and not two: the late applicator took its colour at start and was not also reached by
    // the pass that was running when it was created.
    EXPECT_EQ(late->seen.size(), 1u);
    EXPECT_EQ(manager.applicatorCount(), 2u);
    // Destroying the object has to take its applicator off the manager's list, or the next change
    // would call into a dead component.
    world.DestroyImmediate(applicator.sceneObject());
    EXPECT_EQ(manager.applicatorCount(), 1u);
}

TEST_F(SkinTest, ChildUsersFollowTheirParentsChanges) {
    SkinManager& manager = Manager(1);
    Skin& a = MakeSkin("a", Color::red());
    auto& child = Add<SkinUserSimple>("Model");
    child.SetParentSkinUser(&manager);
    auto& applicator = Add<RecordingColor>("Applicator", [&](RecordingColor& r) {
        r.skinItemName = "Body";
        // The applicator listens to the child and not to the manager, so the colour below has to
        // travel from manager to child to applicator.
        r.skinUser = &child;
    });
    Frames(1);
    EXPECT_TRUE(applicator.seen.empty());  // nothing to apply yet
    manager.SetSkin(0, &a);
    ASSERT_EQ(applicator.seen.size(), 1u);
    EXPECT_EQ(applicator.seen[0], Color::red());
    // A null parent must also remove the child from the old parent's list, which childCount
    // confirms.
    child.SetParentSkinUser(nullptr);
    EXPECT_EQ(manager.childCount(), 0u);
}

TEST_F(SkinTest, GradientsAndSequencesPlaceEachConsumer) {
    SkinItem_ColorGradient gradient;
    gradient.colors = {Color::red(), Color::blue()};
    EXPECT_EQ(gradient.GetColor(0, 3), Color::red());
    // Position 1 of 3 gives f = 1 / (3 - 1) = 0.5, halfway between red and blue in each channel.
    // Positions 0 and 2 land exactly on the end colours.
    EXPECT_EQ(gradient.GetColor(1, 3), (Color{0.5f, 0.f, 0.5f, 1.f}));
    EXPECT_EQ(gradient.GetColor(2, 3), Color::blue());
    gradient.interpolateColor = false;
    EXPECT_EQ(gradient.GetColor(1, 3), Color::blue());  // f = 0.5 rounds up
    SkinItem_FloatGradient empty;
    empty.values.clear();
    // Without values the gradient falls back to 1 whatever the position, so an empty list neither
    // divides by zero nor reads out of range.
    EXPECT_EQ(empty.GetFloat(3, 5), 1.f);
    SkinItem_SpriteSequence noSprites;
    EXPECT_EQ(noSprites.GetSprite(0, 1), nullptr);

    struct Case {
        ESequenceMode mode;
        std::vector<int> expected;  // positions 0..7 of count 8, 5 entries, head 1, tail 1
    };
    // Head 1 pins entry 0 to position 0 and tail 1 pins entry 4 to position 7, which leaves
    // entries 1 to 3 for positions 1 to 6. Repeat wraps (1 2 3 1 2 3), Clamp stays on the last
    // middle entry (1 2 3 3 3 3), and PingPong turns round without showing the turning entry twice
    // (1 2 3 2 1 2).
    for (const Case& c : {Case{ESequenceMode::Repeat, {0, 1, 2, 3, 1, 2, 3, 4}},
                          Case{ESequenceMode::Clamp, {0, 1, 2, 3, 3, 3, 3, 4}},
                          Case{ESequenceMode::PingPong, {0, 1, 2, 3, 2, 1, 2, 4}}}) {
        std::vector<int> got;
        for (int p = 0; p < 8; ++p) {
            got.push_back(SequenceIndex(c.mode, 1, 1, p, 8, 5));
        }
        EXPECT_EQ(got, c.expected) << static_cast<int>(c.mode);
    }
    // With no entries there is no valid index, so callers must check for -1 before they use the
    // result.
    EXPECT_EQ(SequenceIndex(ESequenceMode::Repeat, 0, 0, 0, 1, 0), -1);
}

TEST_F(SkinTest, ALayerSelectsByClampedIndexAndIgnoresAnEmptyList) {
    SkinManager& manager = Manager(2);
    Skin& a = MakeSkin("a", Color::red());
    Skin& b = MakeSkin("b", Color::blue());
    auto& layer = Add<SkinLayer>("Layer");
    layer.SetSelectedSkinIndex(4);  // empty: ignored
    EXPECT_EQ(layer.SelectedSkinIndex(), 0);
    layer.skins = {Engine::Ref<Skin>(&a), Engine::Ref<Skin>(&b)};
    // Index 9 is clamped to the last entry, 1, so b is the skin that reaches the manager.
    layer.SetSelectedSkinIndex(9);
    EXPECT_EQ(layer.SelectedSkinIndex(), 1);
    EXPECT_EQ(manager.GetSkin(1), &b);
}

TEST_F(SkinTest, TheRestorerStoresAndRestoresItsSlotByTheSkinsId) {
    Engine::Settings::SetString("CarSkin_SelectedSkin", "b");
    SkinManager& manager = Manager(1);
    Skin& a = MakeSkin("a", Color::red());
    Skin& b = MakeSkin("b", Color::blue());
    // Slot 0 starts with a while Settings says b, so finding b there later proves that the restore
    // took place.
    manager.SetSkin(0, &a);
    auto& list = Add<SkinList>("List", [&](SkinList& l) {
        l.skins = {Engine::Ref<Skin>(&a), Engine::Ref<Skin>(&b)};
    });
    auto& restorerObject = world.CreateObject("CarSkin");
    auto& restorer = restorerObject.AddComponent<SkinRestorer>();
    restorer.skinList = &list;
    auto& caller = restorerObject.AddComponent<SkinRestorer_Caller_Start>();
    // These fields are set after the components were added, which is in time because the restore
    // waits for the frame below.
    caller.skinRestorer = &restorer;
    EXPECT_EQ(restorer.SelectedSkin_KeySave(), "CarSkin_SelectedSkin");
    Frames(1);
    EXPECT_EQ(manager.GetSkin(0), &b);
    // The opposite direction: changing the slot writes the new skin's id to Settings without any
    // call to the restorer.
    manager.SetSkin(0, &a);
    EXPECT_EQ(Engine::Settings::GetString("CarSkin_SelectedSkin"), "a");
    // An id no listed skin has changes nothing.
    Engine::Settings::SetString("CarSkin_SelectedSkin", "gone");
    restorer.Restore();
    EXPECT_EQ(manager.GetSkin(0), &a);
}

TEST_F(SkinTest, SelectorsFollowTheLevelTheGameModeAndTheSpawnersList) {
    SkinManager& manager = Manager(2);
    Skin& a = MakeSkin("a", Color::red());
    Skin& b = MakeSkin("b", Color::blue());
    Skin& c = MakeSkin("c", Color::green());
    auto& layer = Add<SkinLayer>("Layer", [&](SkinLayer& l) {
        l.skins = {Engine::Ref<Skin>(&a), Engine::Ref<Skin>(&b), Engine::Ref<Skin>(&c)};
    });
    auto& byLevel = Add<GameFramework::SimpleGame::Skin::SelectSkinLayerIndexFromLevelIndex>(
        "ByLevel", [&](auto& s) {
            s.skinLayer = &layer;
            s.differentLoopCount = 2;
            s.shuffledIndexSeed = 3;
        });
    byLevel.InitializedIndexMapping();
    // The first pass walks the skins in order; later levels stay among them.
    for (int level = 0; level < 3; ++level) {
        byLevel.SetLevelIndex(level);
        EXPECT_EQ(layer.SelectedSkinIndex(), level);
    }
    // Levels 3 to 8 make two more passes over the three skins. The check is on the range and not
    // on a particular order.
    for (int level = 3; level < 9; ++level) {
        byLevel.SetLevelIndex(level);
        EXPECT_GE(layer.SelectedSkinIndex(), 0);
        EXPECT_LT(layer.SelectedSkinIndex(), 3);
    }

    auto& modes = Add<UniGameMode::GameModeManager>("Modes");
    auto& onMode = Add<UniGameMode::Skin::SelectSkinOnGameMode>("OnMode", [&](auto& s) {
        s.gameMode = "BattleRoyale";
        s.SetSkins({Engine::Ref<Skin>(&a), Engine::Ref<Skin>()});
    });
    // Gives slot 0 a known skin other than a, so that the mode change below has something to
    // replace.
    manager.SetSkin(0, &b);
    modes.SetGameMode("Other");
    EXPECT_EQ(manager.GetSkin(0), &b);
    modes.SetGameMode("BattleRoyale");
    EXPECT_EQ(manager.GetSkin(0), &a);
    EXPECT_TRUE(onMode.SkinSelected());

    auto& list = Add<SkinList>("List", [&](SkinList& l) {
        l.skins = {Engine::Ref<Skin>(&a), Engine::Ref<Skin>(&b), Engine::Ref<Skin>(&c)};
    });
    auto& spawner =
        Add<GameFramework::SimpleGame::Skin::SkinSelectorsSpawner>("Spawner", [&](auto& s) {
            s.skinList = &list;
            s.skinIndex = 1;
        });
    spawner.Spawn();
    ASSERT_EQ(spawner.SkinSelectors().size(), 3u);
    // The list gives one selector per skin, in list order, so entry 2 holds c. skinIndex picks the
    // slot it sits in, and slot 0 stays empty so that selecting leaves the manager's slot 0 alone.
    EXPECT_EQ(spawner.SkinSelectors()[2]->GetSkin(1), &c);
    EXPECT_EQ(spawner.SkinSelectors()[2]->GetSkin(0), nullptr);
}

// Two of the eight entries survive. The six errors are an id with a space and an exclamation mark,
// a repeated id, a paint channel of 2, a negative cost, a missing id and an entry that is not an
// object. A bad entry costs just itself, while a root that is an array or broken JSON gives no
// catalog at all.
TEST(SkinCatalog, MalformedEntriesAreLoggedAndLeftOut) {
    Engine::ScopedLogCapture capture;
    const auto catalog = Progression::ParseSkinCatalog(R"({
        "moneyName": "Coin", "clickValue": 10,
        "skins": [
            {"id": "first", "model": "Compact", "cost": 0},
            {"id": "bad id!", "model": "Compact"},
            {"id": "first", "model": "Van"},
            {"id": "paint", "model": "Van", "paint": [2, 0, 0]},
            {"id": "neg", "model": "Van", "cost": -1},
            {"model": "Van"},
            42,
            {"id": "second", "model": "Van", "cost": 5, "paint": [0.1, 0.2, 0.3]}
        ]})",
                                                       "test");
    ASSERT_TRUE(catalog.has_value());
    ASSERT_EQ(catalog->skins.size(), 2u);
    EXPECT_EQ(catalog->skins[1].id, "second");
    // The cost in the file counts clicks' worth of money: 5 times the clickValue of 10 is 50.
    EXPECT_EQ(catalog->Cost(catalog->skins[1]), 50);
    EXPECT_EQ(capture.sink().Lines(LogType::Error).size(), 6u);
    EXPECT_FALSE(Progression::ParseSkinCatalog("[1, 2]", "test").has_value());
    EXPECT_FALSE(Progression::ParseSkinCatalog("{not json", "test").has_value());
}

TEST(SkinCatalog, TheShippedListHasTwelveSkinsAndTheFirstIsFree) {
    // Unlocks are kept in Settings, which the whole process shares, so it is closed before and
    // after to keep other tests' unlocks apart from this one's.
    Engine::Settings::Close();
    const auto catalog = Progression::LoadSkinCatalog();
    ASSERT_TRUE(catalog.has_value());
    ASSERT_GE(catalog->skins.size(), 12u);
    // The first skin counts as owned with no unlock stored; the second needs its key set to 1, as
    // the lines below show.
    EXPECT_TRUE(Progression::IsSkinOwned(*catalog, catalog->skins[0]));
    EXPECT_FALSE(Progression::IsSkinOwned(*catalog, catalog->skins[1]));
    Engine::Settings::SetInt(Progression::UnlockedKey(catalog->skins[1].id), 1);
    EXPECT_TRUE(Progression::IsSkinOwned(*catalog, catalog->skins[1]));
    Engine::Settings::Close();
}

}  // namespace
