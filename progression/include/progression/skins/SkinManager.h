#pragma once

#include "engine/Event.h"
#include "progression/skins/SkinUser.h"

namespace UniSkin {

// The player's current choice: one skin per layer slot. Every change of a slot is announced with
// the slot's number after the applicators and child users re-applied. One per scene; a second
// one warns and removes its own scene object.
//
// Shop code selects through SkinSelector::SelectSkin() or SetSkin(slot, skin) and listens to
// onSkinChange; the selection of slots with a SkinRestorer is stored by it.
class SkinManager : public SkinUserBase {
public:
    static inline Engine::Event<int> onSkinChange;

    static SkinManager* Instance();

    void OnSkinChange(int skinIndex) override;
    void OnCreate() override;
    void OnDestroyed() override;

private:
    bool registered_ = false;
};

}  // namespace UniSkin
