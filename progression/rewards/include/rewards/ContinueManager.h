#pragma once

#include <functional>

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Object.h"
#include "framework/GameBehaviour.h"
#include "framework/MenuButton.h"
#include "presentation/activation/Activator.h"
#include "ui/Text.h"

namespace GameFramework::SimpleGame {

// The continue offer after a game over: a countdown while the offer stands; taking it continues
// the game, letting it run out (or refusing) confirms the game over. One per scene.
class ContinueManager : public GameBehaviour {
public:
    using CanBeCalled = std::function<void(bool)>;

    static inline Engine::Event<> onContinue;
    static inline Engine::Event<bool> onContinueCountdownToggle;
    static inline Engine::Event<> onGameOverConfirmed;

    // Scene configuration.
    int maxContinueByPlay = 1;
    float continueCountdownDuration = 5.f;

    static ContinueManager* Instance();

    float CountdownRemainingTime() const { return continueCountdownRemainingTime; }
    bool CountdownInProgress() const { return continueCountdownInProgress; }
    bool OpportunityInProgress() const { return continueOpportunityInProgress; }
    int ContinueUsedThisPlay() const { return continueUsedThisPlay; }

    void NotifyContinueOpportunity();
    // Only while the countdown runs.
    void AskForContinue();
    void NotifyGameOverConfirmed();
    void NotifyAskForContinueAnswer(bool canContinue);

    void OnFrame() override;

protected:
    virtual void NotifyContinueOpportunityStart(CanBeCalled onContinueCanBeCalled) {
        (void)onContinueCanBeCalled;
    }
    virtual void NotifyContinueOpportunityEnd() {}
    virtual void OnAskForContinue() { Continue(); }

    void OnAwake() override;
    void OnAwakeEnd() override;
    void OnLoadGame() override;
    void OnLoadGameEnd(bool reloadSceneAfter) override;
    void OnLevelCompleted(bool success) override;

    void Continue();
    void ConfirmGameOver();

private:
    void OnContinueCanBeCalled(bool can);
    void StopCountdown();

    bool continueCountdownInProgress = false;
    float continueCountdownRemainingTime = 0.f;
    int continueUsedThisPlay = 0;
    bool waitForContinueCanBeCalledConfirmation = false;
    bool continueOpportunityInProgress = false;
};

// The continue offer paid for with a sponsored break.
class ContinueManager_Ads : public ContinueManager {
public:
    static constexpr const char* continue_rewardedAdId = "continue";

protected:
    void NotifyContinueOpportunityStart(CanBeCalled onContinueCanBeCalled) override;
    void NotifyContinueOpportunityEnd() override;
    void OnAskForContinue() override;
};

// Offers a continue at every game over.
class ContinueOpportunity_OnGameOver : public GameBehaviour {
protected:
    void OnGameOver() override;
};

class ContinueButton : public MenuButton {
public:
    void OnClick() override;
};

// The countdown's whole seconds, rounded up, every frame.
class CountdownCounter : public Engine::Component {
public:
    Engine::Ref<Engine::UI::Text> textComponent;

    void OnFrame() override;
};

// Index 1 while the continue countdown runs, else 0.
class ActivatorController_Continue : public Engine::Component {
public:
    Engine::Ref<UniActivation::Activator> activator;

    void OnCreate() override;
    void OnDestroyed() override;

private:
    Engine::Event<bool>::Token token = 0;
};

}  // namespace GameFramework::SimpleGame
