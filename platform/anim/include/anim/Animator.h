#pragma once

#include <limits>
#include <map>
#include <set>
#include <string>
#include <string_view>

#include "anim/AnimatorController.h"
#include "engine/Component.h"

namespace Engine {

// Plays the states of its controller on one layer (layer 0), advanced every frame by the scaled
// frame time (or the real one, with useUnscaledTime) while it is enabled on an active object.
// Enabled again after being disabled (itself or its object) it starts over: default state at time
// 0, parameters at their defaults, no trigger set, unless keepStateOnDisable is set. So a panel
// whose default state is its show animation plays it every time it is shown.
class Animator : public Component {
public:
    static constexpr float kKeepTime = -std::numeric_limits<float>::infinity();

    bool keepStateOnDisable = false;
    // Real time rather than game time: a menu that pauses the game still animates.
    bool useUnscaledTime = false;

    // Enters the default state at time 0 (at once when already created).
    void SetController(AnimatorController controller);
    const AnimatorController& controller() const { return controller_; }
    bool hasController() const { return !controller_.states().empty(); }
    // A controller with states, and the creation handler ran.
    bool isInitialized() const { return initialized_; }

    // Enters `state` (the current one when empty) on `layer` at `normalizedTime` (kept when
    // kKeepTime). Re-entering the current state runs its enter hooks again. An unknown state or
    // layer is refused with an error line.
    void Play(std::string_view state, int layer = 0, float normalizedTime = kKeepTime);
    // Advances by `deltaTime` seconds: triggered transitions, then time, then end transitions;
    // then the clip is written. Update(0) writes the pose of the current time.
    void Update(float deltaTime);

    // Normalised time of the current state on `layer` (looping states count whole loops).
    float normalizedTime(int layer = 0) const;
    const AnimatorState* currentState(int layer = 0) const;
    std::string currentStateName(int layer = 0) const;
    bool IsInState(std::string_view name, int layer = 0) const;
    // Speed of the current state now: its speed times its speed parameter.
    float currentSpeed() const;

    // Unknown parameters are refused with a warning line.
    void SetFloat(std::string_view name, float value);
    float GetFloat(std::string_view name) const;
    void SetTrigger(std::string_view name);
    void ResetTrigger(std::string_view name);
    bool IsTriggerSet(std::string_view name) const;

    void OnCreate() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnFrame() override;

private:
    bool CheckLayer(int layer, const char* operation) const;
    void Enter(int stateIndex, float normalizedTime);
    void Sample() const;
    void Restart();

    AnimatorController controller_;
    std::map<std::string, float, std::less<>> floats_;
    std::set<std::string, std::less<>> setTriggers_;
    int state_ = -1;
    float time_ = 0;
    bool initialized_ = false;
    bool restartOnEnable_ = false;
};

}  // namespace Engine
