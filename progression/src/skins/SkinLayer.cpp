/*
 * Holds a list of alternative skins for one slot and puts the selected one into a skin user.
 * Changing the index through SetSelectedSkinIndex leads to SelectSkin, which writes to the
 * override user or, without one, to the global SkinManager. AutoFill can gather the list from the
 * object's children.
 */
#include "progression/skins/SkinLayer.h"

#include <algorithm>
#include <string>

#include "engine/SceneObject.h"
#include "progression/skins/SkinManager.h"

namespace UniSkin {

int SkinLayer::ConstrainedIndex(int index) const {
    return std::clamp(index, 0, SkinCount() - 1 < 0 ? -1 : SkinCount() - 1);
}

void SkinLayer::SetSelectedSkinIndex(int index) {
    if (skins.empty()) {
        return;
    }
    const int clamped = ConstrainedIndex(index);
    // Compared after clamping: with 3 skins, asking for 7 while 2 is selected changes nothing and
    // sends nothing.
    if (clamped == selectedSkinIndex_) {
        return;
    }
    selectedSkinIndex_ = clamped;
    SelectSkin();
}

Skin* SkinLayer::SelectedSkin() const {
    if (skins.empty()) {
        return nullptr;
    }
    // Clamped again on reading, because the list may have become shorter since the index was
    // stored.
    return skins[static_cast<std::size_t>(ConstrainedIndex(selectedSkinIndex_))].get();
}

SkinUserBase* SkinLayer::SkinUser() const {
    if (SkinUserBase* user = skinUserOverride.get()) {
        return user;
    }
    return SkinManager::Instance();
}

void SkinLayer::SelectSkin() {
    SkinUserBase* user = SkinUser();
    if (user != nullptr && !skins.empty()) {
        // layerIndex must be a slot of that user, as SetSkin throws for one outside its range.
        user->SetSkin(layerIndex, SelectedSkin());
    }
}

void SkinLayer::AutoFill() {
    if (!autoFillSkin) {
        return;
    }
    skins.clear();
    for (Skin* skin : sceneObject().GetComponentsInChildren<Skin>(true)) {
        skins.emplace_back(skin);
    }
    if (!renameSkin) {
        return;
    }
    for (std::size_t i = 0; i < skins.size(); ++i) {
        std::string number = std::to_string(i);
        // Pads to two digits, so 3 becomes "03", while 12 and 100 stay as they are.
        if (number.size() < 2) {
            number.insert(0, 2 - number.size(), '0');
        }
        skins[i]->sceneObject().SetName(sceneObject().name() + " (" + number + ")");
    }
}

}  // namespace UniSkin
