/*
 * Sells a skin tap by tap: each paid click on a locked block moves money from the purse into a
 * saved total for that skin, and once the price is covered the skin is marked unlocked and
 * selected. LockActivator::OnEnable initialises its block, then picks the locked or the unlocked
 * view. LockedButton turns a pointer click into a Hit, which pays, saves, and then either redraws
 * or ends in KillBlock. The settings entries keyed by skin id are the state shared by the block,
 * the lock and the notification that some skin can be afforded.
 */
#include "progression/shop/LockedBlock.h"

#include <algorithm>
#include <string>

#include "anim/Animator.h"
#include "engine/SceneObject.h"
#include "engine/Settings.h"
#include "engine/World.h"
#include "presentation/activation/Activator.h"
#include "presentation/haptics/HapticFeedbackManager.h"
#include "progression/MoneyManager.h"
#include "progression/shop/BlockColorManager.h"
#include "progression/shop/SkinShopManager.h"
#include "progression/skins/SkinCatalog.h"
#include "progression/skins/SkinItems.h"
#include "progression/skins/SkinSelectionComponents.h"
#include "progression/skins/SkinSelector.h"
#include "render/Camera.h"
#include "ui/Image.h"
#include "ui/Text.h"

namespace {

using UniHapticFeedback::EHapticFeedbackType;
using UniHapticFeedback::HapticFeedbackManager;

// Null covers both a selector that is gone and a selector without such an item, so each caller
// supplies its own fallback.
template <class Item>
Item* ItemOf(const Engine::Ref<UniSkin::SkinSelector>& selector, const std::string& name) {
    UniSkin::SkinSelector* s = selector.get();
    return s != nullptr ? s->GetSkinItem<Item>(name) : nullptr;
}

}  // namespace

std::string LockedBlock::UnlockMoneyName() const {
    if (const auto* item = ItemOf<UniSkin::SkinItem_StringBase>(skinSelector, "UnlockMoneyName")) {
        return item->GetString(0, 1);
    }
    return defaultUnlockMoneyName;
}

std::string LockedBlock::SkinId() const {
    const auto* item = ItemOf<UniSkin::SkinItem_StringBase>(skinSelector, "NameID");
    return item != nullptr ? item->GetString(0, 1) : std::string();
}

// The price is configured as a number of taps and turned into money by the click value of the
// block's currency: 20 taps at 5 each cost 100. A missing item or shop makes it 0. The product is
// formed in long long and clamped to a billion either way, so the cast to int cannot overflow.
int LockedBlock::SkinCost() const {
    const auto* item = ItemOf<UniSkin::SkinItem_IntBase>(skinSelector, "SkinCost");
    const SkinShopManager* shop = SkinShopManager::Instance();
    const long long taps = item != nullptr ? item->GetInt(0, 1) : 0;
    const long long click = shop != nullptr ? shop->GetUnlockClickValue(UnlockMoneyName()) : 0;
    return static_cast<int>(std::clamp<long long>(taps * click, -1'000'000'000, 1'000'000'000));
}

int LockedBlock::Spent() const {
    return Engine::Settings::GetInt(Progression::BallSpentKey(SkinId()), 0);
}

// Worked out afresh from the settings at each call, whereas value_ is the copy that Hit counts
// down. It is zero or negative once the price is covered.
int LockedBlock::RemainingCost() const {
    return SkinCost() - Spent();
}

// Changes only the number on display. The saved total stays as it was, so the next Initialize
// replaces whatever was set here.
void LockedBlock::SetValue(int value) {
    if (value == value_) {
        return;
    }
    value_ = value;
    OnValueChange();
}

// A partly paid skin resumes where it stopped: a price of 100 with 35 already saved starts at 65.
void LockedBlock::Initialize() {
    // The divider first: the colour shown is that of the taps left, not of the raw amount.
    const SkinShopManager* shop = SkinShopManager::Instance();
    displayValueStepColorDivider =
        shop != nullptr ? shop->GetUnlockClickValue(UnlockMoneyName()) : 0;
    value_ = RemainingCost();
    OnValueChange();
}

void LockedBlock::Refresh() {
    OnValueChange();
}

void LockedBlock::OnEnable() {
    OnValueChange();
}

void LockedBlock::OnValueChange() {
    if (Engine::UI::Text* text = valueTextComponent.get()) {
        text->SetText(std::to_string(value_));
    }
    Engine::UI::Image* image = colorImage.get();
    const BlockColorManager* colours = BlockColorManager::Instance();
    if (image != nullptr && colours != nullptr) {
        // Whole taps left, rounded towards zero: 65 at 5 a tap picks the colour for 13, and 4
        // picks the colour for 0. The test avoids a division by zero when the currency has no
        // click value.
        const int taps =
            displayValueStepColorDivider != 0 ? value_ / displayValueStepColorDivider : 0;
        image->SetColor(colours->GetBlockColor(taps, false));
    }
}

// Charges one tap, capped at what is left: with a click value of 10 and 7 remaining, 7 is asked
// for. The purse is charged before the saved total and value_ change, so a refused payment leaves
// both as they were.
void LockedBlock::Hit(const Engine::Vector3& position) {
    const std::string money = UnlockMoneyName();
    const SkinShopManager* shop = SkinShopManager::Instance();
    int request = std::min(shop != nullptr ? shop->GetUnlockClickValue(money) : 0, value_);
    // TryUseMoney refuses amounts below 1, so a missing shop or a zero click value still asks for
    // one unit.
    if (request < 2) {
        request = 1;
    }
    UniMoney::MoneyManager* purse = UniMoney::MoneyManager::Instance();
    int used = 0;
    // The true argument lets the purse pay less than asked: 3 held against a request of 10
    // succeeds with used at 3. The lines below must therefore count used and not request.
    if (purse == nullptr || !purse->TryUseMoney(money, request, true, used)) {
        HapticFeedbackManager::TriggerHapticFeedback(EHapticFeedbackType::Failure);
        return;
    }
    // This total is what Spent() reads back, so the payment still counts when the block is next
    // initialised.
    Engine::Settings::SetInt(Progression::BallSpentKey(SkinId()), Spent() + used);
    value_ -= used;
    if (SkinShopManager* effects = SkinShopManager::Instance()) {
        effects->SpawnUnlockClickFx_Hit(money, position);
    }
    // The last tap leaves here because KillBlock gives its own, heavier haptic; the light one
    // would otherwise follow it.
    if (value_ <= 0) {
        KillBlock();
        return;
    }
    OnValueChange();
    HapticFeedbackManager::TriggerHapticFeedback(EHapticFeedbackType::Light);
}

// The lock is opened before the skin is selected, so the unlocked flag is already saved when
// SelectSkin runs.
void LockedBlock::KillBlock() {
    if (SkinShopManager* effects = SkinShopManager::Instance()) {
        effects->SpawnUnlockClickFx_Kill(UnlockMoneyName(), transform().position());
    }
    if (LockActivator* lock = lockActivator.get()) {
        lock->Unlock();
    }
    if (UniSkin::SkinSelector* selector = skinSelector.get()) {
        selector->SelectSkin();
    }
    HapticFeedbackManager::TriggerHapticFeedback(EHapticFeedbackType::Heavy);
}

// The skin counts as owned only if its saved flag is exactly 1; without a block there is no id to
// look up and the answer is locked.
bool LockActivator::Unlocked() const {
    const LockedBlock* block = lockedBlock.get();
    return block != nullptr &&
           Engine::Settings::GetInt(Progression::UnlockedKey(block->SkinId()), 0) == 1;
}

void LockActivator::SetUnlocked(bool value) const {
    if (const LockedBlock* block = lockedBlock.get()) {
        Engine::Settings::SetInt(Progression::UnlockedKey(block->SkinId()), value ? 1 : 0);
    }
}

// Saves the flag before touching the view, so the skin is recorded as owned even when there is no
// activator to switch. Index 1 is the unlocked view and 0 the locked one.
void LockActivator::Unlock() {
    SetUnlocked(true);
    if (UniActivation::Activator* a = activator.get()) {
        a->SetSelectedIndex(1);
    }
}

// Initialize has to come first, because the test for a free skin reads Value(). That test also
// catches a price that is fully paid while the flag is not set.
void LockActivator::OnEnable() {
    LockedBlock* block = lockedBlock.get();
    if (block != nullptr) {
        block->Initialize();
    }
    UniActivation::Activator* a = activator.get();
    if (Unlocked()) {
        if (a != nullptr) {
            a->SetSelectedIndex(1);
        }
    } else if (block != nullptr && block->Value() <= 0) {
        // A free skin is owned as soon as it is shown.
        Unlock();
    } else if (a != nullptr) {
        a->SetSelectedIndex(0);
    }
}

void LockedButton::OnCreate() {
    if (!animator) {
        animator = sceneObject().GetComponent<Engine::Animator>();
    }
    if (!lockedBlock) {
        lockedBlock = sceneObject().GetComponent<LockedBlock>();
    }
}

void LockedButton::OnPointerDown(Engine::UI::PointerEventData&) {
    if (Engine::Animator* a = animator.get()) {
        a->SetEnabled(true);
        // Pending triggers are cleared before Play, so that none of these four can pull the
        // animator out of the pressed state.
        for (const char* trigger : {"Normal", "Highlighted", "Disabled", "Pressed"}) {
            a->ResetTrigger(trigger);
        }
        a->Play("Pressed");
    }
}

void LockedButton::OnPointerClick(Engine::UI::PointerEventData& data) {
    if (Engine::Animator* a = animator.get()) {
        a->Play("Hit");
    }
    LockedBlock* block = lockedBlock.get();
    if (block == nullptr) {
        return;
    }
    // The pointer's point at the block's depth from the camera.
    Engine::Vector3 position = block->transform().position();
    if (const Engine::Camera* camera = Engine::Camera::Main(world())) {
        // The block's screen depth is combined with the pointer's x and y, so the hit effect
        // appears under the pointer. Without a camera it appears at the block's own position.
        const float depth = camera->WorldToScreenPoint(position).z;
        position = camera->ScreenToWorldPoint({data.position.x, data.position.y, depth});
    }
    block->Hit(position);
}

// True at the first skin that is not owned, has a price, and whose remaining cost is covered: with
// 35 of 100 paid, 65 in the purse is enough. It uses RemainingCost() and not Value(), so the
// answer does not depend on the block having been initialised.
bool ActivateCharacterSkinAvailableNotification::SomeSkinAvailable() const {
    const auto* spawner = skinSelectorsSpawner.get();
    if (spawner == nullptr) {
        return false;
    }
    for (const auto& ref : spawner->SkinSelectors()) {
        const UniSkin::SkinSelector* selector = ref.get();
        const auto* reference = selector != nullptr
                                    ? selector->sceneObject().GetComponent<LockedBlock_Reference>()
                                    : nullptr;
        const LockedBlock* block = reference != nullptr ? reference->lockedBlock.get() : nullptr;
        if (block == nullptr) {
            continue;
        }
        const bool owned =
            Engine::Settings::GetInt(Progression::UnlockedKey(block->SkinId()), 0) == 1;
        if (!owned && block->SkinCost() > 0 &&
            UniMoney::MoneyManager::GetMoney(block->UnlockMoneyName()) >= block->RemainingCost()) {
            return true;
        }
    }
    return false;
}

// Only arms the check, which then runs once in the next late frame. Money earned after that does
// not change the view until this is enabled again.
void ActivateCharacterSkinAvailableNotification::OnEnable() {
    firstUpdateAfterEnable = true;
}

void ActivateCharacterSkinAvailableNotification::OnLateFrame() {
    if (!firstUpdateAfterEnable) {
        return;
    }
    firstUpdateAfterEnable = false;
    if (UniActivation::Activator* a = activator.get()) {
        a->SetSelectedIndex(SomeSkinAvailable() ? 1 : 0);
    }
}
