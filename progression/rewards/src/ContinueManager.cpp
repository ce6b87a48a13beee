/*
 * Runs the continue offer from a game over to its outcome. An opportunity asks the overridable
 * start hook whether a continue can be offered: a yes starts the countdown, a no confirms the game
 * over. Frames then drain the countdown until it expires, unless a click stops it and hands over
 * to the ask hook, which in the ads variant shows a rewarded break and feeds its answer back.
 * Outcomes leave through static events that the other components listen to.
 */
#include "rewards/ContinueManager.h"

#include <cmath>

#include "ads/AdsManager.h"
#include "core/SimpleSingleton.h"
#include "engine/Log.h"
#include "engine/Time.h"
#include "framework/Game.h"
#include "framework/SimpleSingletonLookup.h"

namespace GameFramework::SimpleGame {

using Registry = GameKit::SimpleSingleton<ContinueManager>;

ContinueManager* ContinueManager::Instance() {
    return FindSimpleSingleton<ContinueManager>();
}

void ContinueManager::OnAwake() {
    Registry::Register(*this, true);
}

void ContinueManager::OnAwakeEnd() {
    Registry::Unregister(*this);
}

void ContinueManager::NotifyContinueOpportunity() {
    if (continueUsedThisPlay >= maxContinueByPlay) {
        return;
    }
    // Both flags are set before the hook runs because it may answer at once, as the ads variant
    // does; an answer arriving before the flag was set would be dropped.
    waitForContinueCanBeCalledConfirmation = true;
    continueOpportunityInProgress = true;
    const Engine::Ref<ContinueManager> self(this);
    NotifyContinueOpportunityStart([self](bool can) {
        if (ContinueManager* manager = self.get()) {
            manager->OnContinueCanBeCalled(can);
        }
    });
}

// Accepts one answer per opportunity: the flag is cleared before anything else happens, so a
// repeated answer can neither restart the countdown nor confirm the game over again.
void ContinueManager::OnContinueCanBeCalled(bool can) {
    if (!waitForContinueCanBeCalledConfirmation) {
        return;
    }
    waitForContinueCanBeCalledConfirmation = false;
    if (!can) {
        ConfirmGameOver();
        return;
    }
    continueCountdownInProgress = true;
    continueCountdownRemainingTime = continueCountdownDuration;
    onContinueCountdownToggle.Invoke(true);
}

void ContinueManager::OnFrame() {
    if (!continueCountdownInProgress) {
        return;
    }
    // With 0.02 s left and a 0.03 s frame the result is -0.01, which is set to 0 so that readers
    // of the remaining time see no negative value.
    continueCountdownRemainingTime -= Engine::Time::deltaTime();
    if (continueCountdownRemainingTime <= 0.f) {
        continueCountdownRemainingTime = 0.f;
        StopCountdown();
        ConfirmGameOver();
    }
}

// Closes the countdown and the opportunity together. Each flag is cleared before its notification,
// so a listener that calls back in finds nothing left to stop. On expiry ConfirmGameOver follows
// directly, and the cleared opportunity flag keeps it from running the end hook a second time.
void ContinueManager::StopCountdown() {
    if (!continueCountdownInProgress) {
        return;
    }
    continueCountdownInProgress = false;
    onContinueCountdownToggle.Invoke(false);
    if (continueOpportunityInProgress) {
        continueOpportunityInProgress = false;
        NotifyContinueOpportunityEnd();
    }
}

void ContinueManager::AskForContinue() {
    if (!continueCountdownInProgress) {
        return;
    }
    // The timer must stop before the ask: a rewarded break may answer much later, and a countdown
    // still running could confirm the game over in the meantime.
    StopCountdown();
    OnAskForContinue();
}

void ContinueManager::ConfirmGameOver() {
    Engine::Log::Info("ContinueManager : GameOverConfirmed");
    // Listeners hear the confirmation before the end hook runs. The hook is still due here when
    // the start hook answered no, since no countdown ever ran to close the opportunity.
    onGameOverConfirmed.Invoke();
    if (continueOpportunityInProgress) {
        continueOpportunityInProgress = false;
        NotifyContinueOpportunityEnd();
    }
}

void ContinueManager::NotifyGameOverConfirmed() {
    ConfirmGameOver();
}

void ContinueManager::NotifyAskForContinueAnswer(bool canContinue) {
    if (canContinue) {
        Continue();
    } else {
        ConfirmGameOver();
    }
}

void ContinueManager::Continue() {
    continueCountdownInProgress = false;
    // Counted when a continue is granted, so an offer that was refused or ran out uses up none of
    // the allowance.
    ++continueUsedThisPlay;
    onContinueCountdownToggle.Invoke(false);
    // The game over is cancelled before onContinue fires, so its listeners run after the game has
    // left that state.
    if (GameFramework::Game* game = Game(); game != nullptr && game->IsGameOver()) {
        game->CancelGameOver();
    }
    Engine::Log::Info("Continue");
    onContinue.Invoke();
}

void ContinueManager::OnLoadGame() {
    // Runs before the fields are reset because StopCountdown does nothing once the running flag is
    // false; listeners and the end hook would then miss the close.
    StopCountdown();
    continueUsedThisPlay = 0;
    continueCountdownInProgress = false;
}

void ContinueManager::OnLoadGameEnd(bool reloadSceneAfter) {
    (void)reloadSceneAfter;
    if (continueCountdownInProgress) {
        StopCountdown();
        ConfirmGameOver();
    }
}

void ContinueManager::OnLevelCompleted(bool success) {
    (void)success;
    continueCountdownInProgress = false;
    onContinueCountdownToggle.Invoke(false);
}

void ContinueManager_Ads::NotifyContinueOpportunityStart(CanBeCalled onContinueCanBeCalled) {
    UniAds::AdsManager* ads = UniAds::AdsManager::Instance();
    if (ads != nullptr && ads->RewardedAdAvailable()) {
        onContinueCanBeCalled(true);
        // The answer may have confirmed or ended things; the front still hears of the offer.
        if (UniAds::AdsManager* still = UniAds::AdsManager::Instance()) {
            still->NotifyRewardedOpportunityStart(continue_rewardedAdId);
        }
        return;
    }
    onContinueCanBeCalled(false);
}

void ContinueManager_Ads::NotifyContinueOpportunityEnd() {
    if (UniAds::AdsManager* ads = UniAds::AdsManager::Instance()) {
        ads->NotifyRewardedOpportunityEnd(continue_rewardedAdId);
    }
}

// Without an ads manager the continue is granted at once. Otherwise the break's result decides,
// through NotifyAskForContinueAnswer: a break not rewarded confirms the game over.
void ContinueManager_Ads::OnAskForContinue() {
    UniAds::AdsManager* ads = UniAds::AdsManager::Instance();
    if (ads == nullptr) {
        Continue();
        return;
    }
    const Engine::Ref<ContinueManager_Ads> self(this);
    ads->ShowRewardedAd(continue_rewardedAdId, [self](bool rewarded) {
        if (ContinueManager_Ads* manager = self.get()) {
            manager->NotifyAskForContinueAnswer(rewarded);
        }
    });
}

void ContinueOpportunity_OnGameOver::OnGameOver() {
    if (ContinueManager* manager = ContinueManager::Instance()) {
        manager->NotifyContinueOpportunity();
    }
}

void ContinueButton::OnClick() {
    if (ContinueManager* manager = ContinueManager::Instance()) {
        manager->AskForContinue();
    }
}

void CountdownCounter::OnFrame() {
    Engine::UI::Text* text = textComponent.get();
    const ContinueManager* manager = ContinueManager::Instance();
    if (text == nullptr || manager == nullptr) {
        return;
    }
    const float left = std::max(manager->CountdownRemainingTime(), 0.f);
    // Rounding up shows 4.2 s as "5" and keeps "1" on display until the time is used up, when it
    // turns to "0".
    text->SetText(std::to_string(static_cast<int>(std::ceil(left))));
}

void ActivatorController_Continue::OnCreate() {
    // The first state applied at once, so the hidden state is hidden from the start.
    if (UniActivation::Activator* target = activator.get()) {
        target->SetFirstActiveState(0);
    }
    const Engine::Ref<ActivatorController_Continue> self(this);
    token = ContinueManager::onContinueCountdownToggle.Add([self](bool running) {
        if (ActivatorController_Continue* controller = self.get()) {
            if (UniActivation::Activator* target = controller->activator.get()) {
                target->SetSelectedIndex(running ? 1 : 0);
            }
        }
    });
}

void ActivatorController_Continue::OnDestroyed() {
    ContinueManager::onContinueCountdownToggle.Remove(token);
    token = 0;
}

}  // namespace GameFramework::SimpleGame
