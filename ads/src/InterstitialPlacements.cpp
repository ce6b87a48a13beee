/*
 * Passes chosen game moments to the ads manager as interstitial opportunities. The placements
 * share one free function, which does nothing when no manager is found.
 */
#include "ads/InterstitialPlacements.h"

#include "ads/AdsManager.h"
#include "framework/Game.h"

namespace GameFramework::Ads {

void NotifyInterstitialPlacementOpportunity() {
    if (UniAds::AdsManager* ads = UniAds::AdsManager::Instance()) {
        ads->NotifyInterstitialPlacementOpportunity();
    }
}

void InterstitialPlacementAtGameOver::OnGameOver() {
    NotifyInterstitialPlacementOpportunity();
}

// The result is ignored: a failed level is as much an opportunity as a completed one.
void InterstitialPlacementOnLevelCompleted::OnLevelCompleted(bool success) {
    (void)success;
    NotifyInterstitialPlacementOpportunity();
}

void InterstitialPlacementOnLoadGameEnd::OnLoadGameEnd(bool reloadSceneAfter) {
    (void)reloadSceneAfter;
    NotifyInterstitialPlacementOpportunity();
}

void InterstitialPlacementOnLoadGame::OnLoadGame() {
    // With the flag on, the first load is skipped and later ones notify; with it off, the first
    // notifies too.
    if (notOnFirstLoadGame && Game::IsFirstGameLoadStatic()) {
        return;
    }
    NotifyInterstitialPlacementOpportunity();
}

}  // namespace GameFramework::Ads
