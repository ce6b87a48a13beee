#pragma once

#include <vector>

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Object.h"
#include "engine/Routine.h"
#include "framework/GameBehaviour.h"
#include "framework/MenuButton.h"
#include "presentation/activation/Activator.h"
#include "progression/skins/SkinSelector.h"
#include "ui/Image.h"
#include "ui/Text.h"

namespace GameFramework::SimpleGame::Skin {
class SkinSelectorsSpawner;
}

namespace GameFramework::SimpleGame {

// Completed levels earn the next locked skin of the spawner's list: a few levels each, then the
// skin is offered (claimed, or refused). One per scene; a second one warns and removes its own
// object. Only the count and where the next search starts are stored.
class SkinRewardManager : public GameBehaviour {
public:
    static constexpr const char* currentSkinUnlockProgressKey =
        "SkinRewardManager_CurrentSkinUnlockProgress";
    static constexpr const char* currentSkinToRewardIndexKey =
        "SkinRewardManager_CurrentSkinToRewardIndex";

    static inline Engine::Event<> onSkinUnlockProgress;
    static inline Engine::Event<> onSkinUnlocked;
    static inline Engine::Event<> onSelectSkinToReward;

    // Scene configuration.
    int levelToCompleteBeforeUnlockingSkin = 3;
    float canRefuseRewardDelay = 2.f;
    float animateSkinUnlockProgressDuration = 0.5f;
    float unlockDelay = 1.f;
    // The rewardable skins, in reward order; each selector names its LockedBlock.
    Engine::Ref<Skin::SkinSelectorsSpawner> skinSelectorsSpawner;

    static SkinRewardManager* Instance();

    bool SkinToRewardHasBeenSelected() const { return skinToRewardHasBeenSelected; }
    bool SkinToRewardAvailable() const { return selectedSkinToRewardSkinSelector.IsLive(); }
    UniSkin::SkinSelector* SelectedSkinToRewardSkinSelector() const {
        return selectedSkinToRewardSkinSelector.get();
    }
    float SkinUnlockProgressPercent() const { return currentSkinUnlockProgressPercent; }
    float LastSkinUnlockProgressPercent() const { return lastSkinUnlockProgressPercent; }
    bool SkinUnlockHasProgressed() const { return skinUnlockHasProgressed; }
    bool SkinHasBeenUnlocked() const { return skinUnlockHasBeenUnlocked; }
    // Claimed or refused: the unlocked skin is settled for this manager's life.
    bool RewardSettled() const { return settled; }

    // Makes the unlocked skin the player's and owned. Once, and only after it was unlocked.
    void GiveReward();
    // The next search starts after the refused skin. Once, as GiveReward.
    void LoseReward();

    // Owned when its lock key holds 1 or it costs nothing; a selector without its block is
    // treated as owned, so it is never offered.
    static bool IsOwned(UniSkin::SkinSelector& selector);
    static float Percent(int progress, int needed);

protected:
    void OnAwake() override;
    void OnAwakeEnd() override;
    void OnLevelCompleted(bool success) override;

private:
    void SelectSkinToReward();

    bool registered = false;
    bool skinUnlockHasProgressed = false;
    bool skinUnlockHasBeenUnlocked = false;
    float currentSkinUnlockProgressPercent = 0.f;
    float lastSkinUnlockProgressPercent = 0.f;
    Engine::Ref<UniSkin::SkinSelector> selectedSkinToRewardSkinSelector;
    bool skinToRewardHasBeenSelected = false;
    int currentSkinUnlockProgress = 0;
    bool settled = false;
};

// Index 0 when created; 1 once the advertisement's reward is obtained (the claim button).
class ClaimSkinRewardActivator : public Engine::Component {
public:
    Engine::Ref<UniActivation::Activator> activator;

    void OnCreate() override;
    void NotifyRewardObtained();
    bool RewardObtained() const { return obtained; }

private:
    bool obtained = false;
};

// Gives the unlocked skin and restarts the game.
class ClaimSkinRewardButton : public MenuButton {
public:
    void OnClick() override;
};

// Reveals the claim after a sponsored break watched to its end.
class GetSkinRewardButton : public MenuButton {
public:
    static constexpr const char* rewardedAdId_getSkin = "get_skin";

    Engine::Ref<ClaimSkinRewardActivator> claimRewardActivator;

    void OnEnable() override;
    void OnDisable() override;
    void OnClick() override;

private:
    bool waiting = false;
};

// Refuses the unlocked skin and restarts the game.
class RefuseSkinRewardButton : public MenuButton {
public:
    void OnClick() override;
};

// Index 0 when created; each time it is enabled, index 1 after the manager's refuse delay of
// real time.
class RefuseSkinRewardButtonActivator : public Engine::Component {
public:
    Engine::Ref<UniActivation::Activator> activator;

    void OnCreate() override;
    void OnEnable() override;

private:
    Engine::Routine Reveal(float seconds);
};

// The progress toward the next skin: fill images and "NN%", animated from the last value.
class SkinRewardUnlockProgressBar : public Engine::Component {
public:
    std::vector<Engine::Ref<Engine::UI::Image>> fillImages;
    Engine::Ref<Engine::UI::Text> progressText;

    float CurrentProgress() const { return currentProgress; }
    // p × 100 to the nearest integer (halves to the even one) and "%".
    static std::string ProgressText(float p);

    void OnFirstFrame() override;
    void OnFrame() override;
    void OnDestroyed() override;

private:
    void Show(float p);
    void Animate();

    float currentProgress = 0.f;
    bool initialized = false;
    bool animating = false;
    float animateFrom = 0.f;
    float elapsed = 0.f;
    Engine::Event<>::Token token = 0;
};

// Index 0 from its creation; index 1 the manager's unlock delay of game time after the unlock.
class SkinRewardUnlockedScreenActivator : public Engine::Component {
public:
    Engine::Ref<UniActivation::Activator> activator;

    void OnCreate() override;
    void OnFirstFrame() override;
    void OnDestroyed() override;

private:
    void React();
    Engine::Routine Reveal(float seconds);

    Engine::Event<>::Token token = 0;
};

// Index 0 when created; 1 once the skin is unlocked.
class DeactivateIfSkinUnlockedActivator : public Engine::Component {
public:
    Engine::Ref<UniActivation::Activator> activator;

    void OnCreate() override;
    void OnDestroyed() override;

private:
    Engine::Event<>::Token token = 0;
};

// Index 1 while there is nothing left to reward, else 0.
class DeactivateIfNoMoreSkinToRewardActivator : public Engine::Component {
public:
    Engine::Ref<UniActivation::Activator> activator;

    void OnCreate() override;
    void OnDestroyed() override;

private:
    void React();

    Engine::Event<>::Token token = 0;
};

// Makes a preview skin user show the skin being earned.
class SetSkinToReward : public Engine::Component {
public:
    Engine::Ref<UniSkin::SkinUserBase> skinUser;

    void OnCreate() override;
    void OnDestroyed() override;

private:
    void React();

    Engine::Event<>::Token token = 0;
};

}  // namespace GameFramework::SimpleGame
