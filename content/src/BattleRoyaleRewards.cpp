/*
 * Pays a battle-royale match through the shared MoneyRewardManager. One component listens for the
 * mode's pre-level-completed event and writes the amount for the match's outcome into the manager;
 * another polls the manager each frame and shows the reward panel while an amount is waiting. The
 * two never call each other: the manager carries the state between them. The amount has to be
 * written before completion, because the manager takes it then.
 */
#include "BattleRoyaleRewards.h"

#include "RewardScreen.h"

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/SceneObject.h"
#include "framework/Game.h"
#include "gameplay/manager/GameManager.h"
#include "modes/BattleRoyaleMoney.h"
#include "modes/GameModeBattleRoyale.h"
#include "rewards/MoneyReward.h"

namespace Content::BattleRoyaleRewards {

namespace {

using GameFramework::SimpleGame::MoneyRewardManager;

// Null without a gameplay manager, with a manager of another type, or in another mode, so callers
// test the result.
GameModeBattleRoyale* CurrentMode() {
    const auto* manager =
        dynamic_cast<const GameManager*>(GameKit::GameplayManager::InstanceDoNotFind());
    return manager != nullptr ? dynamic_cast<GameModeBattleRoyale*>(manager->gameMode()) : nullptr;
}

// Sets the level's reward from the way the match ended, before the level completes and the
// reward manager takes it.
class MatchMoneyByRank : public Engine::Component {
public:
    void OnCreate() override {
        money_ = BattleRoyale::LoadMatchMoney();
        // The handler holds a Ref and not a bare this, so a call that finds the component gone
        // does nothing.
        const Engine::Ref<MatchMoneyByRank> self(this);
        token_ = GameModeBattleRoyale::onPreLevelCompleted.Add([self] {
            if (MatchMoneyByRank* reward = self.get()) {
                reward->Apply();
            }
        });
    }
    // The event is static and outlives this component, so the handler is taken off by its token.
    void OnDestroyed() override { GameModeBattleRoyale::onPreLevelCompleted.Remove(token_); }

private:
    void Apply() const {
        MoneyRewardManager* rewards = MoneyRewardManager::Instance();
        const GameModeBattleRoyale* mode = CurrentMode();
        if (rewards == nullptr || mode == nullptr) {
            return;
        }
        const auto& verdict = mode->runtime().roundOverData;
        // Stays empty when the match ended without a place in the last round; AmountFor then gets
        // the state and no rank.
        std::optional<int> rank;
        if (verdict && verdict->lastRoundLocalPlayerRanking) {
            rank = *verdict->lastRoundLocalPlayerRanking;
        }
        rewards->money = money_.money;
        rewards->firstReward = money_.AmountFor(mode->state(), rank);
    }

    BattleRoyale::MatchMoney money_;
    Engine::Event<>::Token token_ = 0;
};

// Shows the panel while the completed level has a reward that is not given yet.
class ShowWhileRewardPending : public Engine::Component {
public:
    explicit ShowWhileRewardPending(Engine::SceneObject& panel) : panel_(&panel) {}

    void OnFrame() override {
        Engine::SceneObject* panel = panel_.get();
        if (panel == nullptr) {
            return;
        }
        const GameFramework::Game* game = GameFramework::Game::Instance();
        const MoneyRewardManager* rewards = MoneyRewardManager::Instance();
        const bool show = game != nullptr && game->IsLevelCompleted() && rewards != nullptr &&
                          rewards->CurrentReward() > 0 && !rewards->RewardGiven();
        // Touches the panel only when the answer changes, not on every frame.
        if (panel->activeSelf() != show) {
            panel->SetActive(show);
        }
    }

private:
    Engine::Ref<Engine::SceneObject> panel_;
};

}  // namespace

void CreateRewardManagers(Engine::World& world) {
    RewardScreen::CreateMoneyRewardManagers(world);
    world.CreateObject("MatchMoneyByRank").AddComponent<MatchMoneyByRank>();
}

void CreateRewardPanel(Engine::World& world, Engine::Transform& root) {
    Engine::SceneObject& panel =
        RewardScreen::CreateMoneyPanel(world, root, {0.735f, 0.5f}, {0.985f, 0.8f});
    panel.SetActive(false);
    // The switch has an object of its own, since the panel it must turn on starts inactive.
    world.CreateObject("RewardPanel follows the reward", &root)
        .AddComponent<ShowWhileRewardPending>(panel);
}

}  // namespace Content::BattleRoyaleRewards
