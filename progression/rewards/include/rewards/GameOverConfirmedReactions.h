#pragma once

#include <string>

#include "engine/Component.h"
#include "engine/Event.h"
#include "presentation/haptics/HapticFeedbackManager.h"

// What happens once a game over is confirmed (the continue offer declined, run out or not made).
namespace GameFramework::SimpleGame::Ads {

// Base: listens to the confirmation from creation to destruction.
class OnGameOverConfirmed : public Engine::Component {
public:
    void OnCreate() override;
    void OnDestroyed() override;

protected:
    virtual void OnConfirmed() = 0;

private:
    Engine::Event<>::Token token = 0;
};

class AddMoneyOnGameOverConfirmed : public OnGameOverConfirmed {
public:
    std::string moneyName;
    int moneyToGive = 1;

protected:
    void OnConfirmed() override;
};

class InterstitialPlacementOnGameOverConfirmed : public OnGameOverConfirmed {
protected:
    void OnConfirmed() override;
};

}  // namespace GameFramework::SimpleGame::Ads

namespace GameFramework::SimpleGame::HapticFeedback {

class HapticFeedbackOnGameOverConfirmed : public Ads::OnGameOverConfirmed {
public:
    UniHapticFeedback::EHapticFeedbackType feedbackType =
        UniHapticFeedback::EHapticFeedbackType::Failure;

protected:
    void OnConfirmed() override;
};

}  // namespace GameFramework::SimpleGame::HapticFeedback
