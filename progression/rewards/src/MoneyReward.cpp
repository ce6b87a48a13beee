/*
 * Carries a level's money reward from being earned to being paid. Completing a level sets the
 * amount, a rewarded break may multiply it, and claiming or refusing pays it and restarts the
 * game. The multiplied and given flags make each step happen once per level, and a reward still
 * unpaid when the game or the manager ends is paid then. The remaining components display the
 * amount and reveal the buttons.
 */
#include "rewards/MoneyReward.h"

#include <algorithm>
#include <limits>

#include "ads/AdsManager.h"
#include "core/SimpleSingleton.h"
#include "engine/Log.h"
#include "framework/Game.h"
#include "framework/SimpleSingletonLookup.h"
#include "presentation/Localisation.h"
#include "presentation/TextCase.h"
#include "progression/MoneyManager.h"

namespace GameFramework::SimpleGame {

using Registry = GameKit::SimpleSingleton<MoneyRewardManager>;

namespace {

// Multiplies in 64 bits, then limits the result to 0 up to the largest int: 10 × 3 gives 30, while
// 1,000,000,000 × 3 gives 2,147,483,647 instead of overflowing.
int SaturatingMultiply(int value, int factor) {
    const long long product = static_cast<long long>(value) * factor;
    return static_cast<int>(std::clamp<long long>(product, 0, std::numeric_limits<int>::max()));
}

// Pays before restarting. GiveReward marks the reward as given, so GivePending adds nothing more
// if the restart ends the game or this manager.
void GiveAndRestart() {
    if (MoneyRewardManager* manager = MoneyRewardManager::Instance()) {
        manager->GiveReward();
    }
    if (Game* game = Game::Instance()) {
        game->Restart();
    }
}

}  // namespace

MoneyRewardManager* MoneyRewardManager::Instance() {
    return FindSimpleSingleton<MoneyRewardManager>();
}

void MoneyRewardManager::OnAwake() {
    Registry::Register(*this, true);
}

void MoneyRewardManager::OnAwakeEnd() {
    // Only the registered manager pays, so a duplicate being removed gives no money. The check has
    // to come before Unregister, after which it could no longer match.
    if (Registry::instance() == this) {
        GivePending();
    }
    Registry::Unregister(*this);
}

void MoneyRewardManager::GivePending() {
    if (!given && currentReward > 0) {
        GiveReward();
    }
}

void MoneyRewardManager::OnLoadGameEnd(bool reloadSceneAfter) {
    (void)reloadSceneAfter;
    GivePending();
}

void MoneyRewardManager::OnLoadGame() {
    currentReward = 0;
    multiplied = false;
    given = false;
}

void MoneyRewardManager::OnLevelCompleted(bool success) {
    // Money is never taken away by a reward.
    currentReward = success ? std::max(firstReward, 0) : 0;
    multiplied = false;
    given = false;
}

void MoneyRewardManager::MultiplyCurrentReward() {
    // A reward already paid stays as it is, so a break that ends after the claim changes nothing.
    if (multiplied || given) {
        return;
    }
    multiplied = true;
    currentReward = SaturatingMultiply(currentReward, std::max(rewardAvailableMultiply, 0));
}

void MoneyRewardManager::GiveReward() {
    if (given) {
        Engine::Log::Info("MoneyRewardManager : GiveReward : already given");
        return;
    }
    // Marked before the money is added, so a call made in reaction to AddMoney cannot pay twice.
    // The mark also stands when the amount is zero or no money manager exists; a later call for
    // the same level does not try again.
    given = true;
    Engine::Log::Info("MoneyRewardManager : GiveReward : " + std::to_string(currentReward) + " " +
                      money);
    if (currentReward <= 0) {
        return;
    }
    if (UniMoney::MoneyManager* moneyManager = UniMoney::MoneyManager::Instance()) {
        moneyManager->AddMoney(money, currentReward);
    } else {
        Engine::Log::Warning("MoneyRewardManager : GiveReward : no money manager: nothing given");
    }
}

void MoneyRewardValueText::OnEnable() {
    // The amount is read only here, so a label that is already enabled keeps its old number after
    // a multiplication until it is enabled again.
    const MoneyRewardManager* manager = MoneyRewardManager::Instance();
    if (Engine::UI::Text* text = label.get()) {
        text->SetText(std::to_string(manager != nullptr ? manager->CurrentReward() : 0));
    }
    Engine::SceneObject* rect = priceTaglayoutRectTransform.get();
    if (rect == nullptr || rebuildInProgress) {
        return;
    }
    // Showing the tag again lays it out for the new text; the mark keeps that re-entry out.
    rebuildInProgress = true;
    rect->SetActive(false);
    rect->SetActive(true);
    rebuildInProgress = false;
}

void ClaimMoneyRewardActivator::OnCreate() {
    // The first state applied at once, so the hidden state is hidden from the start.
    if (UniActivation::Activator* target = activator.get()) {
        target->SetFirstActiveState(0);
    }
}

void ClaimMoneyRewardActivator::NotifyRewardObtained() {
    if (UniActivation::Activator* target = activator.get()) {
        target->SetSelectedIndex(1);
    }
}

std::string MultiplyMoneyRewardButton::LabelText(int multiplier) {
    std::string text = UniLocalisation::Localisation::GetString("GetX");
    const std::string value = std::to_string(multiplier);
    // The search resumes after the inserted number, so replaced text is not scanned again. With a
    // multiplier of 3, a text such as "Get x{0}" would come out as "GET X3".
    for (std::size_t at = text.find("{0}"); at != std::string::npos;
         at = text.find("{0}", at + value.size())) {
        text.replace(at, 3, value);
    }
    return UniLocalisation::ToUpper(text);
}

void MultiplyMoneyRewardButton::OnEnable() {
    const MoneyRewardManager* manager = MoneyRewardManager::Instance();
    if (Engine::UI::Text* text = label.get()) {
        text->SetText(LabelText(manager != nullptr ? manager->CurrentAvailableMultiply() : 0));
    }
    if (UniAds::AdsManager* ads = UniAds::AdsManager::Instance()) {
        ads->NotifyRewardedOpportunityStart(rewardedAdId_multiplyMoney);
    }
}

void MultiplyMoneyRewardButton::OnDisable() {
    if (UniAds::AdsManager* ads = UniAds::AdsManager::Instance()) {
        ads->NotifyRewardedOpportunityEnd(rewardedAdId_multiplyMoney);
    }
}

void MultiplyMoneyRewardButton::OnClick() {
    UniAds::AdsManager* ads = UniAds::AdsManager::Instance();
    // One break at a time: a second press while one runs asks for nothing.
    if (ads == nullptr || waiting) {
        return;
    }
    // Set before the request so that an answer given during the call can clear it. Until the
    // answer comes, further presses are ignored.
    waiting = true;
    const Engine::Ref<MultiplyMoneyRewardButton> self(this);
    ads->ShowRewardedAd(rewardedAdId_multiplyMoney, [self](bool rewarded) {
        MultiplyMoneyRewardButton* button = self.get();
        if (button == nullptr) {
            return;
        }
        button->waiting = false;
        if (!rewarded) {
            return;
        }
        // The multiplication comes before the claim is revealed, so a value label enabled by that
        // reveal reads the new amount: 30 rather than 10 with the default settings.
        if (MoneyRewardManager* manager = MoneyRewardManager::Instance()) {
            manager->MultiplyCurrentReward();
        }
        if (ClaimMoneyRewardActivator* claim = button->claimRewardActivator.get()) {
            claim->NotifyRewardObtained();
        }
    });
}

void ClaimMoneyRewardButton::OnClick() {
    GiveAndRestart();
}

// Takes the same path as the claim: it pays whatever the current reward is, which is the plain
// amount as long as no multiplication took place.
void RefuseMoneyRewardButton::OnClick() {
    GiveAndRestart();
}

void RefuseMoneyRewardButtonActivator::OnCreate() {
    // The first state applied at once, so the hidden state is hidden from the start.
    if (UniActivation::Activator* target = activator.get()) {
        target->SetFirstActiveState(0);
    }
}

void RefuseMoneyRewardButtonActivator::OnEnable() {
    const MoneyRewardManager* manager = MoneyRewardManager::Instance();
    // The delay is read at each enable; without a manager it is 0.
    StartRoutine(Reveal(manager != nullptr ? manager->canRefuseRewardDelay : 0.f));
}

Engine::Routine RefuseMoneyRewardButtonActivator::Reveal(float seconds) {
    co_await Engine::WaitRealSeconds{seconds};
    // The activator is looked up after the wait, not before, because it may have gone in the
    // meantime.
    if (UniActivation::Activator* target = activator.get()) {
        target->SetSelectedIndex(1);
    }
}

}  // namespace GameFramework::SimpleGame
