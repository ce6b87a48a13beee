#pragma once

#include <vector>

#include "engine/Component.h"
#include "engine/Object.h"
#include "progression/skins/Skin.h"

namespace UniSkin {

class SkinUserBase;

// Picks one skin of a list by index for one slot of a skin user (the SkinManager by default).
class SkinLayer : public Engine::Component {
public:
    Engine::Ref<SkinUserBase> skinUserOverride;
    int layerIndex = 1;
    std::vector<Engine::Ref<Skin>> skins;
    bool autoFillSkin = true;
    bool renameSkin = true;

    int SelectedSkinIndex() const { return selectedSkinIndex_; }
    // Clamped; a different index selects.
    void SetSelectedSkinIndex(int index);
    Skin* SelectedSkin() const;
    int SkinCount() const { return static_cast<int>(skins.size()); }
    SkinUserBase* SkinUser() const;
    void SelectSkin();
    // Clamped to the list; -1 for an empty list.
    int ConstrainedIndex(int index) const;
    // Configuration: takes every Skin under its object, renamed "LAYER (00)", "LAYER (01)"...
    void AutoFill();
    void OnSelectSkinIndexChange() { SelectSkin(); }

private:
    int selectedSkinIndex_ = 0;
};

}  // namespace UniSkin
