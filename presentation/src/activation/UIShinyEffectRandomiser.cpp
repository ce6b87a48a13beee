/*
 * Plays a group of shine effects at random intervals. A countdown drawn from the loop delay range
 * runs down in OnFrame; when it reaches zero, one random duration is given to the live effects,
 * and a routine starts them one after another. The draws come from the component's own generator,
 * which OnFirstFrame seeds before the first one.
 */
#include "presentation/activation/UIShinyEffectRandomiser.h"

#include <cstdint>

#include "engine/Random.h"
#include "engine/SceneObject.h"
#include "engine/Time.h"

namespace GameFramework::SimpleGame {

void UIShinyEffectRandomiser::AutoFill() {
    if (!autoFill) {
        return;
    }
    uiShinyEffects.clear();
    for (Engine::ShineEffect* effect :
         sceneObject().GetComponentsInChildren<Engine::ShineEffect>(true)) {
        uiShinyEffects.emplace_back(effect);
    }
}

void UIShinyEffectRandomiser::OnFirstFrame() {
    random_.Seed(static_cast<std::uint32_t>(GetInstanceId()));
    remainingTimeBeforeNextPlay = random_.Range(loopDelayMin, loopDelayMax);
}

void UIShinyEffectRandomiser::OnFrame() {
    remainingTimeBeforeNextPlay -= Engine::Time::deltaTime();
    if (remainingTimeBeforeNextPlay <= 0.f) {
        Play();
        remainingTimeBeforeNextPlay = random_.Range(loopDelayMin, loopDelayMax);
    }
}

void UIShinyEffectRandomiser::Play() {
    currentPlayDuration = random_.Range(durationMin, durationMax);
    for (const auto& ref : uiShinyEffects) {
        if (Engine::ShineEffect* effect = ref.get()) {
            effect->duration = currentPlayDuration;
        }
    }
    // The gap is a fraction of the drawn duration: 2 s with a fraction of 0.25 starts the effects
    // 0.5 s apart.
    StartRoutine(C_PlayEffects(currentPlayDuration * delayBetweenEffectsInDurationPercent));
}

Engine::Routine UIShinyEffectRandomiser::C_PlayEffects(float delay) {
    // Works on a copy, because AutoFill may rebuild the list while the routine is suspended
    // between two effects.
    const auto effects = uiShinyEffects;
    for (std::size_t i = 0; i < effects.size(); ++i) {
        if (i > 0) {
            co_await Engine::WaitSeconds{delay};
        }
        if (Engine::ShineEffect* effect = effects[i].get()) {
            effect->Play();
        }
    }
}

}  // namespace GameFramework::SimpleGame
