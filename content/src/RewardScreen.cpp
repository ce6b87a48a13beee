#include "RewardScreen.h"

#include "MatchScreens.h"
#include "MatchUi.h"
#include "PolledTextToken.h"

#include "progression/MoneyManager.h"
#include "rewards/MoneyReward.h"
#include "ui/Image.h"
#include "ui/InputCapture.h"

namespace Content::RewardScreen {

namespace {

using Engine::UI::TextAlignment;
using GameFramework::SimpleGame::ClaimMoneyRewardActivator;
using GameFramework::SimpleGame::MoneyRewardManager;
using namespace Content::MatchUi;

// The reward as it stands, a break multiplying it.
std::string CurrentReward() {
    const MoneyRewardManager* manager = MoneyRewardManager::Instance();
    return manager != nullptr ? std::to_string(manager->CurrentReward()) : std::string();
}

UniActivation::Activator& TwoWaySwitch(Engine::World& world, Engine::Transform& parent,
                                       const char* name, Engine::SceneObject* first,
                                       Engine::SceneObject& second) {
    Engine::SceneObject& object = world.CreateObject(name, &parent);
    object.SetActive(false);
    auto& activator = object.AddComponent<UniActivation::Activator>();
    UniActivation::ActivationGroup off;
    if (first != nullptr) {
        off.sceneObjects.push_back(Engine::Ref<Engine::SceneObject>(first));
    }
    UniActivation::ActivationGroup on;
    on.sceneObjects.push_back(Engine::Ref<Engine::SceneObject>(&second));
    activator.activationGroups = {off, on};
    object.SetActive(true);
    return activator;
}

}  // namespace

void CreateRewardManagers(Engine::World& world) {
    world.CreateObject("MoneyManager").AddComponent<UniMoney::MoneyManager>();
    Engine::SceneObject& rewards = world.CreateObject("MoneyRewardManager");
    rewards.SetActive(false);
    rewards.AddComponent<MoneyRewardManager>().money = kMoney;
    rewards.SetActive(true);
}

void CreateRewardPanel(Engine::World& world, Engine::Transform& root) {
    Engine::SceneObject& panel =
        AddPanel(world, root, "RewardPanel", {0.28f, 0.03f}, {0.72f, 0.2f});
    panel.AddComponent<Engine::UI::InputCapture>();
    Engine::Transform& at = panel.transform();
    auto& reward =
        world.CreateObject("Reward_Value", &at).AddComponent<PolledTextToken>(&CurrentReward);
    auto& amount = AddFormatted(world, at, "Reward_Amount", {0.f, 0.55f}, {1.f, 1.f}, 30,
                                TextAlignment::MiddleCenter, "MoneyReward_Amount",
                                {Engine::Ref<GameKit::TextToken>(&reward)});
    amount.SetRaycastTarget(false);
    amount.SetColor({1.f, 0.85f, 0.3f, 1.f});

    // Left: ×3 until the break ran to its end, then Claim for the multiplied amount.
    auto& multiply = AddButton(world, at, "Reward_Multiply", {0.08f, 0.08f}, {0.48f, 0.5f}, {});
    auto& claim =
        AddButton(world, at, "Reward_Claim", {0.08f, 0.08f}, {0.48f, 0.5f}, "Button_Claim");
    claim.sceneObject().AddComponent<GameFramework::SimpleGame::ClaimMoneyRewardButton>();
    auto& claimSwitch =
        TwoWaySwitch(world, at, "Reward_ClaimSwitch", &multiply.sceneObject(), claim.sceneObject());
    Engine::SceneObject& claimObject = world.CreateObject("Reward_ClaimActivator", &at);
    claimObject.SetActive(false);
    auto& claimActivator = claimObject.AddComponent<ClaimMoneyRewardActivator>();
    claimActivator.activator = Engine::Ref<UniActivation::Activator>(&claimSwitch);
    claimObject.SetActive(true);
    multiply.sceneObject().SetActive(false);
    auto& multiplyButton =
        multiply.sceneObject().AddComponent<GameFramework::SimpleGame::MultiplyMoneyRewardButton>();
    multiplyButton.label = Engine::Ref<Engine::UI::Text>(ButtonLabel(multiply));
    multiplyButton.claimRewardActivator = Engine::Ref<ClaimMoneyRewardActivator>(&claimActivator);
    multiply.sceneObject().SetActive(true);

    // Right: the plain amount, offered after a moment.
    auto& plain =
        AddButton(world, at, "Reward_NoThanks", {0.52f, 0.08f}, {0.92f, 0.5f}, "Button_NoThanks");
    plain.sceneObject().AddComponent<GameFramework::SimpleGame::RefuseMoneyRewardButton>();
    auto& refuseSwitch =
        TwoWaySwitch(world, at, "Reward_RefuseSwitch", nullptr, plain.sceneObject());
    Engine::SceneObject& refuse = world.CreateObject("Reward_RefuseActivator", &at);
    refuse.SetActive(false);
    refuse.AddComponent<GameFramework::SimpleGame::RefuseMoneyRewardButtonActivator>().activator =
        Engine::Ref<UniActivation::Activator>(&refuseSwitch);
    refuse.SetActive(true);

    MatchScreens::ShowIn(panel, GameplayManagerVolteka::State::LevelCompleted);
}

}  // namespace Content::RewardScreen
