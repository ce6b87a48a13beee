#pragma once

#include <string>

#include "anim/Animator.h"
#include "engine/Object.h"
#include "presentation/activation/ActivationControllerBase.h"

namespace UniActivation {

// Shows with an "active" trigger and hides with a "deactive" one; the object stays until the
// hide animation reports its end (DeactivateAnimationEnd, or the state behaviour below).
class ActivationController_Animator : public ActivationControllerBase {
public:
    bool enableAnimatorOnActivation = true;
    bool disableAnimatorOnDeactivation = false;
    bool controlObjectActivation = true;
    bool useActiveTrigger = false;
    std::string activeTriggerName = "active";
    std::string deactiveTriggerName = "deactive";
    Engine::Ref<Engine::Animator> animator;

    // For the end of the hide animation.
    void DeactivateAnimationEnd() { NotifyRuntimeDeactivationEnd(); }

    void OnEnable() override;

protected:
    void OnSetFirstActiveState() override;
    void OnActiveChange() override;
    void OnDeactivationEnd() override;

private:
    void Apply();
    void HandleChange();
    Engine::Animator* RunningAnimator() const;
};

// Enables its animator exactly while active; on hiding it can first put a reset state back.
class ActivationController_Animator_ControlEnable : public ActivationControllerBase {
public:
    Engine::Ref<Engine::Animator> animator;
    bool resetOnDisable = false;
    std::string resetState;

protected:
    void OnSetFirstActiveState() override { Apply(); }
    void OnActiveChange() override { Apply(); }

private:
    void Apply();
};

// One animation played forward to show and backward to hide, through a float parameter that
// scales the state's speed. A hide half-way through the show plays back from where it is.
class ActivationController_Animator_PlayAndReverse : public ActivationControllerBase {
public:
    bool controlObjectActivation = true;
    Engine::Ref<Engine::Animator> animator;
    bool reverse = false;
    float speed = 1.f;
    std::string speedParameterName = "speed";
    std::string stateName;
    float enableTime = 0.f;
    bool useEnableTimeOnlyForFirstEnable = false;

    void OnEnable() override;
    void OnLateFrame() override;

protected:
    void OnSetFirstActiveState() override { Apply(); }
    void OnActiveChange() override;
    void OnDeactivationEnd() override { Apply(); }

private:
    void Apply();
    void PlayDirection(float direction);
    Engine::Animator* RunningAnimator() const;

    bool firstPlay = true;
    bool firstEnable = true;
};

}  // namespace UniActivation
