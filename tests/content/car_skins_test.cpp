/*
 * Checks how a car skin is chosen, stored and put into the scene. The first test works on the
 * catalog and the settings alone: a skin must be listed and unlocked before it can be selected,
 * and the listing reflects that. The second stores a choice first and then builds the skin objects
 * in a world, so it covers the way from the stored id to the skin worn. Both go through the global
 * settings, which the fixture closes before and after each test.
 */
#include <gtest/gtest.h>

#include <string>

#include "content/CarModel.h"
#include "content/CarSkins.h"
#include "engine/Settings.h"
#include "engine/World.h"
#include "progression/skins/SkinCatalog.h"
#include "progression/skins/SkinItems.h"
#include "progression/skins/SkinList.h"
#include "progression/skins/SkinManager.h"
#include "testing/WorldFixture.h"

namespace {

using Engine::LogType;

class CarSkinsTest : public Testing::WorldTest {
protected:
    CarSkinsTest() {
        // The first test counts on starting with no stored selection and no unlocked skins, so
        // settings left open by an earlier test are closed first.
        Engine::Settings::Close();
        catalog = *Progression::LoadSkinCatalog();
    }
    ~CarSkinsTest() override { Engine::Settings::Close(); }

    Progression::SkinCatalog catalog;
};

TEST_F(CarSkinsTest, OnlyAnOwnedListedSkinCanBeSelectedAndTheChoiceIsKept) {
    ASSERT_GE(catalog.skins.size(), 12u);
    const std::string first = catalog.skins[0].id;
    const std::string second = catalog.skins[1].id;
    // With nothing stored, the selection falls back to the first skin of the catalog.
    EXPECT_EQ(Content::SelectedCarSkin(catalog), first);

    // SelectCarSkin returns a message when it refuses and an empty optional when it succeeds, so
    // has_value() means failure.
    const auto locked = Content::SelectCarSkin(catalog, second);
    ASSERT_TRUE(locked.has_value());
    EXPECT_NE(locked->find("locked"), std::string::npos) << *locked;
    const auto unknown = Content::SelectCarSkin(catalog, "no-such-skin");
    ASSERT_TRUE(unknown.has_value());
    EXPECT_NE(unknown->find("no skin named no-such-skin"), std::string::npos) << *unknown;
    // Neither refusal may leave a trace: the stored id is still empty, although SelectedCarSkin()
    // reports the first skin.
    EXPECT_EQ(Progression::SelectedCarSkinId(), "");

    // Ownership is just an integer setting under the skin's key; once it is 1, the call refused
    // above succeeds.
    Engine::Settings::SetInt(Progression::UnlockedKey(second), 1);
    EXPECT_FALSE(Content::SelectCarSkin(catalog, second).has_value());
    EXPECT_EQ(Engine::Settings::GetString("CarSkin_SelectedSkin"), second);
    const std::string listing = Content::DescribeCarSkins(catalog);
    // The trailing space keeps a longer id that begins with the same text from matching.
    EXPECT_NE(listing.find(first + " "), std::string::npos);
    EXPECT_NE(listing.find("owned, selected"), std::string::npos);
    const Progression::SkinEntry& third = catalog.skins[2];
    EXPECT_NE(listing.find("locked, " + std::to_string(catalog.Cost(third)) + " " +
                           catalog.MoneyOf(third)),
              std::string::npos)
        << listing;
}

TEST_F(CarSkinsTest, TheSceneWearsTheStoredSkinAndLeavesOutSkinsWithoutAModel) {
    Content::RegisterCarModelTemplates(world);
    Progression::SkinCatalog withBad = catalog;
    // The bad entry goes in at index 1, ahead of the stored skin, which moves from index 3 to 4.
    // Only a choice looked up by id still finds the right skin once the entry is left out.
    withBad.skins.insert(withBad.skins.begin() + 1, {"hover-blue", "Hovercraft", {}, {}, 1, ""});
    Engine::Settings::SetString("CarSkin_SelectedSkin", catalog.skins[3].id);
    UniSkin::SkinManager* manager = Content::CreateCarSkins(world, withBad);
    ASSERT_NE(manager, nullptr);
    EXPECT_TRUE(log().ContainsSubstring(LogType::Error, "names no car model: Hovercraft"));
    const auto* id = manager->GetSkinItem<UniSkin::SkinItem_StringBase>("NameID");
    ASSERT_NE(id, nullptr);
    EXPECT_EQ(id->GetString(0, 1), catalog.skins[3].id);
    const auto* list = world.FindObjectOfType<UniSkin::SkinList>();
    ASSERT_NE(list, nullptr);
    // withBad has one entry more than catalog, so equal sizes mean that exactly one was dropped.
    EXPECT_EQ(list->skins.size(), catalog.skins.size());
}

}  // namespace
