#pragma once

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Object.h"
#include "framework/MenuButton.h"
#include "presentation/activation/Activator.h"

namespace GameFramework::SimpleGame {

// Skips the current level after a sponsored break that ran to its end.
class SkipButton : public MenuButton {
public:
    static constexpr const char* skipButton_rewardedAdId = "skip_button";

    void OnClick() override;
};

// Index 1 while a rewarded advertisement is available, else 0.
class SkipButtonActivator : public Engine::Component {
public:
    Engine::Ref<UniActivation::Activator> activator;

    void OnEnable() override;
    void OnDisable() override;

private:
    void OnRewardedAvailable(bool available);

    Engine::Event<bool>::Token token = 0;
};

}  // namespace GameFramework::SimpleGame
