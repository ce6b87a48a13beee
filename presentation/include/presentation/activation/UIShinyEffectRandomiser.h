#pragma once

#include <vector>

#include "anim/ShineEffect.h"
#include "engine/Component.h"
#include "engine/Object.h"
#include "engine/Random.h"
#include "engine/Routine.h"

namespace GameFramework::SimpleGame {

// Plays its shine effects at random intervals, one after another, with a random duration. It
// draws from a generator of its own: a cosmetic effect must not move the game's seeded sequence.
class UIShinyEffectRandomiser : public Engine::Component {
public:
    bool autoFill = true;
    std::vector<Engine::Ref<Engine::ShineEffect>> uiShinyEffects;
    float loopDelayMin = 1.f;
    float loopDelayMax = 3.f;
    float durationMin = 0.3f;
    float durationMax = 0.6f;
    float delayBetweenEffectsInDurationPercent = 0.5f;

    // Configuration: with autoFill, lists the shine effects of this object and its children.
    void AutoFill();

    float CurrentPlayDuration() const { return currentPlayDuration; }
    float RemainingTimeBeforeNextPlay() const { return remainingTimeBeforeNextPlay; }
    // Draws a duration and starts the effects in list order; a play that is still starting its
    // effects goes on beside the new one.
    void Play();

    void OnFirstFrame() override;
    void OnFrame() override;

private:
    Engine::Routine C_PlayEffects(float delay);

    Engine::RandomGenerator random_;
    float currentPlayDuration = 0.f;
    float remainingTimeBeforeNextPlay = 0.f;
};

}  // namespace GameFramework::SimpleGame
