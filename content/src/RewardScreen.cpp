/*
 * Builds the object tree for paying out a match: managers that hold the money and skin rewards,
 * and two panels that show and hand them over. The managers are created apart from the panels, and
 * the texts look them up by their Instance calls each time they are polled, so a missing manager
 * gives an empty text. Visibility inside the panels is wired through small switches: a button or
 * game component works an activator, which refers to a switch made by TwoWaySwitch over two
 * alternatives. Components that need references are mostly added while their object is inactive
 * and turned on once the references are set, so that order has to survive edits.
 */
#include "RewardScreen.h"

#include "MatchScreens.h"
#include "MatchUi.h"
#include "PolledTextToken.h"

#include "progression/MoneyManager.h"
#include "progression/shop/LockedBlock.h"
#include "progression/skins/SkinItems.h"
#include "progression/skins/SkinList.h"
#include "progression/skins/SkinSelectionComponents.h"
#include "progression/skins/SkinSelector.h"
#include "rewards/MoneyReward.h"
#include "rewards/SkinReward.h"
#include "ui/Image.h"
#include "ui/InputCapture.h"

namespace Content::RewardScreen {

namespace {

using Engine::UI::TextAlignment;
using GameFramework::SimpleGame::ClaimMoneyRewardActivator;
using GameFramework::SimpleGame::MoneyRewardManager;
using GameFramework::SimpleGame::SkinRewardManager;
using namespace Content::MatchUi;

// The reward as it stands, a break multiplying it.
std::string CurrentReward() {
    // Read afresh on each poll, so the text follows the manager when its amount changes and is
    // empty while there is no manager.
    const MoneyRewardManager* manager = MoneyRewardManager::Instance();
    return manager != nullptr ? std::to_string(manager->CurrentReward()) : std::string();
}

// Builds a switch between two alternatives: group 0 holds first, group 1 holds second. A null
// first leaves group 0 empty, which suits something that is either absent or shown, such as a late
// No, thanks button. Callers rely on this order, so swapping the groups would invert each switch
// in both panels.
UniActivation::Activator& TwoWaySwitch(Engine::World& world, Engine::Transform& parent,
                                       const char* name, Engine::SceneObject* first,
                                       Engine::SceneObject& second) {
    Engine::SceneObject& object = world.CreateObject(name, &parent);
    // The object stays inactive until its groups are assigned, so the activator first becomes
    // active with both groups in place.
    object.SetActive(false);
    auto& activator = object.AddComponent<UniActivation::Activator>();
    UniActivation::ActivationGroup off;
    if (first != nullptr) {
        off.sceneObjects.push_back(Engine::Ref<Engine::SceneObject>(first));
    }
    UniActivation::ActivationGroup on;
    on.sceneObjects.push_back(Engine::Ref<Engine::SceneObject>(&second));
    // The position in this list is the meaning: index 0 is the state before the event, index 1 the
    // state after it.
    activator.activationGroups = {off, on};
    object.SetActive(true);
    return activator;
}

}  // namespace

// Walks from the manager to the selector to its NameID item and stops at the first null, so a
// scene without a skin manager, a manager with no skin selected and a skin without that item all
// give an empty string. The skin panel polls this through a PolledTextToken.
std::string SkinToReward() {
    const SkinRewardManager* manager = SkinRewardManager::Instance();
    UniSkin::SkinSelector* selector =
        manager != nullptr ? manager->SelectedSkinToRewardSkinSelector() : nullptr;
    const auto* id = selector != nullptr
                         ? selector->GetSkinItem<UniSkin::SkinItem_StringBase>("NameID")
                         : nullptr;
    return id != nullptr ? id->GetString(0, 1) : std::string();
}

// Can be used alone by a scene that pays money but has no skins; CreateRewardManagers calls it
// first and adds the skin part.
void CreateMoneyRewardManagers(Engine::World& world) {
    world.CreateObject("MoneyManager").AddComponent<UniMoney::MoneyManager>();
    Engine::SceneObject& rewards = world.CreateObject("MoneyRewardManager");
    // The currency is set while the object is inactive, so the manager does not become active with
    // its money field still unset.
    rewards.SetActive(false);
    rewards.AddComponent<MoneyRewardManager>().money = kMoney;
    rewards.SetActive(true);
}

// CreateCarSkins has to run before this, since the CarSkins object is looked up by name once and
// not searched for again. Then the order is fixed: list, spawn, locked blocks, manager.
void CreateRewardManagers(Engine::World& world) {
    CreateMoneyRewardManagers(world);

    // One selector a car skin, in unlock order, each naming the block that keeps it locked.
    Engine::SceneObject& selectors = world.CreateObject("SkinRewardSelectors");
    auto& spawner = selectors.AddComponent<GameFramework::SimpleGame::Skin::SkinSelectorsSpawner>();
    // The car's skins (CreateCarSkins), in their unlock order.
    Engine::SceneObject* carSkins = world.Find("CarSkins");
    // Without a CarSkins object, or without a SkinList on it, the spawner is handed a null list
    // instead of the lookup being dereferenced.
    spawner.skinList = Engine::Ref<UniSkin::SkinList>(
        carSkins != nullptr ? carSkins->GetComponent<UniSkin::SkinList>() : nullptr);
    // The spawner needs its list before this call, and the loop below needs the selectors that the
    // call makes.
    spawner.Spawn();
    for (const Engine::Ref<UniSkin::SkinSelector>& selector : spawner.SkinSelectors()) {
        Engine::SceneObject& object = selector->sceneObject();
        // The block sits on the selector's own object and points back to that selector; the
        // reference component beside it lets other code reach the block from the same object.
        auto& block = object.AddComponent<LockedBlock>();
        block.skinSelector = selector;
        object.AddComponent<LockedBlock_Reference>().lockedBlock = Engine::Ref<LockedBlock>(&block);
    }
    Engine::SceneObject& skins = world.CreateObject("SkinRewardManager");
    // Activated last, when the spawner is assigned and the selectors already carry their blocks.
    skins.SetActive(false);
    skins.AddComponent<SkinRewardManager>().skinSelectorsSpawner =
        Engine::Ref<GameFramework::SimpleGame::Skin::SkinSelectorsSpawner>(&spawner);
    skins.SetActive(true);
}

void CreateRewardPanel(Engine::World& world, Engine::Transform& root) {
    // The money panel ends at 0.72 across and 0.2 up, while the skin panel starts at 0.735 and
    // 0.22, so the two do not overlap. A change to either set of anchors should keep that gap.
    Engine::SceneObject& panel = CreateMoneyPanel(world, root, {0.28f, 0.03f}, {0.72f, 0.2f});
    // The money panel gets its timing here because CreateMoneyPanel leaves it to the caller; the
    // skin panel sets its own.
    MatchScreens::ShowIn(panel, GameplayManagerVolteka::State::LevelCompleted);
    CreateSkinRewardPanel(world, root);
}

// Builds the amount and two choices, multiply then claim on the left and refuse on the right, and
// returns the panel without tying it to a match state. The reward managers are not created here.
Engine::SceneObject& CreateMoneyPanel(Engine::World& world, Engine::Transform& root,
                                      Engine::Vector2 anchorMin, Engine::Vector2 anchorMax) {
    Engine::SceneObject& panel = AddPanel(world, root, "RewardPanel", anchorMin, anchorMax);
    panel.AddComponent<Engine::UI::InputCapture>();
    Engine::Transform& at = panel.transform();
    // The token is a child of the panel and feeds the formatted amount below, so a multiplied
    // reward appears in the text without extra wiring.
    auto& reward =
        world.CreateObject("Reward_Value", &at).AddComponent<PolledTextToken>(&CurrentReward);
    auto& amount = AddFormatted(world, at, "Reward_Amount", {0.f, 0.55f}, {1.f, 1.f}, 30,
                                TextAlignment::MiddleCenter, "MoneyReward_Amount",
                                {Engine::Ref<GameKit::TextToken>(&reward)});
    // The text takes no raycasts, as it is there to be read and not pressed.
    amount.SetRaycastTarget(false);
    amount.SetColor({1.f, 0.85f, 0.3f, 1.f});

    // Left: ×3 until the break ran to its end, then Claim for the multiplied amount.
    auto& multiply = AddButton(world, at, "Reward_Multiply", {0.08f, 0.08f}, {0.48f, 0.5f}, {});
    auto& claim =
        AddButton(world, at, "Reward_Claim", {0.08f, 0.08f}, {0.48f, 0.5f}, "Button_Claim");
    claim.sceneObject().AddComponent<GameFramework::SimpleGame::ClaimMoneyRewardButton>();
    // Multiply and claim have the same anchors, so they must not show together: multiply is group
    // 0 and claim is group 1 of this switch.
    auto& claimSwitch =
        TwoWaySwitch(world, at, "Reward_ClaimSwitch", &multiply.sceneObject(), claim.sceneObject());
    Engine::SceneObject& claimObject = world.CreateObject("Reward_ClaimActivator", &at);
    // Made before the multiply button's component, which needs a reference to it, and kept
    // inactive until it has its own switch.
    claimObject.SetActive(false);
    auto& claimActivator = claimObject.AddComponent<ClaimMoneyRewardActivator>();
    claimActivator.activator = Engine::Ref<UniActivation::Activator>(&claimSwitch);
    claimObject.SetActive(true);
    // The button was created active, so it is turned off while its component receives the label
    // and the claim activator, then turned on again. The label reference matters here because the
    // button was made without a text key.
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
    // With no first object, group 0 is empty: before the switch turns, nothing stands in the
    // button's place.
    auto& refuseSwitch =
        TwoWaySwitch(world, at, "Reward_RefuseSwitch", nullptr, plain.sceneObject());
    Engine::SceneObject& refuse = world.CreateObject("Reward_RefuseActivator", &at);
    refuse.SetActive(false);
    refuse.AddComponent<GameFramework::SimpleGame::RefuseMoneyRewardButtonActivator>().activator =
        Engine::Ref<UniActivation::Activator>(&refuseSwitch);
    refuse.SetActive(true);
    return panel;
}

// Nests three decisions. The outermost switch picks between earning and the all-owned label;
// inside earning, a second one adds the unlocked screen below the bar; inside that screen, one
// swaps Get for Claim and another brings in the refusal. Hiding an outer object hides what is
// nested in it, so the inner switches need not know about the outer ones.
void CreateSkinRewardPanel(Engine::World& world, Engine::Transform& root) {
    using namespace GameFramework::SimpleGame;
    Engine::SceneObject& panel =
        AddPanel(world, root, "SkinRewardPanel", {0.735f, 0.22f}, {0.985f, 0.8f});
    panel.AddComponent<Engine::UI::InputCapture>();
    Engine::Transform& at = panel.transform();
    auto& skinName =
        world.CreateObject("SkinReward_Skin", &at).AddComponent<PolledTextToken>(&SkinToReward);

    // While a skin is left to earn: the bar toward it, then its unlocked screen.
    Engine::SceneObject& earning = world.CreateObject("SkinReward_Earning", &at);
    Engine::Transform& earn = earning.transform();
    AddFormatted(world, earn, "SkinReward_Next", {0.04f, 0.8f}, {0.96f, 0.97f}, 26,
                 TextAlignment::MiddleCenter, "SkinReward_Next",
                 {Engine::Ref<GameKit::TextToken>(&skinName)})
        .SetRaycastTarget(false);
    Engine::SceneObject& track =
        AddPanel(world, earn, "SkinReward_Bar", {0.08f, 0.64f}, {0.92f, 0.76f});
    track.GetComponent<Engine::UI::Image>()->SetColor({0.22f, 0.26f, 0.36f, 0.9f});
    // The fill spans its track from 0 to 1 both ways and is cut by the fill amount, so 0.25 shows
    // the left or right quarter without resizing. It starts at 0 to keep a full bar from showing
    // before the first update.
    Engine::SceneObject& fillObject =
        AddPanel(world, track.transform(), "SkinReward_BarFill", {0.f, 0.f}, {1.f, 1.f});
    auto* fill = fillObject.GetComponent<Engine::UI::Image>();
    fill->SetColor({1.f, 0.85f, 0.3f, 1.f});
    fill->SetType(Engine::UI::ImageType::Filled);
    fill->SetFillMethod(Engine::UI::FillMethod::Horizontal);
    fill->SetFillAmount(0.f);
    auto& percent = AddText(world, earn, "SkinReward_Percent", {0.04f, 0.5f}, {0.96f, 0.63f}, 26,
                            TextAlignment::MiddleCenter);
    percent.SetRaycastTarget(false);
    Engine::SceneObject& barObject = world.CreateObject("SkinReward_Progress", &earn);
    // The fill image and the percent text, which has no content of its own yet, are handed over
    // before the progress component becomes active.
    barObject.SetActive(false);
    auto& bar = barObject.AddComponent<SkinRewardUnlockProgressBar>();
    bar.fillImages = {Engine::Ref<Engine::UI::Image>(fill)};
    bar.progressText = Engine::Ref<Engine::UI::Text>(&percent);
    barObject.SetActive(true);

    Engine::SceneObject& unlocked = world.CreateObject("SkinReward_UnlockedScreen", &earn);
    Engine::Transform& open = unlocked.transform();
    AddLabel(world, open, "SkinReward_Unlocked", {0.04f, 0.34f}, {0.96f, 0.48f}, 26,
             TextAlignment::MiddleCenter, "SkinReward_Unlocked")
        .SetRaycastTarget(false);
    // The skin is the player's after a sponsored break watched to its end; then Claim takes it.
    auto& get =
        AddButton(world, open, "SkinReward_Get", {0.08f, 0.18f}, {0.92f, 0.32f}, "Button_GetSkin");
    auto& claim =
        AddButton(world, open, "SkinReward_Claim", {0.08f, 0.18f}, {0.92f, 0.32f}, "Button_Claim");
    claim.sceneObject().AddComponent<ClaimSkinRewardButton>();
    // Get and Claim share one rectangle, as in the money panel, with Get in group 0 and Claim in
    // group 1.
    auto& claimSwitch = TwoWaySwitch(world, open, "SkinReward_ClaimSwitch", &get.sceneObject(),
                                     claim.sceneObject());
    Engine::SceneObject& claimObject = world.CreateObject("SkinReward_ClaimActivator", &open);
    claimObject.SetActive(false);
    auto& claimActivator = claimObject.AddComponent<ClaimSkinRewardActivator>();
    claimActivator.activator = Engine::Ref<UniActivation::Activator>(&claimSwitch);
    claimObject.SetActive(true);
    // Comes after the claim activator exists, since the Get component refers to it; the button is
    // inactive while that reference is set.
    get.sceneObject().SetActive(false);
    get.sceneObject().AddComponent<GetSkinRewardButton>().claimRewardActivator =
        Engine::Ref<ClaimSkinRewardActivator>(&claimActivator);
    get.sceneObject().SetActive(true);
    auto& refuse = AddButton(world, open, "SkinReward_Refuse", {0.08f, 0.03f}, {0.92f, 0.16f},
                             "Button_NoThanks");
    refuse.sceneObject().AddComponent<RefuseSkinRewardButton>();
    auto& refuseSwitch =
        TwoWaySwitch(world, open, "SkinReward_RefuseSwitch", nullptr, refuse.sceneObject());
    Engine::SceneObject& refuseObject = world.CreateObject("SkinReward_RefuseActivator", &open);
    refuseObject.SetActive(false);
    refuseObject.AddComponent<RefuseSkinRewardButtonActivator>().activator =
        Engine::Ref<UniActivation::Activator>(&refuseSwitch);
    refuseObject.SetActive(true);
    // Group 0 is empty, so the bar, which lies outside the unlocked screen, is untouched by this
    // switch and stays above it.
    auto& unlockedSwitch =
        TwoWaySwitch(world, earn, "SkinReward_UnlockedSwitch", nullptr, unlocked);
    Engine::SceneObject& unlockedObject = world.CreateObject("SkinReward_UnlockedActivator", &earn);
    unlockedObject.SetActive(false);
    unlockedObject.AddComponent<SkinRewardUnlockedScreenActivator>().activator =
        Engine::Ref<UniActivation::Activator>(&unlockedSwitch);
    unlockedObject.SetActive(true);

    // Every car owned: nothing left to earn says so.
    auto& allOwned = AddLabel(world, at, "SkinReward_AllOwned", {0.04f, 0.3f}, {0.96f, 0.7f}, 26,
                              TextAlignment::MiddleCenter, "SkinReward_AllOwned");
    allOwned.SetRaycastTarget(false);
    auto& noMoreSwitch =
        TwoWaySwitch(world, at, "SkinReward_NoMoreSwitch", &earning, allOwned.sceneObject());
    Engine::SceneObject& noMore = world.CreateObject("SkinReward_NoMoreActivator", &at);
    noMore.SetActive(false);
    noMore.AddComponent<DeactivateIfNoMoreSkinToRewardActivator>().activator =
        Engine::Ref<UniActivation::Activator>(&noMoreSwitch);
    noMore.SetActive(true);

    // Tied to the match state here, so a caller that uses this function directly gets a panel that
    // already appears on completion.
    MatchScreens::ShowIn(panel, GameplayManagerVolteka::State::LevelCompleted);
}

}  // namespace Content::RewardScreen
