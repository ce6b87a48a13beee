/*
 * Remembers which skin sits in one slot of the SkinManager and puts it back later. The skin's id,
 * read from a string item on the skin, is what gets stored, under a key made from the object's
 * name. SkinRestorer_Caller_Start drives it: Restore runs on the first frame, and Save runs when
 * the watched slot changes.
 */
#include "progression/skins/SkinRestorer.h"

#include "core/Logger.h"
#include "engine/SceneObject.h"
#include "engine/Settings.h"
#include "progression/skins/SkinItems.h"
#include "progression/skins/SkinList.h"
#include "progression/skins/SkinManager.h"

namespace UniSkin {

std::string SkinRestorer::SelectedSkin_KeySave() const {
    // Renaming the scene object changes the key, so a choice saved under the old name is no longer
    // found.
    return sceneObject().name() + kKeySuffix;
}

std::string SkinRestorer::SkinID() const {
    return Engine::Settings::GetString(SelectedSkin_KeySave(), "");
}

void SkinRestorer::SetSkinID(const std::string& id) const {
    Engine::Settings::SetString(SelectedSkin_KeySave(), id);
}

std::string SkinRestorer::GetSkinID(Skin* skin) const {
    auto* item =
        skin != nullptr ? skin->GetSkinItem<SkinItem_StringBase>(skinIDFieldName) : nullptr;
    if (item == nullptr) {
        GameKit::Logger::LogError(this, "GetSkinID: no " + skinIDFieldName + " item");
        return {};
    }
    return item->GetString(0, 1);
}

void SkinRestorer::Save() {
    SkinManager* manager = SkinManager::Instance();
    // The slot is checked first because GetSkin throws for an index out of range.
    if (manager == nullptr || skinIndex < 0 || skinIndex >= manager->SkinLayerCount()) {
        return;
    }
    Skin* skin = manager->GetSkin(skinIndex);
    // An empty slot or a skin without an id has nothing worth storing over the last choice.
    if (skin == nullptr) {
        return;
    }
    const std::string id = GetSkinID(skin);
    if (!id.empty()) {
        SetSkinID(id);
    }
}

void SkinRestorer::Restore() {
    SkinManager* manager = SkinManager::Instance();
    const SkinList* list = skinList.get();
    if (manager == nullptr || list == nullptr || skinIndex < 0 ||
        skinIndex >= manager->SkinLayerCount()) {
        return;
    }
    const std::string stored = SkinID();
    for (const auto& ref : list->skins) {
        Skin* skin = ref.get();
        // Ids are compared rather than positions, so the list may be reordered between runs. The
        // first match wins, and without a match the slot keeps its present skin.
        if (skin != nullptr && GetSkinID(skin) == stored) {
            manager->SetSkin(skinIndex, skin);
            return;
        }
    }
}

void SkinRestorer_Caller_Start::OnCreate() {
    // The handler holds a Ref instead of a raw pointer, so it can tell when the component has
    // gone. It also ignores changes in other slots.
    const Engine::Ref<SkinRestorer_Caller_Start> self(this);
    token_ = SkinManager::onSkinChange.Add([self](int slot) {
        SkinRestorer_Caller_Start* caller = self.get();
        if (caller != nullptr && slot == caller->skinIndex) {
            if (SkinRestorer* restorer = caller->skinRestorer.get()) {
                restorer->Save();
            }
        }
    });
}

void SkinRestorer_Caller_Start::OnFirstFrame() {
    if (SkinRestorer* restorer = skinRestorer.get()) {
        // The subscription from OnCreate is already active, so a restore that changes the watched
        // slot also triggers Save, which writes the id of the skin just set.
        restorer->Restore();
    }
}

void SkinRestorer_Caller_Start::OnDestroyed() {
    SkinManager::onSkinChange.Remove(token_);
    token_ = 0;
}

}  // namespace UniSkin
