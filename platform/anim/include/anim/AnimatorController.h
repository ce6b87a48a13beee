#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "anim/AnimationClip.h"

namespace Engine {

class Animator;
struct AnimatorState;

// Code attached to a state, run by the animator that is in that state.
class StateBehaviour {
public:
    virtual ~StateBehaviour() = default;
    virtual void OnStateEnter(Animator& animator, const AnimatorState& state) {
        (void)animator;
        (void)state;
    }
    virtual void OnStateExit(Animator& animator, const AnimatorState& state) {
        (void)animator;
        (void)state;
    }
    // Every update the animator spends in the state, with the update's time step.
    virtual void OnStateUpdate(Animator& animator, const AnimatorState& state, float deltaTime) {
        (void)animator;
        (void)state;
        (void)deltaTime;
    }
};

struct AnimatorState {
    std::string name;
    // Seconds one pass of normalised time 0 to 1 takes at speed 1.
    float length = 1.f;
    float speed = 1.f;
    // A float parameter multiplying the speed; none when empty. A negative product plays
    // backwards.
    std::string speedParameter;
    // A looping state wraps its normalised time; any other holds at 0 and 1.
    bool loop = false;
    AnimationClip clip;
    std::vector<std::shared_ptr<StateBehaviour>> behaviours;
};

struct AnimatorTransition {
    // Empty: from any state.
    std::string from;
    // Empty: when `from` (not looping) reaches its end.
    std::string trigger;
    std::string to;
};

// States, parameters and transitions of an animator, built in code. The first state added is
// the default one.
class AnimatorController {
public:
    AnimatorState& AddState(std::string name, float length, AnimationClip clip = {});
    AnimatorController& AddFloat(std::string name, float defaultValue = 0.f);
    AnimatorController& AddTrigger(std::string name);
    // On trigger T in state `from` (any state when empty) go to `to`.
    AnimatorController& AddTransition(std::string from, std::string trigger, std::string to);
    // When `from` plays forward to its end go to `to`.
    AnimatorController& AddExitTransition(std::string from, std::string to);

    const AnimatorState* FindState(std::string_view name) const;
    int StateIndex(std::string_view name) const;
    const std::vector<AnimatorState>& states() const { return states_; }
    std::vector<AnimatorState>& states() { return states_; }
    const std::vector<AnimatorTransition>& transitions() const { return transitions_; }

    struct FloatParameter {
        std::string name;
        float defaultValue = 0;
    };
    const std::vector<FloatParameter>& floats() const { return floats_; }
    const std::vector<std::string>& triggers() const { return triggers_; }

private:
    std::vector<AnimatorState> states_;
    std::vector<AnimatorTransition> transitions_;
    std::vector<FloatParameter> floats_;
    std::vector<std::string> triggers_;
};

}  // namespace Engine
