/*
 * Forwards the ads manager's calls to the publisher SDK and carries rewarded-availability changes
 * back to that manager. The availability listener is held from OnCreate to OnDestroyed, whereas
 * the link to the manager lasts only from Initialize to Terminate.
 */
#pragma once

#include <cstdint>

#include "ads/AdsManager.h"

namespace FizzloGameKit {

// The ads caller over the publisher SDK (platform/publisher).
class FizzloSDKAdsCaller : public UniAds::AdsCaller {
public:
    bool RewardedAdAvailable() const override;
    void NotifyRewardedOpportunityStart(const std::string& rewardedId) override;
    void NotifyRewardedOpportunityEnd(const std::string& rewardedId) override;
    void NotifyInterstitialOpportunity() override;
    void ShowBanner(bool visible) override;
    void DestroyBanner() override;
    void DestroyInterstitial() override;
    void ShowRewardedAd(const std::string& rewardedAdId, UniAds::RewardedEnd onEnd) override;
    void Initialize(UniAds::AdsManager& manager) override;
    void Terminate() override;

    void OnCreate() override;
    void OnDestroyed() override;

private:
    // Kept from OnCreate because OnDestroyed needs it to remove the listener.
    std::uint64_t availabilityToken = 0;
};

}  // namespace FizzloGameKit
