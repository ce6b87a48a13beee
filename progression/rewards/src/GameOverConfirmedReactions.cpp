/*
 * Turns the confirmed game over into separate effects: money, an interstitial opportunity and a
 * haptic pulse. The base class owns the event subscription and forwards each confirmation to
 * OnConfirmed, which is all a reaction has to supply.
 */
#include "rewards/GameOverConfirmedReactions.h"

#include "ads/InterstitialPlacements.h"
#include "progression/MoneyManager.h"
#include "rewards/ContinueManager.h"

namespace GameFramework::SimpleGame::Ads {

// A derived class that overrides OnCreate must call this one, or its OnConfirmed is not
// subscribed. The Ref is checked at each event before the reaction is used.
void OnGameOverConfirmed::OnCreate() {
    const Engine::Ref<OnGameOverConfirmed> self(this);
    token = ContinueManager::onGameOverConfirmed.Add([self] {
        if (OnGameOverConfirmed* reaction = self.get()) {
            reaction->OnConfirmed();
        }
    });
}

void OnGameOverConfirmed::OnDestroyed() {
    ContinueManager::onGameOverConfirmed.Remove(token);
    token = 0;
}

void AddMoneyOnGameOverConfirmed::OnConfirmed() {
    if (moneyToGive <= 0) {
        return;
    }
    if (UniMoney::MoneyManager* money = UniMoney::MoneyManager::Instance()) {
        money->AddMoney(moneyName, moneyToGive);
    }
}

void InterstitialPlacementOnGameOverConfirmed::OnConfirmed() {
    GameFramework::Ads::NotifyInterstitialPlacementOpportunity();
}

}  // namespace GameFramework::SimpleGame::Ads

namespace GameFramework::SimpleGame::HapticFeedback {

void HapticFeedbackOnGameOverConfirmed::OnConfirmed() {
    UniHapticFeedback::HapticFeedbackManager::TriggerHapticFeedback(feedbackType);
}

}  // namespace GameFramework::SimpleGame::HapticFeedback
