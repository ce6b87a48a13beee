/*
 * Runs the skin shop in a small world: taps on a locked block pay for a skin, and the items of the
 * player's skin are applied to images, materials, texts and transforms. The fixture makes the
 * money, shop, colour and skin managers first, because the entries and applicators built later
 * work against them. Entries and applicators are filled in while inactive and then activated, so
 * their components start with names and pointers in place. Settings are reached without an object
 * and outlast a test's world, so they are closed on both sides of each fixture test. The
 * applicator tests skip the taps and put a skin straight into slot 0.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/SceneObject.h"
#include "engine/Settings.h"
#include "engine/World.h"
#include "presentation/activation/Activator.h"
#include "progression/MoneyManager.h"
#include "progression/applicators/MaterialApplicators.h"
#include "progression/applicators/SkinApplicators.h"
#include "progression/shop/BlockColorManager.h"
#include "progression/shop/LockedBlock.h"
#include "progression/shop/SkinShopManager.h"
#include "progression/skins/Skin.h"
#include "progression/skins/SkinItems.h"
#include "progression/skins/SkinManager.h"
#include "progression/skins/SkinSelectionComponents.h"
#include "progression/skins/SkinSelector.h"
#include "render/Material.h"
#include "render/MeshFilter.h"
#include "render/Renderer.h"
#include "testing/WorldFixture.h"
#include "ui/Image.h"
#include "ui/Text.h"

namespace {

using Engine::Color;
using UniMoney::MoneyManager;
using namespace UniSkin;

class ShopTest : public Testing::WorldTest {
protected:
    ShopTest() {
        Engine::Settings::Close();
        auto& money = world.CreateObject("Money");
        money.AddComponent<MoneyManager>();
        auto& shopObject = world.CreateObject("Shop");
        // Kept inactive until the price list is set, so the component does not become active with
        // an empty list.
        shopObject.SetActive(false);
        // The number is the price of one tap in that currency: a skin that costs 5 taps in Coin
        // comes to 5 * 10 = 50 coins.
        shopObject.AddComponent<SkinShopManager>().unlockClickInfosList = {{"Coin", 10, "", ""},
                                                                           {"Gem", 1, "", ""}};
        shopObject.SetActive(true);
        world.CreateObject("Colours").AddComponent<BlockColorManager>();
        auto& managerObject = world.CreateObject("SkinManager");
        managerObject.SetActive(false);
        manager = &managerObject.AddComponent<SkinManager>();
        // One slot that holds no skin. Tests read and fill it as slot 0, so a skin found there
        // later was put there by the code under test.
        manager->SetSkins({Engine::Ref<Skin>()});
        managerObject.SetActive(true);
    }
    ~ShopTest() override { Engine::Settings::Close(); }

    // A menu entry: a selector of a skin with id, cost (taps) and currency, its block and lock.
    struct Entry {
        Skin* skin;
        SkinSelector* selector;
        LockedBlock* block;
        LockActivator* lock;
        Engine::UI::Text* text;
        Engine::UI::Image* image;
    };
    // The three items are found by their skinItemName, so these strings must match what the shop
    // code looks up. The cost is given in taps, not in money. A second call with the same id makes
    // new components that share the stored progress of the first, because the settings keys end in
    // the id; this is how a restart is played out.
    Entry MakeEntry(const std::string& id, int taps, const std::string& money = "Coin") {
        auto& skinObject = world.CreateObject("Skin " + id);
        auto& skin = skinObject.AddComponent<Skin>();
        auto& name = skinObject.AddComponent<SkinItem_String>();
        name.skinItemName = "NameID";
        name.value = id;
        auto& cost = skinObject.AddComponent<SkinItem_Int>();
        cost.skinItemName = "SkinCost";
        cost.value = taps;
        auto& currency = skinObject.AddComponent<SkinItem_String>();
        currency.skinItemName = "UnlockMoneyName";
        currency.value = money;
        auto& entry = world.CreateObject("Entry " + id);
        // The block, lock and selector point at one another, so all must exist and be wired before
        // any of them becomes active.
        entry.SetActive(false);
        auto& selector = entry.AddComponent<SkinSelector>();
        selector.SetSkins({Engine::Ref<Skin>(&skin)});
        auto& text = entry.AddComponent<Engine::UI::Text>();
        auto& block = entry.AddComponent<LockedBlock>();
        block.skinSelector = &selector;
        block.valueTextComponent = &text;
        auto& face =
            world.CreateObject("Face", &entry.transform()).AddComponent<Engine::UI::Image>();
        block.colorImage = &face;
        auto& lock = entry.AddComponent<LockActivator>();
        lock.lockedBlock = &block;
        lock.skinSelector = &selector;
        block.lockActivator = &lock;
        entry.SetActive(true);
        // These are plain pointers to components of objects in the world, so an entry must not be
        // used after the world is gone.
        return {&skin, &selector, &block, &lock, &text, &face};
    }

    SkinManager* manager = nullptr;
};

// Follows one price of 50 through a purse of 25: two full taps take 20, the third takes the last
// 5, and 25 stay unpaid. After the restart the purse holds 100 and the remaining 25 go in taps of
// 10, 10 and 5, which leaves 75.
TEST_F(ShopTest, TapsPayTheCostInClicksAcceptAPartialPaymentAndUnlockAtZero) {
    MoneyManager::Instance()->SetMoney("Coin", 25);
    Entry e = MakeEntry("van", 5);  // 5 taps of 10 coins
    EXPECT_EQ(e.block->SkinCost(), 50);
    EXPECT_EQ(e.block->Value(), 50);
    EXPECT_EQ(e.text->text(), "50");
    EXPECT_FALSE(e.lock->Unlocked());
    e.block->Hit({});
    e.block->Hit({});
    EXPECT_EQ(MoneyManager::GetMoney("Coin"), 5);
    e.block->Hit({});  // only 5 left: they are taken
    EXPECT_EQ(MoneyManager::GetMoney("Coin"), 0);
    EXPECT_EQ(e.block->Value(), 25);
    // The stored amount is what carries a part payment over to the next entry with this id. Paid
    // and unpaid are both 25 at this point.
    EXPECT_EQ(Engine::Settings::GetInt("LockedBlock_BallSpent_van"), 25);
    e.block->Hit({});  // an empty purse changes nothing and never goes below zero
    EXPECT_EQ(MoneyManager::GetMoney("Coin"), 0);
    EXPECT_EQ(e.block->Value(), 25);

    // A restart shows what is left to pay.
    Entry again = MakeEntry("van", 5);
    EXPECT_EQ(again.block->Value(), 25);
    MoneyManager::Instance()->SetMoney("Coin", 100);
    // Three taps are enough for 25 at 10 a tap. Stopping at the unlock keeps a further tap out of
    // the balance checked below.
    for (int i = 0; i < 3 && !again.lock->Unlocked(); ++i) {
        again.block->Hit({});
    }
    EXPECT_TRUE(again.lock->Unlocked());
    EXPECT_EQ(Engine::Settings::GetInt("LockActivator_Unlocked_van"), 1);
    EXPECT_EQ(MoneyManager::GetMoney("Coin"), 75);
    // The unlocked skin became the player's.
    EXPECT_EQ(manager->GetSkin(0), again.skin);
    EXPECT_TRUE(again.selector->SkinSelected());
}

// No tap is made on either entry: a cost of 0 must unlock during activation alone, while a cost of
// 3 taps must stay locked.
TEST_F(ShopTest, AFreeSkinIsOwnedOnceShownAndTheActivatorShowsTheLock) {
    auto& activatorObject = world.CreateObject("Look");
    activatorObject.SetActive(false);
    auto& activator = activatorObject.AddComponent<UniActivation::Activator>();
    activator.activationGroups.resize(2);
    // Starts on the other group, so that an index of 0 at the end can only come from the lock.
    activator.SetInitialIndex(1);
    activatorObject.SetActive(true);
    Entry free = MakeEntry("compact", 0);
    EXPECT_TRUE(free.lock->Unlocked());
    Entry locked = MakeEntry("truck", 3);
    locked.lock->activator = &activator;
    // The entry was already active when it got its activator. Switching it off and on makes the
    // lock go through activation again, this time with an activator to set.
    locked.lock->sceneObject().SetActive(false);
    locked.lock->sceneObject().SetActive(true);
    EXPECT_FALSE(locked.lock->Unlocked());
    EXPECT_EQ(activator.SelectedIndex(), 0);
}

// Pins both ends of the colour range, 1 tap and 80 taps, and then checks that a block asks for its
// colour by taps and not by money.
TEST_F(ShopTest, BlockColoursFollowTheTapsLeft) {
    const BlockColorManager* colours = BlockColorManager::Instance();
    ASSERT_NE(colours, nullptr);
    // Red at saturation and brightness 210/255.
    const Hsv first = RgbToHsv(colours->GetBlockColor(1, false));
    EXPECT_NEAR(first.h, 0.f, 1e-4f);
    EXPECT_NEAR(first.s, 210.f / 255.f, 1e-4f);
    EXPECT_NEAR(first.v, 210.f / 255.f, 1e-4f);
    // Between 1 and 80 taps the hue moves from 0 to 0.5, while the saturation stays at 210/255,
    // about 0.82.
    const Hsv last = RgbToHsv(colours->GetBlockColor(80, false));
    EXPECT_NEAR(last.h, 0.5f, 1e-4f);
    EXPECT_NEAR(last.s, 210.f / 255.f, 1e-4f);

    // A shown block takes the colour of its taps left (8 of 10 coins), not of its 80 coins, from
    // the first frame it shows.
    Entry truck = MakeEntry("truck", 8);
    // Read without running a frame first, so the colour has to be set while the entry is being
    // activated. Had the block passed its 80 coins, it would show the hue of 0.5 found above.
    const Color shown = truck.image->color();
    const Color eight = colours->GetBlockColor(8, false);
    EXPECT_NEAR(shown.r, eight.r, 1e-4f);
    EXPECT_NEAR(shown.g, eight.g, 1e-4f);
    EXPECT_NEAR(shown.b, eight.b, 1e-4f);
}

// The van costs 5 * 10 = 50 coins, so 49 and 50 sit on either side of the limit. The free skin is
// in the list to show that a skin with nothing to pay does not light the notice, although any
// balance covers it.
TEST_F(ShopTest, TheNoticeLightsExactlyWhenALockedPaidSkinIsAffordable) {
    Entry van = MakeEntry("van", 5);
    Entry free = MakeEntry("compact", 0);
    // Ties each selector's object to its block. The notice itself is given only the spawner, whose
    // list holds selectors and not blocks.
    for (const Entry* e : {&van, &free}) {
        e->selector->sceneObject().AddComponent<LockedBlock_Reference>().lockedBlock = e->block;
    }
    auto& spawnerObject = world.CreateObject("Spawner");
    auto& spawner =
        spawnerObject.AddComponent<GameFramework::SimpleGame::Skin::SkinSelectorsSpawner>();
    // The list is filled by hand, so the test needs no spawning.
    spawner.skinSelectors = {Engine::Ref(van.selector), Engine::Ref(free.selector)};
    auto& noticeObject = world.CreateObject("Notice");
    noticeObject.SetActive(false);
    auto& activator = noticeObject.AddComponent<UniActivation::Activator>();
    activator.activationGroups.resize(2);
    auto& notice = noticeObject.AddComponent<ActivateCharacterSkinAvailableNotification>();
    notice.activator = &activator;
    notice.skinSelectorsSpawner = &spawner;
    MoneyManager::Instance()->SetMoney("Coin", 49);
    noticeObject.SetActive(true);
    Frames(1);
    EXPECT_EQ(activator.SelectedIndex(), 0);
    MoneyManager::Instance()->SetMoney("Coin", 50);
    // Turning the notice off and on makes it look at the balance afresh, so the test does not
    // depend on it reacting to a money change while active.
    noticeObject.SetActive(false);
    noticeObject.SetActive(true);
    Frames(1);
    EXPECT_EQ(activator.SelectedIndex(), 1);
}

// ---- applicators ----

class ApplicatorTest : public ShopTest {
protected:
    // False and 2 differ from an enabled component and a scale of 1, so an applicator that did
    // nothing would be noticed. The item names are the ones the tests pass to Applicator.
    Skin& ColourSkin(Color colour) {
        auto& object = world.CreateObject("ColourSkin");
        auto& skin = object.AddComponent<Skin>();
        auto& item = object.AddComponent<SkinItem_Color>();
        item.skinItemName = "Tint";
        item.color = colour;
        auto& flag = object.AddComponent<SkinItem_Bool>();
        flag.skinItemName = "Shown";
        flag.value = false;
        auto& scale = object.AddComponent<SkinItem_Float>();
        scale.skinItemName = "Size";
        scale.value = 2.f;
        return skin;
    }
    // Sets the item name and then the target before activation, so the applicator never becomes
    // active half configured.
    template <class A>
    A& Applicator(const std::string& item, const std::function<void(A&)>& configure = {}) {
        auto& object = world.CreateObject("Applicator");
        object.SetActive(false);
        A& a = object.AddComponent<A>();
        a.skinItemName = item;
        // Calling an empty std::function throws, and the scale applicator is made without a
        // configure step.
        if (configure) {
            configure(a);
        }
        object.SetActive(true);
        return a;
    }
};

// The skin is in its slot before the applicators exist, so they must pick it up when they start
// and not only when it changes.
TEST_F(ApplicatorTest, EachAppliesItsItemToItsTarget) {
    const Color tint{0.2f, 0.4f, 0.6f, 0.5f};
    manager->SetSkin(0, &ColourSkin(tint));
    auto& imageObject = world.CreateObject("Image");
    auto& image = imageObject.AddComponent<Engine::UI::Image>();
    // The alpha of 0.8 differs from the tint's 0.5, which shows whether DontReplace kept it: the
    // result must be the tint's red, green and blue with 0.8.
    image.SetColor({1.f, 1.f, 1.f, 0.8f});
    auto& keepAlpha =
        Applicator<SkinItemApplicator_ImageColor>("Tint", [&](SkinItemApplicator_ImageColor& a) {
            a.image = &image;
            a.alphaMode = AlphaMode::DontReplace;
        });
    auto& material = world.CreateAsset<Engine::Material>("Standard");
    Applicator<SkinItemApplicator_SharedMaterialColor>(
        "Tint", [&](SkinItemApplicator_SharedMaterialColor& a) { a.material = &material; });
    auto& text = world.CreateObject("Label").AddComponent<Engine::UI::Text>();
    Applicator<SkinItemApplicator_EnableComponent>(
        "Shown", [&](SkinItemApplicator_EnableComponent& a) { a.component = &text; });
    // Needs no target, since it scales the transform of its own object.
    auto& scale = Applicator<SkinItemApplicator_TransformUniformScale>("Size");
    // The scene's one block colour manager (a second would remove itself).
    BlockColorManager& blocks = *BlockColorManager::Instance();
    Applicator<GameFramework::SimpleGame::SkinItemApplicator_BlockBegin>(
        "Tint", [&](auto& a) { a.blockColorManager = &blocks; });
    Frames(1);
    (void)keepAlpha;
    EXPECT_EQ(image.color(), (Color{0.2f, 0.4f, 0.6f, 0.8f}));
    EXPECT_EQ(material.color(), tint);
    EXPECT_FALSE(text.enabled());
    EXPECT_EQ(scale.transform().localScale(), (Engine::Vector3{2.f, 2.f, 2.f}));
    EXPECT_EQ(blocks.begin, tint);

    // A skin change re-applies; a missing item leaves the target as it is.
    manager->SetSkin(0, &ColourSkin(Color::red()));
    // No frame is run after the skin change, so the applicators have to act within SetSkin.
    EXPECT_EQ(material.color(), Color::red());
    auto& bare = world.CreateObject("Bare").AddComponent<Skin>();
    manager->SetSkin(0, &bare);
    EXPECT_EQ(material.color(), Color::red());
}

// Goes through a full cycle: a different colour makes a copy, the shared colour drops it, and
// another different colour makes a copy again. The shared material must stay white throughout, as
// other renderers could be using it.
TEST_F(ApplicatorTest, AMaterialInstanceHoldsACopyOnlyWhileItsColourDiffers) {
    auto& shared = world.CreateAsset<Engine::Material>("Standard");
    shared.SetColor(Color::white());
    auto& object = world.CreateObject("Painted");
    object.SetActive(false);
    auto& renderer = object.AddComponent<Engine::MeshRenderer>();
    renderer.SetSharedMaterial(&shared);
    auto& instance = object.AddComponent<MaterialInstance>();
    object.SetActive(true);
    instance.SetColor(Color::red());
    ASSERT_NE(instance.instanciatedMaterial(), nullptr);
    EXPECT_NE(renderer.sharedMaterial(), &shared);
    EXPECT_EQ(renderer.sharedMaterial()->color(), Color::red());
    EXPECT_EQ(shared.color(), Color::white());
    // Taken before the next colour change, because the Ref is what can still tell afterwards
    // whether the copy lives.
    const Engine::Ref<Engine::Material> copy(instance.instanciatedMaterial());
    // White equals the shared material's colour, so the copy is no longer needed and the renderer
    // goes back to the shared one.
    instance.SetColor(Color::white());
    EXPECT_FALSE(copy.IsLive());
    EXPECT_EQ(renderer.sharedMaterial(), &shared);
    instance.SetColor(Color::blue());
    ASSERT_NE(instance.instanciatedMaterial(), nullptr);
    EXPECT_EQ(renderer.sharedMaterial()->color(), Color::blue());
}

// Builds the id from the format alone, so no world or skin is needed.
TEST(LocalisedStringApplicator, TheItemTakesThePlaceOfEveryXXX) {
    UniSkin::Localisation::SkinItemApplicator_LocalisedStringBase a;
    a.localisationItemIDFormat = "Skin_XXX_Name_XXX";
    EXPECT_EQ(a.LocalisationId("Van"), "Skin_Van_Name_Van");
    a.localisationItemIDFormat = "XXX";
    // The inserted text contains the placeholder itself. It must not be searched again, or the
    // replacement would find XXX in its own result without end.
    EXPECT_EQ(a.LocalisationId("XXXX"), "XXXX");
}

}  // namespace
