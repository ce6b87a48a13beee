/*
 * Looks up skin items by name and type, using a dictionary built from the components on the skin's
 * own scene object. The first FindItem call fills it, and ClearDictionary makes the next lookup
 * build it again. What this skin lacks is asked of its parent skin.
 */
#include "progression/skins/Skin.h"

#include "core/Logger.h"
#include "engine/SceneObject.h"
#include "progression/skins/SkinItems.h"

namespace UniSkin {

void Skin::ClearDictionary() {
    filled_ = false;
    skinItems_.clear();
}

void Skin::FillDictionary() {
    skinItems_.clear();
    filled_ = true;
    for (SkinItemBase* item : sceneObject().GetComponents<SkinItemBase>()) {
        // One item is stored once for each type in its chain, so a lookup by a listed base type
        // finds it too. Names and aliases must be unique per type, not across types.
        for (const std::type_index& type : item->TypeChain()) {
            const auto add = [&](const std::string& name) {
                if (!skinItems_.emplace(std::make_pair(name, type), Engine::Ref(item)).second) {
                    GameKit::Logger::LogError(this, "duplicate skin item: " + name);
                    return false;
                }
                return true;
            };
            // A duplicate ends the fill: the keys before it stay.
            if (!add(item->skinItemName)) {
                return;
            }
            for (const std::string& alias : item->skinItemAliases) {
                if (!add(alias)) {
                    return;
                }
            }
        }
    }
}

SkinItemBase* Skin::FindItem(const std::string& name, std::type_index type) {
    if (!filled_) {
        FillDictionary();
    }
    if (auto it = skinItems_.find({name, type}); it != skinItems_.end()) {
        // An entry whose item has since been destroyed counts as missing, and the search goes on
        // to the parent.
        if (SkinItemBase* item = it->second.get()) {
            return item;
        }
    }
    Skin* parent = parentSkin.get();
    // A skin that is its own parent is treated as having none; otherwise a missing name would
    // recurse without end.
    return parent != nullptr && parent != this ? parent->FindItem(name, type) : nullptr;
}

}  // namespace UniSkin
