#pragma once

#include <string>

#include "engine/Component.h"
#include "engine/Object.h"
#include "engine/Routine.h"
#include "engine/SceneObject.h"
#include "framework/GameBehaviour.h"
#include "framework/MenuButton.h"
#include "presentation/activation/Activator.h"
#include "ui/Text.h"

namespace GameFramework::SimpleGame {

// The money a successful level earns, which an advertisement may multiply before it is given.
// One per scene; a second one warns and removes its own object.
class MoneyRewardManager : public GameBehaviour {
public:
    // Scene configuration.
    std::string money = "Gem";
    int rewardAvailableMultiply = 3;
    int firstReward = 10;
    float canRefuseRewardDelay = 2.f;

    static MoneyRewardManager* Instance();

    int CurrentReward() const { return currentReward; }
    const std::string& CurrentMoney() const { return money; }
    int CurrentAvailableMultiply() const { return rewardAvailableMultiply; }
    // Once per level: a later call (or a claim after it) multiplies nothing more.
    void MultiplyCurrentReward();
    // Adds the current reward to the money once; the reward is then spent.
    void GiveReward();
    bool RewardMultiplied() const { return multiplied; }
    bool RewardGiven() const { return given; }

protected:
    void OnAwake() override;
    void OnAwakeEnd() override;
    void OnLoadGame() override;
    void OnLoadGameEnd(bool reloadSceneAfter) override;
    void OnLevelCompleted(bool success) override;

private:
    // A reward earned and not yet given goes with the level that earned it, whichever way the
    // player leaves it.
    void GivePending();

    int currentReward = 0;
    bool multiplied = false;
    bool given = false;
};

// Writes the current reward into its label when enabled; with a layout rectangle it shows that
// again so the price tag fits the new text.
class MoneyRewardValueText : public Engine::Component {
public:
    Engine::Ref<Engine::UI::Text> label;
    Engine::Ref<Engine::SceneObject> priceTaglayoutRectTransform;

    void OnEnable() override;

private:
    bool rebuildInProgress = false;
};

// Index 0 when created; 1 once the advertisement's reward is obtained (the claim button).
class ClaimMoneyRewardActivator : public Engine::Component {
public:
    Engine::Ref<UniActivation::Activator> activator;

    void OnCreate() override;
    void NotifyRewardObtained();
};

// "×3" after a sponsored break: multiplies the reward when the break ran to its end.
class MultiplyMoneyRewardButton : public MenuButton {
public:
    static constexpr const char* rewardedAdId_multiplyMoney = "multiply_money";

    Engine::Ref<Engine::UI::Text> label;
    Engine::Ref<ClaimMoneyRewardActivator> claimRewardActivator;

    // The label: the localised "GetX" with every "{0}" the multiplier, upper case.
    static std::string LabelText(int multiplier);

    void OnEnable() override;
    void OnDisable() override;
    void OnClick() override;

private:
    bool waiting = false;
};

// Gives the current reward and restarts the game.
class ClaimMoneyRewardButton : public MenuButton {
public:
    void OnClick() override;
};

// Gives the plain reward and restarts the game (shown after a delay).
class RefuseMoneyRewardButton : public MenuButton {
public:
    void OnClick() override;
};

// Index 0 when created; each time it is enabled, index 1 after the manager's refuse delay of
// real time.
class RefuseMoneyRewardButtonActivator : public Engine::Component {
public:
    Engine::Ref<UniActivation::Activator> activator;

    void OnCreate() override;
    void OnEnable() override;

private:
    Engine::Routine Reveal(float seconds);
};

}  // namespace GameFramework::SimpleGame
