/*
 * Implements the ads caller on top of the publisher SDK, logging the requests it receives.
 * Availability travels the other way: the listener added in OnCreate calls the base's
 * NotifyRewardedAvailable, which passes the change to the manager and from there to the game's
 * listeners.
 */
#include "ads/FizzloSDKAdsCaller.h"

#include "engine/Log.h"
#include "publisher/PublisherSdk.h"

namespace FizzloGameKit {

namespace {
void Log(const std::string& message) {
    Engine::Log::Info("FizzloSDKAdsCaller : " + message);
}
const char* Bool(bool value) {
    return value ? "True" : "False";
}
}  // namespace

bool FizzloSDKAdsCaller::RewardedAdAvailable() const {
    const bool rewardedAvailable = Publisher::RewardedAvailable();
    Log(std::string("RewardedAdAvailable : rewardedAvailable = ") + Bool(rewardedAvailable));
    return rewardedAvailable;
}

void FizzloSDKAdsCaller::NotifyRewardedOpportunityStart(const std::string& rewardedId) {
    Log("NotifyRewardedOpportunityStart");
    Publisher::NotifyRewardedOpportunityStart(rewardedId);
}

void FizzloSDKAdsCaller::NotifyRewardedOpportunityEnd(const std::string& rewardedId) {
    Log("NotifyRewardedOpportunityEnd");
    Publisher::NotifyRewardedOpportunityEnd(rewardedId);
}

void FizzloSDKAdsCaller::NotifyInterstitialOpportunity() {
    Log("ShowInterstitial");
    Publisher::NotifyInterstitialOpportunity();
}

void FizzloSDKAdsCaller::ShowBanner(bool visible) {
    Log(std::string("ShowBanner : ") + Bool(visible));
    Publisher::ShowBanner();
}

void FizzloSDKAdsCaller::DestroyBanner() {
    Log("DestroyBanner");
    Publisher::HideBanner();
}

// Only logs; the SDK is not asked for anything here.
void FizzloSDKAdsCaller::DestroyInterstitial() {
    Log("DestroyInterstitial");
}

void FizzloSDKAdsCaller::ShowRewardedAd(const std::string& rewardedAdId,
                                        UniAds::RewardedEnd onEnd) {
    Log("ShowRewardedAd : rewardedAdId = " + rewardedAdId);
    // The callback is moved into the SDK call, so onEnd must not be used after this line.
    Publisher::ShowRewarded(rewardedAdId, std::move(onEnd));
}

void FizzloSDKAdsCaller::Initialize(UniAds::AdsManager& manager) {
    Log("Initialize");
    // The base stores the manager; without this call availability changes would have nowhere to
    // go.
    AdsCaller::Initialize(manager);
}

void FizzloSDKAdsCaller::Terminate() {
    Log("Terminate");
    // Clears the manager link. The SDK listener stays in place until OnDestroyed, but what it
    // reports now stops in the base class.
    AdsCaller::Terminate();
}

void FizzloSDKAdsCaller::OnCreate() {
    // The listener captures a Ref instead of a bare this, and checks it on each call, so that a
    // late notification does not reach a destroyed component.
    const Engine::Ref<FizzloSDKAdsCaller> self(this);
    availabilityToken = Publisher::AddRewardedAvailabilityListener([self](bool available) {
        if (FizzloSDKAdsCaller* caller = self.get()) {
            caller->NotifyRewardedAvailable(available);
        }
    });
}

void FizzloSDKAdsCaller::OnDestroyed() {
    Publisher::RemoveRewardedAvailabilityListener(availabilityToken);
    availabilityToken = 0;
}

}  // namespace FizzloGameKit
