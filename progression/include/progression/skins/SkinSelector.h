#pragma once

#include "progression/skins/SkinUser.h"

namespace UniSkin {

// A candidate choice (one entry per slot; an empty slot shows the player's current skin there).
// Selecting copies its skins into the SkinManager; it also previews its own menu entry.
class SkinSelector : public SkinUserBase {
public:
    // True when every non-empty slot matches the manager's.
    bool SkinSelected() const;
    void SelectSkin();

    SkinItemBase* FindSkinItem(const std::string& name, std::type_index type) override;
    bool TryGetSkinItem(const std::string& name, std::type_index type, Skin* skin, int skinIndex,
                        SkinItemBase*& item) override;
};

}  // namespace UniSkin
