/*
 * Checks that a character model copied from a template sits under its instantiator, follows the
 * skin worn and can take over a layer. The fixture registers two templates and gives the
 * instantiator the skin manager as its skin user. Tests then either hand the instantiator a
 * template directly or change the manager's skin and let an applicator pass the model on. Finished
 * setups are recorded in setUp, whose size tells a real replacement from a call that did nothing.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Layers.h"
#include "engine/SceneObject.h"
#include "engine/Settings.h"
#include "engine/Templates.h"
#include "engine/World.h"
#include "progression/applicators/CharacterModels.h"
#include "progression/skins/Skin.h"
#include "progression/skins/SkinItems.h"
#include "progression/skins/SkinManager.h"
#include "progression/skins/SkinUser.h"
#include "testing/WorldFixture.h"

namespace {

using Engine::LogType;
using namespace GameFramework::SimpleGame;
using namespace UniSkin;

// Two character templates, each a root with its model marker and skin user, a shown part and a
// hidden one; an instantiator with its own skin user under the skin manager.
class CharacterModelTest : public Testing::WorldTest {
protected:
    CharacterModelTest() {
        Engine::Settings::Close();
        for (const char* name : {"Knight", "Robot"}) {
            // The head is shown and the cape hidden so that the layer checks can tell visible
            // parts from hidden ones. The height of 0.5 shows whether a copy keeps the template's
            // local position.
            world.templates().Register(name, [](Engine::SceneObject& root) {
                root.transform().SetLocalPosition({0.f, 0.5f, 0.f});
                auto& model = root.AddComponent<CharacterModel>();
                model.modelSkinUser = &root.AddComponent<SkinUserSimple>();
                root.world().CreateObject("Head", &root.transform());
                auto& hidden = root.world().CreateObject("Cape", &root.transform());
                hidden.SetActive(false);
            });
        }
        auto& managerObject = world.CreateObject("SkinManager");
        managerObject.SetActive(false);
        manager = &managerObject.AddComponent<SkinManager>();
        // One empty slot: no skin is worn at first, yet slot 0 exists for SetSkin to fill.
        manager->SetSkins(std::vector<Engine::Ref<Skin>>(1));
        managerObject.SetActive(true);
        auto& holder = world.CreateObject("Preview");
        holder.transform().SetLocalPosition({3.f, 0.f, 0.f});
        instantiator = &holder.AddComponent<CharacterModelInstantiator>();
        instantiator->skinUser = manager;
        instantiator->afterCharacterModelSetup.Add(
            [this](CharacterModel* model) { setUp.push_back(model); });
    }

    // Gives the marker on the registered prototype itself, not on a copy. Asking for Knight twice
    // therefore counts as the same template.
    CharacterModel* Template(const std::string& name) {
        return world.templates().Prototype(name)->GetComponent<CharacterModel>();
    }
    // A null model gives a skin without the item, the case in which the applicator has nothing to
    // apply.
    Skin& SkinWith(const std::string& id, CharacterModel* model) {
        auto& object = world.CreateObject("Skin " + id);
        auto& skin = object.AddComponent<Skin>();
        if (model != nullptr) {
            auto& item = object.AddComponent<SkinItem_CharacterModels>();
            item.skinItemName = "Character";
            item.model = model;
        }
        return skin;
    }

    SkinManager* manager = nullptr;
    CharacterModelInstantiator* instantiator = nullptr;
    std::vector<CharacterModel*> setUp;
};

TEST_F(CharacterModelTest, ANewTemplateReplacesTheCopyAndSetsItUpUnderTheSkinUser) {
    instantiator->overrideLayer = true;
    instantiator->layerName = "UI";
    instantiator->SetCharacterModelTemplate(Template("Knight"));
    // Held as a Ref and not a raw pointer, so that it turns false when the model is destroyed,
    // which is checked after the switch to Robot.
    Engine::Ref<CharacterModel> knight = instantiator->modelInstance();
    ASSERT_TRUE(knight);
    EXPECT_EQ(knight->sceneObject().name(), "Knight");
    EXPECT_EQ(knight->transform().parent(), &instantiator->transform());
    EXPECT_FLOAT_EQ(knight->transform().localPosition().y, 0.5f);
    EXPECT_EQ(knight->modelSkinUser->ParentSkinUser(), manager);
    EXPECT_EQ(knight->sceneObject().layer(), Engine::Layers::kUI);
    const auto* head = knight->transform().Find("Head");
    const auto* cape = knight->transform().Find("Cape");
    ASSERT_TRUE(head != nullptr && cape != nullptr);
    EXPECT_EQ(head->sceneObject().layer(), Engine::Layers::kUI);
    EXPECT_EQ(cape->sceneObject().layer(), Engine::Layers::kDefault);  // hidden parts keep theirs
    ASSERT_EQ(setUp.size(), 1u);
    EXPECT_EQ(setUp[0], knight.get());

    instantiator->SetCharacterModelTemplate(Template("Knight"));  // the same: nothing happens
    EXPECT_EQ(instantiator->modelInstance(), knight.get());
    EXPECT_EQ(setUp.size(), 1u);

    instantiator->SetCharacterModelTemplate(Template("Robot"));
    EXPECT_FALSE(knight);  // destroyed at once, not at the frame's end
    ASSERT_NE(instantiator->modelInstance(), nullptr);
    EXPECT_EQ(instantiator->modelInstance()->sceneObject().name(), "Robot");
    EXPECT_EQ(setUp.size(), 2u);
    // A copy destroyed later than the switch would still be counted here and give 2.
    EXPECT_EQ(instantiator->transform().children().size(), 1u);

    // A null template is refused with an error and the present copy stays, so the instantiator is
    // not left empty.
    instantiator->SetCharacterModelTemplate(nullptr);
    EXPECT_TRUE(log().ContainsSubstring(LogType::Error, "model null"));
    EXPECT_EQ(instantiator->modelInstance()->sceneObject().name(), "Robot");
}

TEST_F(CharacterModelTest, WithoutTheLayerOverrideOrAnUnknownLayerTheCopyKeepsItsLayers) {
    instantiator->SetCharacterModelTemplate(Template("Knight"));
    ASSERT_NE(instantiator->modelInstance(), nullptr);
    EXPECT_EQ(instantiator->modelInstance()->sceneObject().layer(), Engine::Layers::kDefault);
    instantiator->overrideLayer = true;
    instantiator->layerName = "NoSuchLayer";
    // Robot and not Knight, because asking for the present template again does nothing and the
    // layer name would not be looked up. With an unknown name the copy is still made and set up;
    // only the layer change is left out.
    instantiator->SetCharacterModelTemplate(Template("Robot"));
    ASSERT_NE(instantiator->modelInstance(), nullptr);
    EXPECT_EQ(instantiator->modelInstance()->sceneObject().layer(), Engine::Layers::kDefault);
    EXPECT_TRUE(log().ContainsSubstring(LogType::Error, "no layer named NoSuchLayer"));
    EXPECT_EQ(setUp.size(), 2u);
}

TEST_F(CharacterModelTest, TheApplicatorFollowsTheSkinAndASkinWithoutTheItemChangesNothing) {
    auto& applicatorObject = world.CreateObject("Applicator");
    applicatorObject.SetActive(false);
    auto& applicator = applicatorObject.AddComponent<SkinItemApplicator_CharacterModel>();
    applicator.skinItemName = "Character";
    applicator.modelInstantiator = instantiator;
    applicatorObject.SetActive(true);
    // The slot is still empty here, so the applicator starts with no skin to read and no model is
    // made.
    Frames(1);
    EXPECT_EQ(instantiator->modelInstance(), nullptr);

    manager->SetSkin(0, &SkinWith("robot", Template("Robot")));
    ASSERT_NE(instantiator->modelInstance(), nullptr);
    EXPECT_EQ(instantiator->modelInstance()->sceneObject().name(), "Robot");

    // A skin without the item does not clear the model: Robot stays until a skin names another
    // one.
    manager->SetSkin(0, &SkinWith("plain", nullptr));
    ASSERT_NE(instantiator->modelInstance(), nullptr);
    EXPECT_EQ(instantiator->modelInstance()->sceneObject().name(), "Robot");

    manager->SetSkin(0, &SkinWith("knight", Template("Knight")));
    EXPECT_EQ(instantiator->modelInstance()->sceneObject().name(), "Knight");

    applicator.modelInstantiator = nullptr;  // not configured: the skin goes unapplied
    manager->SetSkin(0, &SkinWith("robot again", Template("Robot")));
    EXPECT_EQ(instantiator->modelInstance()->sceneObject().name(), "Knight");
}

}  // namespace
