#pragma once

#include <string>

#include "engine/Component.h"
#include "engine/Geometry.h"
#include "engine/Object.h"
#include "ui/EventHandlers.h"

namespace Engine {
class Animator;
namespace UI {
class Image;
class Text;
}  // namespace UI
}  // namespace Engine
namespace UniActivation {
class Activator;
}
namespace UniSkin {
class SkinSelector;
}

class LockActivator;
namespace GameFramework::SimpleGame::Skin {
class SkinSelectorsSpawner;
}

// Covers a skin that is not owned yet and shows what is left to pay. Every tap spends one click of
// the skin's currency (what the purse holds when that is less); at zero the block breaks, the skin
// becomes owned and is selected. The amount paid is kept per skin, so a half-paid block shows the
// rest after a restart.
class LockedBlock : public Engine::Component {
public:
    static constexpr const char* ballSpent_keySave = "LockedBlock_BallSpent";

    int displayValueStepColorDivider = 1;
    Engine::Ref<Engine::UI::Text> valueTextComponent;
    Engine::Ref<Engine::UI::Image> colorImage;
    Engine::Ref<LockActivator> lockActivator;
    Engine::Ref<UniSkin::SkinSelector> skinSelector;
    std::string defaultUnlockMoneyName = "Coin";

    int Value() const { return value_; }
    void SetValue(int value);
    // "SkinCost" taps x the currency's click value.
    int SkinCost() const;
    int RemainingCost() const;
    std::string UnlockMoneyName() const;
    std::string SkinId() const;
    int Spent() const;

    void Initialize();
    // The value and the colour shown again.
    void Refresh();
    void Hit(const Engine::Vector3& position);
    void KillBlock();

    void OnEnable() override;

private:
    void OnValueChange();

    int value_ = 0;
};

// On the selector's object: names its block.
class LockedBlock_Reference : public Engine::Component {
public:
    Engine::Ref<LockedBlock> lockedBlock;
};

// Shows the entry locked (index 0) or unlocked (index 1) and keeps ownership in the settings.
class LockActivator : public Engine::Component {
public:
    static constexpr const char* unlocked_keySave = "LockActivator_Unlocked";

    Engine::Ref<LockedBlock> lockedBlock;
    Engine::Ref<UniActivation::Activator> activator;
    Engine::Ref<UniSkin::SkinSelector> skinSelector;

    bool Unlocked() const;
    void SetUnlocked(bool value) const;
    void Unlock();

    void OnEnable() override;
};

// The block's button: pressing plays the press, a click pays one tap at the pointer.
class LockedButton : public Engine::Component,
                     public Engine::UI::IPointerDownHandler,
                     public Engine::UI::IPointerClickHandler {
public:
    Engine::Ref<Engine::Animator> animator;
    Engine::Ref<LockedBlock> lockedBlock;

    void OnCreate() override;
    void OnPointerDown(Engine::UI::PointerEventData& data) override;
    void OnPointerClick(Engine::UI::PointerEventData& data) override;
};

// Lights its activator (index 1) on the first late frame after it is enabled when some locked skin
// of the spawner's selectors is fully affordable, else index 0.
class ActivateCharacterSkinAvailableNotification : public Engine::Component {
public:
    Engine::Ref<UniActivation::Activator> activator;
    Engine::Ref<GameFramework::SimpleGame::Skin::SkinSelectorsSpawner> skinSelectorsSpawner;
    bool firstUpdateAfterEnable = false;

    bool SomeSkinAvailable() const;
    void OnEnable() override;
    void OnLateFrame() override;
};
