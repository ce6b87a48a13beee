/*
 * Offers a set of skins that can be copied into the global SkinManager, and reports whether they
 * are in use there. Its own slots act as a preview: items are looked up in them first, and empty
 * slots borrow the manager's skin.
 */
#include "progression/skins/SkinSelector.h"

#include "progression/skins/SkinManager.h"

namespace UniSkin {

bool SkinSelector::SkinSelected() const {
    const SkinManager* manager = SkinManager::Instance();
    // With no slots or no manager there is nothing that could differ, so the answer is true.
    if (SkinLayerCount() == 0 || manager == nullptr) {
        return true;
    }
    for (int i = 0; i < SkinLayerCount() && i < manager->SkinLayerCount(); ++i) {
        Skin* mine = GetSkin(i);
        // An empty slot expresses no wish and matches whatever the manager holds. Slots beyond the
        // manager's range are not compared.
        if (mine != nullptr && mine != manager->GetSkin(i)) {
            return false;
        }
    }
    return true;
}

void SkinSelector::SelectSkin() {
    if (SkinManager* manager = SkinManager::Instance()) {
        // Copies filled slots only; each one that differs sets off its own change notice in the
        // manager.
        CopySkinsTo(*manager);
    }
}

bool SkinSelector::TryGetSkinItem(const std::string& name, std::type_index type, Skin* skin,
                                  int skinIndex, SkinItemBase*& item) {
    if (skin == nullptr) {
        const SkinManager* manager = SkinManager::Instance();
        // The bound is tested first because GetSkin throws outside the manager's range.
        if (manager != nullptr && skinIndex < manager->SkinLayerCount()) {
            skin = manager->GetSkin(skinIndex);
        }
    }
    return SkinUserBase::TryGetSkinItem(name, type, skin, skinIndex, item);
}

SkinItemBase* SkinSelector::FindSkinItem(const std::string& name, std::type_index type) {
    if (SkinItemBase* item = SkinUserBase::FindSkinItem(name, type)) {
        return item;
    }
    const SkinManager* manager = SkinManager::Instance();
    SkinUserBase* parent = manager != nullptr ? manager->ParentSkinUser() : nullptr;
    // Last resort after this selector's own layers and parents: the user above the manager.
    return parent != nullptr ? parent->FindSkinItem(name, type) : nullptr;
}

}  // namespace UniSkin
