/*
 * Counts completed levels towards a reward skin and drives the screens that show, offer, claim or
 * refuse it. On awake the manager loads the saved count and picks a skin that is not owned and is
 * marked as a possible reward. A successful level picks again, adds one to the count, saves it and
 * fires static events. The display components read the manager's state when they start; if the
 * moment they wait for has not come, they subscribe to its event instead. Claiming or refusing
 * settles the offer once, moves the saved search position on and restarts the game.
 */
#include "rewards/SkinReward.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "ads/AdsManager.h"
#include "core/SimpleSingleton.h"
#include "engine/Log.h"
#include "engine/SceneObject.h"
#include "engine/Settings.h"
#include "engine/Time.h"
#include "framework/Game.h"
#include "framework/SimpleSingletonLookup.h"
#include "progression/shop/LockedBlock.h"
#include "progression/skins/SkinCatalog.h"
#include "progression/skins/SkinItems.h"
#include "progression/skins/SkinSelectionComponents.h"
#include "progression/skins/SkinSelector.h"

namespace GameFramework::SimpleGame {

using SkinRewardRegistry = GameKit::SimpleSingleton<SkinRewardManager>;

namespace {

int StoredRewardIndex() {
    return Engine::Settings::GetInt(SkinRewardManager::currentSkinToRewardIndexKey, 0);
}

void StoreRewardIndex(int index) {
    Engine::Settings::SetInt(SkinRewardManager::currentSkinToRewardIndexKey, index);
}

// Moves the next search past the entry just settled. The list size is not known here, so the
// result may lie one past the end: with 5 selectors, position 4 becomes 5, and SelectSkinToReward
// turns that back into 0.
void AdvanceRewardIndex() {
    const int index = StoredRewardIndex();
    StoreRewardIndex(index < 0 ? 0 : index + 1);
}

void Restart() {
    if (Game* game = Game::Instance()) {
        game->Restart();
    }
}

void SetIndex(const Engine::Ref<UniActivation::Activator>& activator, int index) {
    if (UniActivation::Activator* target = activator.get()) {
        target->SetSelectedIndex(index);
    }
}

void SetFirstIndex(const Engine::Ref<UniActivation::Activator>& activator, int index) {
    // The first state applied at once, so the hidden state is hidden from the start.
    if (UniActivation::Activator* target = activator.get()) {
        target->SetFirstActiveState(index);
    }
}

// A skin without the item counts as not rewardable, so a skin has to opt in.
bool CanBeRewarded(UniSkin::SkinSelector& selector) {
    const auto* item = selector.GetSkinItem<UniSkin::SkinItem_BoolBase>("CanBeRewarded");
    return item != nullptr && item->GetBool(0, 1);
}

}  // namespace

SkinRewardManager* SkinRewardManager::Instance() {
    return FindSimpleSingleton<SkinRewardManager>();
}

// The order of the tests keeps the division legal: it is reached only when 0 < progress < needed,
// so a needed of 0 never divides. With needed 4, progress 1 gives 0.25, while 4 or 5 gives 1.
float SkinRewardManager::Percent(int progress, int needed) {
    if (progress >= needed) {
        return 1.f;
    }
    if (progress <= 0) {
        return 0.f;
    }
    return static_cast<float>(progress) / static_cast<float>(needed);
}

// Ownership is worked out by elimination: a selector with no block to lift is owned, so is one
// whose saved key is 1, and so is one with no cost or a cost of zero or less. Only a blocked,
// unsaved skin with a positive price is left for a reward.
bool SkinRewardManager::IsOwned(UniSkin::SkinSelector& selector) {
    const auto* reference = selector.sceneObject().GetComponent<LockedBlock_Reference>();
    const LockedBlock* block = reference != nullptr ? reference->lockedBlock.get() : nullptr;
    if (block == nullptr) {
        return true;
    }
    if (Engine::Settings::GetInt(Progression::UnlockedKey(block->SkinId()), 0) == 1) {
        return true;
    }
    // The price in taps: its sign is the price's, and it needs no shop in the scene.
    const auto* cost = selector.GetSkinItem<UniSkin::SkinItem_IntBase>("SkinCost");
    return cost == nullptr || cost->GetInt(0, 1) <= 0;
}

void SkinRewardManager::OnAwake() {
    if (registered) {
        return;
    }
    // A manager that fails to register leaves here, before it touches the saved count or the
    // selection that belong to the registered one.
    if (!SkinRewardRegistry::Register(*this, true)) {
        return;
    }
    registered = true;
    currentSkinUnlockProgress = Engine::Settings::GetInt(currentSkinUnlockProgressKey, 0);
    // A count that reached its skin last time starts over for the next one.
    if (currentSkinUnlockProgress >= levelToCompleteBeforeUnlockingSkin ||
        currentSkinUnlockProgress < 0) {
        currentSkinUnlockProgress = 0;
        Engine::Settings::SetInt(currentSkinUnlockProgressKey, 0);
    }
    currentSkinUnlockProgressPercent =
        Percent(currentSkinUnlockProgress, levelToCompleteBeforeUnlockingSkin);
    // Kept as the value from before this session's level. OnLevelCompleted changes only the
    // current percent, so a progress bar that starts late can still animate from the old value to
    // the new one.
    lastSkinUnlockProgressPercent = currentSkinUnlockProgressPercent;
    SelectSkinToReward();
}

void SkinRewardManager::OnAwakeEnd() {
    SkinRewardRegistry::Unregister(*this);
    registered = false;
}

// Searches the spawner's selectors once round, from the saved position, for the first that is
// unowned and rewardable. With 4 selectors and a start of 3 the order is 3, 0, 1, 2. With no
// selectors the loop never runs, so the remainder by n is never taken with zero.
void SkinRewardManager::SelectSkinToReward() {
    // Cleared first, so a search that finds nothing leaves no earlier choice behind.
    selectedSkinToRewardSkinSelector = {};
    const Skin::SkinSelectorsSpawner* spawner = skinSelectorsSpawner.get();
    const int n = spawner != nullptr ? static_cast<int>(spawner->SkinSelectors().size()) : 0;
    int start = StoredRewardIndex();
    if (start >= n || start < 0) {
        start = 0;
    }
    for (int step = 0; step < n; ++step) {
        const int position = (start + step) % n;
        UniSkin::SkinSelector* selector =
            spawner->SkinSelectors()[static_cast<std::size_t>(position)].get();
        if (selector != nullptr && !IsOwned(*selector) && CanBeRewarded(*selector)) {
            selectedSkinToRewardSkinSelector = Engine::Ref<UniSkin::SkinSelector>(selector);
            // The position found is saved, not the start, so that AdvanceRewardIndex later steps
            // past this very skin.
            StoreRewardIndex(position);
            break;
        }
    }
    // Fired even when nothing was found, because listeners also have to show that no skin is left.
    onSelectSkinToReward.Invoke();
    skinToRewardHasBeenSelected = true;
}

void SkinRewardManager::OnLevelCompleted(bool success) {
    if (!success) {
        return;
    }
    // Picked again because the skin chosen on awake may have become owned since. Without a
    // candidate the count stays as it is, so no progress is spent on nothing.
    SelectSkinToReward();
    if (!SkinToRewardAvailable()) {
        return;
    }
    // The cap is applied before the addition, so the sum stays at 1,000,001 at most and cannot
    // overflow.
    currentSkinUnlockProgress = std::min(currentSkinUnlockProgress, 1'000'000) + 1;
    Engine::Settings::SetInt(currentSkinUnlockProgressKey, currentSkinUnlockProgress);
    currentSkinUnlockProgressPercent =
        Percent(currentSkinUnlockProgress, levelToCompleteBeforeUnlockingSkin);
    // Flag, count and percent are all set before the event, since a listening bar starts its
    // animation from it and then reads the new percent as its target.
    skinUnlockHasProgressed = true;
    onSkinUnlockProgress.Invoke();
    if (currentSkinUnlockProgress >= levelToCompleteBeforeUnlockingSkin) {
        onSkinUnlocked.Invoke();
        skinUnlockHasBeenUnlocked = true;
    }
}

// Pays out only after the unlock, with a skin selected, and once: settled is shared with
// LoseReward, so whichever of the two runs first decides and a second press changes nothing.
void SkinRewardManager::GiveReward() {
    UniSkin::SkinSelector* selector = selectedSkinToRewardSkinSelector.get();
    if (settled || !skinUnlockHasBeenUnlocked || selector == nullptr) {
        Engine::Log::Info("SkinRewardManager : GiveReward : nothing to give");
        return;
    }
    settled = true;
    if (const auto* reference = selector->sceneObject().GetComponent<LockedBlock_Reference>()) {
        if (const LockedBlock* block = reference->lockedBlock.get()) {
            // Saves the same key that IsOwned reads, so the next search passes over this skin.
            Engine::Settings::SetInt(Progression::UnlockedKey(block->SkinId()), 1);
            Engine::Log::Info("SkinRewardManager : GiveReward : " + block->SkinId());
        }
    }
    selector->SelectSkin();
    AdvanceRewardIndex();
}

// Needs no unlock or selection. No ownership is written, so the refused skin stays a candidate,
// but the search now starts after it and comes back to it only on wrapping round.
void SkinRewardManager::LoseReward() {
    if (settled) {
        return;
    }
    settled = true;
    Engine::Log::Info("SkinRewardManager : LoseReward");
    AdvanceRewardIndex();
}

// ---- buttons

void ClaimSkinRewardActivator::OnCreate() {
    SetFirstIndex(activator, 0);
}

void ClaimSkinRewardActivator::NotifyRewardObtained() {
    obtained = true;
    SetIndex(activator, 1);
}

// The reward is saved before the restart, so the restarted game finds the new owner state and
// search position. The restart happens even without a manager, which keeps the player from being
// stuck on this screen.
void ClaimSkinRewardButton::OnClick() {
    if (SkinRewardManager* manager = SkinRewardManager::Instance()) {
        manager->GiveReward();
    }
    Restart();
}

void RefuseSkinRewardButton::OnClick() {
    if (SkinRewardManager* manager = SkinRewardManager::Instance()) {
        manager->LoseReward();
    }
    Restart();
}

void GetSkinRewardButton::OnEnable() {
    if (UniAds::AdsManager* ads = UniAds::AdsManager::Instance()) {
        ads->NotifyRewardedOpportunityStart(rewardedAdId_getSkin);
    }
}

void GetSkinRewardButton::OnDisable() {
    if (UniAds::AdsManager* ads = UniAds::AdsManager::Instance()) {
        ads->NotifyRewardedOpportunityEnd(rewardedAdId_getSkin);
    }
}

void GetSkinRewardButton::OnClick() {
    UniAds::AdsManager* ads = UniAds::AdsManager::Instance();
    // One break at a time: a second press while one runs asks for nothing.
    if (ads == nullptr || waiting) {
        return;
    }
    // Set before the ad is requested: if the callback ran at once, setting it afterwards would
    // leave the button waiting for good.
    waiting = true;
    const Engine::Ref<GetSkinRewardButton> self(this);
    // The button may be gone by the time the ad ends, so the callback goes through a Ref and
    // checks it rather than using this.
    ads->ShowRewardedAd(rewardedAdId_getSkin, [self](bool rewarded) {
        GetSkinRewardButton* button = self.get();
        if (button == nullptr) {
            return;
        }
        // Cleared before the result is looked at, so that an ad without a reward can be tried
        // again.
        button->waiting = false;
        if (!rewarded) {
            return;
        }
        if (ClaimSkinRewardActivator* claim = button->claimRewardActivator.get()) {
            claim->NotifyRewardObtained();
        }
    });
}

void RefuseSkinRewardButtonActivator::OnCreate() {
    SetFirstIndex(activator, 0);
}

void RefuseSkinRewardButtonActivator::OnEnable() {
    const SkinRewardManager* manager = SkinRewardManager::Instance();
    StartRoutine(Reveal(manager != nullptr ? manager->canRefuseRewardDelay : 0.f));
}

// Counts real seconds, whereas the unlocked screen's Reveal waits on WaitSeconds; the two are not
// interchangeable.
Engine::Routine RefuseSkinRewardButtonActivator::Reveal(float seconds) {
    co_await Engine::WaitRealSeconds{seconds};
    SetIndex(activator, 1);
}

// ---- displays

std::string SkinRewardUnlockProgressBar::ProgressText(float p) {
    const float percent = std::nearbyint(p * 100.f);  // the default rounding: halves to even
    return std::to_string(static_cast<int>(percent)) + "%";
}

void SkinRewardUnlockProgressBar::Show(float p) {
    currentProgress = p;
    for (const Engine::Ref<Engine::UI::Image>& image : fillImages) {
        if (Engine::UI::Image* fill = image.get()) {
            fill->SetFillAmount(p);
        }
    }
    if (Engine::UI::Text* text = progressText.get()) {
        text->SetText(ProgressText(p));
    }
}

// Starts from the value on display, so a call during a running animation carries on from there
// without a jump.
void SkinRewardUnlockProgressBar::Animate() {
    animating = true;
    animateFrom = currentProgress;
    elapsed = 0.f;
}

// If a level has already counted, the event is past: the bar shows the old percent and animates to
// the new one straight away. Otherwise it shows the current percent and waits for the event.
void SkinRewardUnlockProgressBar::OnFirstFrame() {
    const SkinRewardManager* manager = SkinRewardManager::Instance();
    if (manager != nullptr && manager->SkinUnlockHasProgressed()) {
        if (!initialized) {
            initialized = true;
            Show(manager->LastSkinUnlockProgressPercent());
        }
        Animate();
        return;
    }
    if (manager != nullptr) {
        // Until a level adds to it the bar shows where the count stands.
        initialized = true;
        Show(manager->SkinUnlockProgressPercent());
    }
    const Engine::Ref<SkinRewardUnlockProgressBar> self(this);
    token = SkinRewardManager::onSkinUnlockProgress.Add([self] {
        if (SkinRewardUnlockProgressBar* bar = self.get()) {
            bar->Animate();
        }
    });
}

void SkinRewardUnlockProgressBar::OnFrame() {
    const SkinRewardManager* manager = SkinRewardManager::Instance();
    if (!animating || manager == nullptr) {
        return;
    }
    elapsed += Engine::Time::deltaTime();
    const float duration = manager->animateSkinUnlockProgressDuration;
    // A duration of zero or less jumps to the end instead of dividing by it. With duration 2 and
    // elapsed 0.5, t is 0.25, so a bar going from 0.2 to 0.6 shows 0.3.
    const float t = duration > 0.f ? std::min(elapsed / duration, 1.f) : 1.f;
    const float target = manager->SkinUnlockProgressPercent();
    Show(animateFrom + (target - animateFrom) * t);
    if (t >= 1.f) {
        animating = false;
    }
}

// The event is static and outlives the bar, so its subscription has to be taken back here.
void SkinRewardUnlockProgressBar::OnDestroyed() {
    SkinRewardManager::onSkinUnlockProgress.Remove(token);
    token = 0;
}

void SkinRewardUnlockedScreenActivator::OnCreate() {
    SetFirstIndex(activator, 0);
}

void SkinRewardUnlockedScreenActivator::OnFirstFrame() {
    SetIndex(activator, 0);
    const SkinRewardManager* manager = SkinRewardManager::Instance();
    if (manager != nullptr && manager->SkinHasBeenUnlocked()) {
        React();
        return;
    }
    const Engine::Ref<SkinRewardUnlockedScreenActivator> self(this);
    token = SkinRewardManager::onSkinUnlocked.Add([self] {
        if (SkinRewardUnlockedScreenActivator* screen = self.get()) {
            screen->React();
        }
    });
}

// Must not test SkinHasBeenUnlocked: when called from the event, the manager has not yet set its
// unlocked flag.
void SkinRewardUnlockedScreenActivator::React() {
    const SkinRewardManager* manager = SkinRewardManager::Instance();
    StartRoutine(Reveal(manager != nullptr ? manager->unlockDelay : 0.f));
}

Engine::Routine SkinRewardUnlockedScreenActivator::Reveal(float seconds) {
    co_await Engine::WaitSeconds{seconds};
    SetIndex(activator, 1);
}

void SkinRewardUnlockedScreenActivator::OnDestroyed() {
    SkinRewardManager::onSkinUnlocked.Remove(token);
    token = 0;
}

// Index 1 is the unlocked side and is applied without the delay that the unlocked screen waits
// for.
void DeactivateIfSkinUnlockedActivator::OnCreate() {
    SetFirstIndex(activator, 0);
    const SkinRewardManager* manager = SkinRewardManager::Instance();
    if (manager != nullptr && manager->SkinHasBeenUnlocked()) {
        SetIndex(activator, 1);
        return;
    }
    const Engine::Ref<DeactivateIfSkinUnlockedActivator> self(this);
    token = SkinRewardManager::onSkinUnlocked.Add([self] {
        if (DeactivateIfSkinUnlockedActivator* follower = self.get()) {
            SetIndex(follower->activator, 1);
        }
    });
}

void DeactivateIfSkinUnlockedActivator::OnDestroyed() {
    SkinRewardManager::onSkinUnlocked.Remove(token);
    token = 0;
}

// Starts at 1, the state for no skin left, until a selection proves otherwise.
void DeactivateIfNoMoreSkinToRewardActivator::OnCreate() {
    SetFirstIndex(activator, 1);
    const SkinRewardManager* manager = SkinRewardManager::Instance();
    if (manager != nullptr && manager->SkinToRewardHasBeenSelected()) {
        React();
        return;
    }
    const Engine::Ref<DeactivateIfNoMoreSkinToRewardActivator> self(this);
    token = SkinRewardManager::onSelectSkinToReward.Add([self] {
        if (DeactivateIfNoMoreSkinToRewardActivator* follower = self.get()) {
            follower->React();
        }
    });
}

void DeactivateIfNoMoreSkinToRewardActivator::React() {
    const SkinRewardManager* manager = SkinRewardManager::Instance();
    SetIndex(activator, manager != nullptr && manager->SkinToRewardAvailable() ? 0 : 1);
}

void DeactivateIfNoMoreSkinToRewardActivator::OnDestroyed() {
    SkinRewardManager::onSelectSkinToReward.Remove(token);
    token = 0;
}

void SetSkinToReward::OnCreate() {
    const SkinRewardManager* manager = SkinRewardManager::Instance();
    if (manager != nullptr && manager->SkinToRewardHasBeenSelected()) {
        React();
        return;
    }
    const Engine::Ref<SetSkinToReward> self(this);
    token = SkinRewardManager::onSelectSkinToReward.Add([self] {
        if (SetSkinToReward* preview = self.get()) {
            preview->React();
        }
    });
}

// Hooks the preview to the selected skin's selector. With nothing selected the preview keeps the
// parent it had.
void SetSkinToReward::React() {
    const SkinRewardManager* manager = SkinRewardManager::Instance();
    UniSkin::SkinSelector* selector =
        manager != nullptr ? manager->SelectedSkinToRewardSkinSelector() : nullptr;
    if (UniSkin::SkinUserBase* user = skinUser.get(); user != nullptr && selector != nullptr) {
        user->SetParentSkinUser(selector);
    }
}

void SetSkinToReward::OnDestroyed() {
    SkinRewardManager::onSelectSkinToReward.Remove(token);
    token = 0;
}

}  // namespace GameFramework::SimpleGame
