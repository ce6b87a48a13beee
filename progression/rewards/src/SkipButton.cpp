/*
 * Lets the player skip the current level by watching a rewarded ad, and shows the button only
 * while such an ad is available. The activator follows availability from enable to disable, while
 * the click requests the ad and skips only if it was rewarded.
 */
#include "rewards/SkipButton.h"

#include "ads/AdsManager.h"
#include "engine/Log.h"
#include "framework/Game.h"

namespace GameFramework::SimpleGame {

void SkipButton::OnClick() {
    UniAds::AdsManager* ads = UniAds::AdsManager::Instance();
    if (ads == nullptr) {
        return;
    }
    ads->ShowRewardedAd(skipButton_rewardedAdId, [](bool rewarded) {
        if (!rewarded) {
            return;
        }
        // The game is looked up when the ad ends, not at the click, as it may have gone in
        // between.
        if (Game* game = Game::Instance()) {
            game->SkipCurrentLevel();
        }
    });
}

void SkipButtonActivator::OnEnable() {
    if (UniActivation::Activator* target = activator.get()) {
        target->SetFirstActiveState(0);
    }
    UniAds::AdsManager* ads = UniAds::AdsManager::Instance();
    // Availability is asked for once before subscribing, so the button is right without waiting
    // for an event; no ads manager counts as unavailable.
    OnRewardedAvailable(ads != nullptr && ads->RewardedAdAvailable());
    const Engine::Ref<SkipButtonActivator> self(this);
    token = UniAds::AdsManager::onRewardedAvailable.Add([self](bool available) {
        // Here activator is the component itself and hides the member of that name.
        if (SkipButtonActivator* activator = self.get()) {
            activator->OnRewardedAvailable(available);
        }
    });
    if (ads != nullptr) {
        ads->NotifyRewardedOpportunityStart(SkipButton::skipButton_rewardedAdId);
    }
}

// Mirrors OnEnable: the opportunity is ended and the token returned, so repeated enabling does not
// pile up callbacks.
void SkipButtonActivator::OnDisable() {
    if (UniAds::AdsManager* ads = UniAds::AdsManager::Instance()) {
        ads->NotifyRewardedOpportunityEnd(SkipButton::skipButton_rewardedAdId);
    }
    UniAds::AdsManager::onRewardedAvailable.Remove(token);
    token = 0;
}

void SkipButtonActivator::OnRewardedAvailable(bool available) {
    Engine::Log::Info(std::string("SkipButtonActivator : OnRewardedAvailable : available = ") +
                      (available ? "True" : "False"));
    if (UniActivation::Activator* target = activator.get()) {
        target->SetSelectedIndex(available ? 1 : 0);
    }
}

}  // namespace GameFramework::SimpleGame
