/*
 * Checks that a skin's sprite and tint reach a SpriteRenderer when the skin is put into slot 0.
 * The fixture builds the manager and one object with the renderer and both applicators, and each
 * test then only swaps skins and reads the renderer. The checks follow SetSkin directly, so the
 * change has to arrive without another frame.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/Log.h"
#include "engine/SceneObject.h"
#include "engine/Settings.h"
#include "engine/World.h"
#include "progression/applicators/SkinApplicators.h"
#include "progression/skins/Skin.h"
#include "progression/skins/SkinItems.h"
#include "progression/skins/SkinManager.h"
#include "render/Material.h"
#include "render/SpriteRenderer.h"
#include "render/Texture2D.h"
#include "testing/WorldFixture.h"

namespace {

using Engine::Color;
using namespace UniSkin;

class SpriteApplicatorTest : public Testing::WorldTest {
protected:
    SpriteApplicatorTest() {
        Engine::Settings::Close();
        auto& managerObject = world.CreateObject("SkinManager");
        managerObject.SetActive(false);
        manager = &managerObject.AddComponent<SkinManager>();
        // One empty slot, which the tests fill through SetSkin(0, ...).
        manager->SetSkins(std::vector<Engine::Ref<Skin>>(1));
        managerObject.SetActive(true);
        // The applicators sit on the sprite's own object and find it there.
        auto& object = world.CreateObject("Badge");
        // Inactive until both applicators have their item names, which decide what they take from
        // the skin.
        object.SetActive(false);
        sprite = &object.AddComponent<Engine::SpriteRenderer>();
        object.AddComponent<SkinItemApplicator_SpriteRendererSprite>().skinItemName = "Badge";
        object.AddComponent<SkinItemApplicator_SpriteRendererColor>().skinItemName = "Tint";
        object.SetActive(true);
        Frames(1);
    }
    // The badge is a plain Object pointer, so a test can also pass null or an asset of the wrong
    // type.
    Skin& SkinWith(Engine::Object* badge, Color tint) {
        auto& object = world.CreateObject("Skin");
        auto& skin = object.AddComponent<Skin>();
        auto& spriteItem = object.AddComponent<SkinItem_Sprite>();
        spriteItem.skinItemName = "Badge";
        spriteItem.sprite = badge;
        auto& colour = object.AddComponent<SkinItem_Color>();
        colour.skinItemName = "Tint";
        colour.color = tint;
        return skin;
    }

    SkinManager* manager = nullptr;
    Engine::SpriteRenderer* sprite = nullptr;
};

TEST_F(SpriteApplicatorTest, TheSkinSetsTheSpriteRenderersTextureAndColour) {
    auto& gold = world.CreateAsset<Engine::Texture2D>(8, 8);
    manager->SetSkin(0, &SkinWith(&gold, {1.f, 0.8f, 0.f, 1.f}));
    EXPECT_EQ(sprite->sprite(), &gold);
    EXPECT_EQ(sprite->color(), (Color{1.f, 0.8f, 0.f, 1.f}));

    manager->SetSkin(0, &SkinWith(nullptr, Color::white()));  // an empty sprite hides it
    EXPECT_EQ(sprite->sprite(), nullptr);
    EXPECT_EQ(sprite->color(), Color::white());
}

// A null sprite clears the renderer, but an object of the wrong type must leave the gold texture
// in place and log an error.
TEST_F(SpriteApplicatorTest, ASpriteThatIsNoTextureIsRefusedAndTheOldOneStays) {
    auto& gold = world.CreateAsset<Engine::Texture2D>(8, 8);
    manager->SetSkin(0, &SkinWith(&gold, Color::white()));
    auto& notATexture = world.CreateAsset<Engine::Material>("Standard");
    // The error text quotes the object's name, so it is set to a known one here.
    notATexture.SetName("Paint");
    manager->SetSkin(0, &SkinWith(&notATexture, Color::white()));
    EXPECT_EQ(sprite->sprite(), &gold);
    EXPECT_TRUE(log().ContainsSubstring(Engine::LogType::Error, "sprite Paint is not a texture"));
}

}  // namespace
