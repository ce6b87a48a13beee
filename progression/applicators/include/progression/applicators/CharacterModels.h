#pragma once

#include <string>

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Object.h"
#include "progression/skins/SkinItemApplicator.h"
#include "progression/skins/SkinItems.h"
#include "progression/skins/SkinUser.h"

namespace GameFramework::SimpleGame {

// Marks the root of a character model template; applicators inside the model look their items
// up in the model's own skin user.
class CharacterModel : public Engine::Component {
public:
    Engine::Ref<UniSkin::SkinUserSimple> modelSkinUser;
};

// A skin's character model: the template (its prototype's CharacterModel) to show.
class SkinItem_CharacterModels
    : public UniSkin::SkinItemKind<SkinItem_CharacterModels, UniSkin::SkinItemBase> {
public:
    Engine::Ref<CharacterModel> model;
    CharacterModel* GetModel() const { return model.get(); }
};

// Shows one character model under its object: a copy of the template set, swapped (old copy
// destroyed at once, then the new one made) when another template is set. The copy's skin user
// hangs under `skinUser`, and with `overrideLayer` the copy is moved to the layer named
// `layerName` (a preview camera's, say).
class CharacterModelInstantiator : public Engine::Component {
public:
    Engine::Event<CharacterModel*> afterCharacterModelSetup;
    Engine::Ref<UniSkin::SkinUserBase> skinUser;
    bool overrideLayer = false;
    std::string layerName;

    CharacterModel* CharacterModelTemplate() const { return modelTemplate_.get(); }
    // The same template again does nothing; null is refused with "model null".
    void SetCharacterModelTemplate(CharacterModel* value);
    CharacterModel* modelInstance() const { return modelInstance_.get(); }

private:
    void UpdateInstance();
    void SetUpInstance(CharacterModel& instance);

    Engine::Ref<CharacterModel> modelTemplate_;
    Engine::Ref<CharacterModel> modelInstanceTemplate_;
    Engine::Ref<CharacterModel> modelInstance_;
};

// Turns a skin's character model into the instantiator's template; a skin without the item
// leaves the model as it is.
class SkinItemApplicator_CharacterModel : public UniSkin::SkinItemApplicatorBase {
public:
    Engine::Ref<CharacterModelInstantiator> modelInstantiator;

    void OnSkinChange() override;
};

}  // namespace GameFramework::SimpleGame
