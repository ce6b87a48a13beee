/*
 * Swaps the character model shown under an object when the skin changes. The applicator takes the
 * model from the skin item and sets it as template; the instantiator then destroys the old copy,
 * makes a new one, links its skin user, moves its layer and announces it. References are tested
 * again between steps, because creating objects and changing skins can run other code that
 * destroys them.
 */
#include "progression/applicators/CharacterModels.h"

#include "core/Logger.h"
#include "engine/Layers.h"
#include "engine/SceneObject.h"
#include "engine/Templates.h"
#include "engine/Transform.h"
#include "engine/World.h"

namespace GameFramework::SimpleGame {

namespace {

// The object and its active descendants; an inactive branch keeps its layer, as it is not shown.
void MoveActiveToLayer(Engine::SceneObject& object, int layer) {
    object.SetLayer(layer);
    for (Engine::Transform* child : object.transform().children()) {
        if (child->sceneObject().activeSelf()) {
            MoveActiveToLayer(child->sceneObject(), layer);
        }
    }
}

}  // namespace

void CharacterModelInstantiator::SetCharacterModelTemplate(CharacterModel* value) {
    if (value == nullptr) {
        GameKit::Logger::LogError(this, "model null");
        return;
    }
    if (value == modelTemplate_.get()) {
        return;
    }
    // Stored first, as UpdateInstance reads the template from the field.
    modelTemplate_ = value;
    UpdateInstance();
}

void CharacterModelInstantiator::UpdateInstance() {
    // Taken before anything is destroyed or made, so that the last step can tell whether this
    // component still exists.
    const Engine::Ref<CharacterModelInstantiator> self(this);
    CharacterModel* instance = modelInstance_.get();
    // A copy of the present template is kept; only one made from another template goes.
    if (instance != nullptr && modelInstanceTemplate_.get() != modelTemplate_.get()) {
        world().DestroyImmediate(instance->sceneObject());
        instance = nullptr;
        modelInstance_.Reset();
        modelInstanceTemplate_.Reset();
    }
    const CharacterModel* model = modelTemplate_.get();
    if (instance == nullptr && model != nullptr) {
        const Engine::SceneObject& templateRoot = model->sceneObject();
        // The template is named by its root object, not passed by pointer, so that name has to
        // identify it.
        Engine::SceneObject* copy =
            world().templates().Instantiate(templateRoot.name(), {}, {}, &transform());
        if (copy == nullptr) {
            return;
        }
        const Engine::Transform& placement = templateRoot.transform();
        // The copy takes the template's own local placement, now relative to this object.
        copy->transform().SetLocalPosition(placement.localPosition());
        copy->transform().SetLocalRotation(placement.localRotation());
        copy->transform().SetLocalScale(placement.localScale());
        instance = copy->GetComponent<CharacterModel>();
        if (instance == nullptr) {
            GameKit::Logger::LogError(
                this, "template " + templateRoot.name() + " has no CharacterModel on its root");
            // Without a CharacterModel the copy could not be tracked or replaced later, so it is
            // removed at once.
            world().DestroyImmediate(*copy);
            return;
        }
        modelInstance_ = instance;
        modelInstanceTemplate_ = modelTemplate_;
    }
    if (instance != nullptr && self) {
        SetUpInstance(*instance);
    }
}

void CharacterModelInstantiator::SetUpInstance(CharacterModel& instance) {
    // Changing the parent skin user may destroy the model, hence the checks before the layer move
    // and the event.
    const Engine::Ref<CharacterModel> alive(&instance);
    if (UniSkin::SkinUserSimple* modelUser = instance.modelSkinUser.get()) {
        modelUser->SetParentSkinUserIfChanged(skinUser.get());
    }
    if (overrideLayer && alive) {
        const int layer = Engine::Layers::NameToLayer(layerName);
        // An unknown layer is logged, but the model stays and is still announced.
        if (layer < 0) {
            GameKit::Logger::LogError(this, "no layer named " + layerName);
        } else {
            MoveActiveToLayer(instance.sceneObject(), layer);
        }
    }
    if (alive) {
        afterCharacterModelSetup.Invoke(&instance);
    }
}

void SkinItemApplicator_CharacterModel::OnSkinChange() {
    auto* item = GetSkinItem<SkinItem_CharacterModels>(skinItemName);
    CharacterModelInstantiator* instantiator = modelInstantiator.get();
    if (item == nullptr || instantiator == nullptr) {
        return;
    }
    if (CharacterModel* model = item->GetModel()) {
        instantiator->SetCharacterModelTemplate(model);
    }
}

}  // namespace GameFramework::SimpleGame
