/*
 * Runs an AnimatorController as a state machine: state_ is an index into its states, -1 for none,
 * and time_ is the position as a fraction of the state's length. SetController resets everything
 * and OnCreate enters state 0. From then on OnFrame drives Update, which takes a triggered
 * transition, runs the update hooks, advances time_, follows an exit transition at the end and
 * poses the clip. SetFloat and SetTrigger only store values that Update reads later.
 */
#include "anim/Animator.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "engine/Log.h"
#include "engine/Time.h"

namespace Engine {

// The old state gets no OnStateExit, because state_ is already -1 when OnCreate reaches Enter.
// Clearing initialized_ is what lets OnCreate run again for the new controller.
void Animator::SetController(AnimatorController controller) {
    controller_ = std::move(controller);
    floats_.clear();
    for (const auto& parameter : controller_.floats()) {
        floats_[parameter.name] = parameter.defaultValue;
    }
    setTriggers_.clear();
    restartOnEnable_ = false;
    state_ = -1;
    time_ = 0;
    initialized_ = false;
    if (createHandled()) {
        OnCreate();
    }
}

void Animator::OnCreate() {
    if (initialized_ || !hasController()) {
        return;
    }
    // Set before Enter, so that a hook of the first state may already call Play, which refuses
    // while this is false.
    initialized_ = true;
    Enter(0, 0.f);
    Sample();
}

void Animator::OnEnable() {
    if (restartOnEnable_) {
        restartOnEnable_ = false;
        Restart();
    }
}

void Animator::OnDisable() {
    restartOnEnable_ = !keepStateOnDisable;
}

// Unlike SetController, this goes through Enter with a state still current, so that state's exit
// hooks run.
void Animator::Restart() {
    if (!initialized_) {
        return;
    }
    for (const auto& parameter : controller_.floats()) {
        floats_[parameter.name] = parameter.defaultValue;
    }
    setTriggers_.clear();
    Enter(0, 0.f);
    Sample();
}

void Animator::OnFrame() {
    Update(useUnscaledTime ? Time::unscaledDeltaTime() : Time::deltaTime());
}

bool Animator::CheckLayer(int layer, const char* operation) const {
    if (layer != 0) {
        Log::Error(std::string("Animator.") + operation + ": '" + Name() + "' has no layer " +
                   std::to_string(layer));
        return false;
    }
    return true;
}

void Animator::Play(std::string_view state, int layer, float normalizedTime) {
    if (!CheckLayer(layer, "Play")) {
        return;
    }
    if (!initialized_) {
        Log::Error("Animator.Play: '" + Name() + "' is not initialised");
        return;
    }
    // An empty name means the current state, so a caller can move it to another time without
    // knowing its name.
    const int index = state.empty() ? state_ : controller_.StateIndex(state);
    if (index < 0) {
        Log::Error("Animator.Play: '" + Name() + "' has no state '" + std::string(state) + "'");
        return;
    }
    if (std::isnan(normalizedTime) || normalizedTime == std::numeric_limits<float>::infinity()) {
        Log::Error("Animator.Play: '" + Name() + "' refuses a time that is not a number");
        return;
    }
    float t = normalizedTime;
    // kKeepTime carries the time over only when the state is already current; a different state
    // starts at 0.
    if (t == kKeepTime) {
        t = index == state_ ? time_ : 0.f;
    }
    // A non-looping state given 1.7 starts at its end, 1; a looping one keeps 1.7 and Sample wraps
    // it to 0.7.
    if (!controller_.states()[static_cast<std::size_t>(index)].loop) {
        t = std::clamp(t, 0.f, 1.f);
    }
    Enter(index, t);
}

void Animator::Enter(int stateIndex, float normalizedTime) {
    // Hooks may play other states or disable the animator: work on copies of the lists.
    if (state_ >= 0) {
        const AnimatorState& old = controller_.states()[static_cast<std::size_t>(state_)];
        const auto behaviours = old.behaviours;
        for (const auto& behaviour : behaviours) {
            behaviour->OnStateExit(*this, old);
        }
    }
    // Set between the two rounds of hooks: exit hooks still see the old state as current, enter
    // hooks see the new one with its time. Nothing is written after the enter hooks, so a Play
    // made by one of them stands.
    state_ = stateIndex;
    time_ = normalizedTime;
    const AnimatorState& entered = controller_.states()[static_cast<std::size_t>(stateIndex)];
    const auto behaviours = entered.behaviours;
    for (const auto& behaviour : behaviours) {
        behaviour->OnStateEnter(*this, entered);
    }
}

void Animator::Update(float deltaTime) {
    if (!initialized_ || state_ < 0) {
        return;
    }
    // Transitions are tried in the order they were added and at most one triggered one is taken
    // per update. An empty `from` matches any state. A missing target is skipped without using up
    // the trigger.
    for (const AnimatorTransition& transition : controller_.transitions()) {
        if (transition.trigger.empty() || !setTriggers_.contains(transition.trigger)) {
            continue;
        }
        if (!transition.from.empty() && transition.from != currentStateName()) {
            continue;
        }
        const int to = controller_.StateIndex(transition.to);
        if (to < 0) {
            continue;
        }
        setTriggers_.erase(setTriggers_.find(transition.trigger));
        Enter(to, 0.f);
        break;
    }

    {
        // A hook may play another state: work on a copy of the list.
        const AnimatorState& current = controller_.states()[static_cast<std::size_t>(state_)];
        const auto behaviours = current.behaviours;
        for (const auto& behaviour : behaviours) {
            behaviour->OnStateUpdate(*this, current, deltaTime);
        }
        // A hook may have replaced the controller, leaving no state to advance. A hook may also
        // have called Play, so the state is looked up again below.
        if (!initialized_ || state_ < 0) {
            return;
        }
    }
    const AnimatorState& state = controller_.states()[static_cast<std::size_t>(state_)];
    const float speed = currentSpeed();
    // With a length of 4 s, 0.5 s at speed 2 adds 0.25. A zero length cannot be divided by, so the
    // state jumps to its end, or to its start when running backwards.
    if (state.length > 0.f) {
        time_ += deltaTime * speed / state.length;
    } else if (speed != 0.f) {
        time_ = speed > 0.f ? 1.f : 0.f;
    }
    if (!state.loop) {
        time_ = std::clamp(time_, 0.f, 1.f);
        if (time_ >= 1.f && speed > 0.f) {
            // The end pose first, so a state left at its end shows how it ended.
            Sample();
            for (const AnimatorTransition& transition : controller_.transitions()) {
                if (transition.trigger.empty() && transition.from == state.name) {
                    if (const int to = controller_.StateIndex(transition.to); to >= 0) {
                        Enter(to, 0.f);
                        break;
                    }
                }
            }
        }
    }
    Sample();
}

void Animator::Sample() const {
    if (state_ < 0) {
        return;
    }
    const AnimatorState& state = controller_.states()[static_cast<std::size_t>(state_)];
    // Subtracting the floor also wraps negative time: 2.25 gives 0.25 and -0.25 gives 0.75.
    const float t = state.loop ? time_ - std::floor(time_) : time_;
    state.clip.Sample(t);
}

// The value is not wrapped: a looping state in its third round reads between 2 and 3.
float Animator::normalizedTime(int layer) const {
    if (!CheckLayer(layer, "normalizedTime")) {
        return 0.f;
    }
    return time_;
}

const AnimatorState* Animator::currentState(int layer) const {
    if (!CheckLayer(layer, "currentState") || state_ < 0) {
        return nullptr;
    }
    return &controller_.states()[static_cast<std::size_t>(state_)];
}

std::string Animator::currentStateName(int layer) const {
    const AnimatorState* state = currentState(layer);
    return state != nullptr ? state->name : std::string();
}

bool Animator::IsInState(std::string_view name, int layer) const {
    const AnimatorState* state = currentState(layer);
    return state != nullptr && state->name == name;
}

// A speed of 2 with its parameter at 0.5 gives 1. A state that names no parameter, or one the
// controller does not declare, runs at its own speed.
float Animator::currentSpeed() const {
    if (state_ < 0) {
        return 0.f;
    }
    const AnimatorState& state = controller_.states()[static_cast<std::size_t>(state_)];
    float multiplier = 1.f;
    if (!state.speedParameter.empty()) {
        if (auto it = floats_.find(state.speedParameter); it != floats_.end()) {
            multiplier = it->second;
        }
    }
    return state.speed * multiplier;
}

void Animator::SetFloat(std::string_view name, float value) {
    auto it = floats_.find(name);
    if (it == floats_.end()) {
        Log::Warning("Animator.SetFloat: '" + Name() + "' has no float '" + std::string(name) +
                     "'");
        return;
    }
    it->second = value;
}

float Animator::GetFloat(std::string_view name) const {
    auto it = floats_.find(name);
    if (it == floats_.end()) {
        Log::Warning("Animator.GetFloat: '" + Name() + "' has no float '" + std::string(name) +
                     "'");
        return 0.f;
    }
    return it->second;
}

namespace {
bool HasTrigger(const AnimatorController& controller, std::string_view name) {
    for (const auto& trigger : controller.triggers()) {
        if (trigger == name) {
            return true;
        }
    }
    return false;
}
}  // namespace

// The trigger stays set across updates until a transition uses it, ResetTrigger removes it, or
// Restart or SetController clears them all.
void Animator::SetTrigger(std::string_view name) {
    if (!HasTrigger(controller_, name)) {
        Log::Warning("Animator.SetTrigger: '" + Name() + "' has no trigger '" + std::string(name) +
                     "'");
        return;
    }
    setTriggers_.emplace(name);
}

void Animator::ResetTrigger(std::string_view name) {
    if (!HasTrigger(controller_, name)) {
        Log::Warning("Animator.ResetTrigger: '" + Name() + "' has no trigger '" +
                     std::string(name) + "'");
        return;
    }
    if (auto it = setTriggers_.find(name); it != setTriggers_.end()) {
        setTriggers_.erase(it);
    }
}

bool Animator::IsTriggerSet(std::string_view name) const {
    return setTriggers_.find(name) != setTriggers_.end();
}

}  // namespace Engine
