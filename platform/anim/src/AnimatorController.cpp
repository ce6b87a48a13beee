/*
 * Holds the data an Animator runs on: states, float parameters, triggers and transitions, filled
 * in by the Add methods. Transitions name their states and are resolved through StateIndex only
 * when used, so they may be added before the states exist.
 */
#include "anim/AnimatorController.h"

namespace Engine {

// Order matters: the first state added gets index 0, which is where the Animator starts.
AnimatorState& AnimatorController::AddState(std::string name, float length, AnimationClip clip) {
    AnimatorState& state = states_.emplace_back();
    state.name = std::move(name);
    state.length = length;
    state.clip = std::move(clip);
    return state;
}

AnimatorController& AnimatorController::AddFloat(std::string name, float defaultValue) {
    floats_.push_back({std::move(name), defaultValue});
    return *this;
}

AnimatorController& AnimatorController::AddTrigger(std::string name) {
    triggers_.push_back(std::move(name));
    return *this;
}

AnimatorController& AnimatorController::AddTransition(std::string from, std::string trigger,
                                                      std::string to) {
    transitions_.push_back({std::move(from), std::move(trigger), std::move(to)});
    return *this;
}

// The empty trigger marks a transition the Animator takes when a non-looping state reaches its
// end.
AnimatorController& AnimatorController::AddExitTransition(std::string from, std::string to) {
    transitions_.push_back({std::move(from), std::string(), std::move(to)});
    return *this;
}

const AnimatorState* AnimatorController::FindState(std::string_view name) const {
    const int index = StateIndex(name);
    return index < 0 ? nullptr : &states_[static_cast<std::size_t>(index)];
}

// The first match wins, so a later state with the same name is not found.
int AnimatorController::StateIndex(std::string_view name) const {
    for (std::size_t i = 0; i < states_.size(); ++i) {
        if (states_[i].name == name) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

}  // namespace Engine
