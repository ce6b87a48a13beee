/*
 * Routes the game's ad calls to the one selected caller and broadcasts rewarded availability
 * through onRewardedAvailable. Select swaps callers, ending the old one before starting the new
 * one, while OnCreate and OnDestroyed enter and leave the singleton registry.
 */
#include "ads/AdsManager.h"

#include "core/SimpleSingleton.h"
#include "engine/Log.h"
#include "framework/SimpleSingletonLookup.h"

namespace UniAds {

using Registry = GameKit::SimpleSingleton<AdsManager>;

void AdsCaller::NotifyRewardedAvailable(bool available) {
    // The link is set by Initialize and cleared by Terminate, so a change reported outside that
    // span goes nowhere.
    if (AdsManager* manager = adsManager.get()) {
        manager->NotifyRewardedAvailable(available);
    }
}

AdsManager* AdsManager::Instance() {
    return GameFramework::FindSimpleSingleton<AdsManager>();
}

bool AdsManager::RewardedAdAvailable() const {
    const AdsCaller* current = caller.get();
    return current != nullptr && current->RewardedAdAvailable();
}

void AdsManager::ShowRewardedAd(const std::string& rewardedAdId, RewardedEnd onRewardedEnd) {
    AdsCaller* current = caller.get();
    if (current == nullptr) {
        return;
    }
    Engine::Log::Info("AdsManager : ShowRewardedAd");
    current->ShowRewardedAd(rewardedAdId, std::move(onRewardedEnd));
}

void AdsManager::NotifyInterstitialPlacementOpportunity() {
    AdsCaller* current = caller.get();
    if (current == nullptr) {
        return;
    }
    Engine::Log::Info("AdsManager : InterstitialPlacementOpportunity");
    current->NotifyInterstitialOpportunity();
}

void AdsManager::NotifyRewardedOpportunityStart(const std::string& rewardedId) {
    if (AdsCaller* current = caller.get()) {
        current->NotifyRewardedOpportunityStart(rewardedId);
    }
}

void AdsManager::NotifyRewardedOpportunityEnd(const std::string& rewardedId) {
    if (AdsCaller* current = caller.get()) {
        current->NotifyRewardedOpportunityEnd(rewardedId);
    }
}

void AdsManager::Select(AdsCaller* next) {
    if (AdsCaller* previous = caller.get()) {
        previous->Terminate();
    }
    // Stored before Initialize runs, so a call back into the manager from there already reaches
    // the new caller. Selecting the current caller again terminates and reinitialises it.
    caller = Engine::Ref<AdsCaller>(next);
    if (next != nullptr) {
        next->Initialize(*this);
    }
}

void AdsManager::NotifyRewardedAvailable(bool available) {
    Engine::Log::Info(std::string("prtInvoke : ") + (available ? "True" : "False"));
    onRewardedAvailable.Invoke(available);
}

void AdsManager::OnCreate() {
    // A repeated OnCreate must not register the manager twice.
    if (created) {
        return;
    }
    created = true;
    Registry::Register(*this, true);
}

void AdsManager::OnDestroyed() {
    // Only the registered manager ends its caller; another instance being destroyed leaves its own
    // untouched. The check reads the registry, so it has to come before Unregister.
    if (Registry::instance() == this) {
        if (AdsCaller* current = caller.get()) {
            current->Terminate();
        }
        caller = {};
    }
    Registry::Unregister(*this);
}

}  // namespace UniAds
