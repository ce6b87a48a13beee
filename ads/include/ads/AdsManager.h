#pragma once

#include <functional>
#include <string>

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Object.h"

namespace UniAds {

class AdsManager;

using RewardedEnd = std::function<void(bool rewarded)>;

// The exchangeable adapter behind the ads manager. The base does nothing and answers "available",
// so a game runs unchanged without an SDK.
class AdsCaller : public Engine::Component {
public:
    virtual bool BannerAvailable() const { return true; }
    virtual bool InterstitialAvailable() const { return true; }
    virtual bool RewardedAdAvailable() const { return true; }
    virtual void NotifyRewardedOpportunityStart(const std::string& rewardedId) { (void)rewardedId; }
    virtual void NotifyRewardedOpportunityEnd(const std::string& rewardedId) { (void)rewardedId; }
    virtual void NotifyInterstitialOpportunity() {}
    virtual void ShowBanner(bool visible) { (void)visible; }
    virtual void DestroyBanner() {}
    virtual void DestroyInterstitial() {}
    virtual void ShowRewardedAd(const std::string& rewardedAdId, RewardedEnd onRewardedEnd) {
        (void)rewardedAdId;
        (void)onRewardedEnd;
    }
    virtual void Initialize(AdsManager& manager) { adsManager = Engine::Ref<AdsManager>(&manager); }
    virtual void Terminate() { adsManager = {}; }

    // Hands an availability change to the manager that initialised this caller.
    void NotifyRewardedAvailable(bool available);
    AdsManager* Manager() const { return adsManager.get(); }

protected:
    Engine::Ref<AdsManager> adsManager;
};

// The game's one door to advertising. Every call is skipped while no caller is selected.
class AdsManager : public Engine::Component {
public:
    static inline Engine::Event<bool> onRewardedAvailable;

    static AdsManager* Instance();

    AdsCaller* Caller() const { return caller.get(); }
    // False without a caller.
    bool RewardedAdAvailable() const;
    void ShowRewardedAd(const std::string& rewardedAdId, RewardedEnd onRewardedEnd);
    // Whether a card is shown is the SDK's business (pacing, availability).
    void NotifyInterstitialPlacementOpportunity();
    void NotifyRewardedOpportunityStart(const std::string& rewardedId);
    void NotifyRewardedOpportunityEnd(const std::string& rewardedId);
    // Terminates the caller in place, then initialises `next` (null selects none).
    void Select(AdsCaller* next);
    void NotifyRewardedAvailable(bool available);

    void OnCreate() override;
    void OnDestroyed() override;

private:
    Engine::Ref<AdsCaller> caller;
    bool created = false;
};

}  // namespace UniAds
