/*
 * Shows and hides objects through animators. One controller fires triggers, one only enables or
 * rewinds its animator, and one plays a single state forwards or backwards and watches its time.
 * Where a hide is animated, the object is kept until the end is reported. Calls that start an
 * animation go through Running, so they are dropped while the animator cannot play.
 */
#include "presentation/activation/AnimatorControllers.h"

#include <algorithm>

#include "engine/SceneObject.h"

namespace UniActivation {

namespace {
// The animator when it can play: initialised, enabled and on an active object.
Engine::Animator* Running(const Engine::Ref<Engine::Animator>& animator) {
    Engine::Animator* a = animator.get();
    return a != nullptr && a->isInitialized() && a->isActiveAndEnabled() ? a : nullptr;
}
}  // namespace

Engine::Animator* ActivationController_Animator::RunningAnimator() const {
    return Running(animator);
}

void ActivationController_Animator::Apply() {
    if (Engine::Animator* a = animator.get()) {
        if (active && enableAnimatorOnActivation) {
            a->SetEnabled(true);
        } else if (!active && disableAnimatorOnDeactivation) {
            a->SetEnabled(false);
        }
    }
    if (controlObjectActivation) {
        sceneObject().SetActive(active);
    }
}

void ActivationController_Animator::HandleChange() {
    if (active) {
        // Must come before the trigger: it may enable the animator and show the object, and
        // RunningAnimator gives null until both are done.
        Apply();
        if (useActiveTrigger) {
            if (Engine::Animator* a = RunningAnimator()) {
                // Clears the opposite trigger, so one that was not yet consumed cannot undo this
                // change later.
                a->ResetTrigger(deactiveTriggerName);
                a->SetTrigger(activeTriggerName);
            }
        }
        return;
    }
    // The very first hide skips the animation and takes effect at once.
    if (firstActive) {
        Apply();
        return;
    }
    // The object stays until the hide animation reports its end.
    if (Engine::Animator* a = RunningAnimator()) {
        a->ResetTrigger(activeTriggerName);
        a->SetTrigger(deactiveTriggerName);
    }
}

void ActivationController_Animator::OnSetFirstActiveState() {
    Apply();
    HandleChange();
}

void ActivationController_Animator::OnActiveChange() {
    HandleChange();
}

void ActivationController_Animator::OnDeactivationEnd() {
    Apply();
}

void ActivationController_Animator::OnEnable() {
    // Repeats the current state, because a trigger requested while the animator could not run was
    // dropped.
    HandleChange();
}

void ActivationController_Animator_ControlEnable::Apply() {
    Engine::Animator* a = animator.get();
    if (a == nullptr) {
        return;
    }
    if (!active && resetOnDisable && a->isInitialized()) {
        // The rewind must happen before the animator is disabled; the zero-length Update applies
        // the pose at once.
        a->Play(resetState, 0, 0.f);
        a->Update(0.f);
    }
    a->SetEnabled(active);
}

Engine::Animator* ActivationController_Animator_PlayAndReverse::RunningAnimator() const {
    return Running(animator);
}

void ActivationController_Animator_PlayAndReverse::Apply() {
    if (Engine::Animator* a = animator.get()) {
        a->SetEnabled(active);
    }
    if (controlObjectActivation) {
        sceneObject().SetActive(active);
    }
}

void ActivationController_Animator_PlayAndReverse::OnActiveChange() {
    if (active) {
        Apply();
        PlayDirection(1.f);
    } else {
        // Apply is not called here, since it would disable the animator and hide the object before
        // the reverse playback could run.
        PlayDirection(-1.f);
    }
}

void ActivationController_Animator_PlayAndReverse::PlayDirection(float direction) {
    if (reverse) {
        direction = -direction;
    }
    Engine::Animator* a = RunningAnimator();
    if (a == nullptr) {
        return;
    }
    float start = 0.f;
    if (firstPlay) {
        // The first play starts at the end it moves away from: 0 when going forwards, 1 when going
        // backwards.
        start = direction >= 0.f ? 0.f : 1.f;
    } else {
        // Later plays continue from the current position, so turning round at 0.6 goes on from
        // 0.6. A time that ran past the end, such as 1.4, is cut to 1.
        start = std::clamp(a->normalizedTime(0), 0.f, 1.f);
    }
    // Reached only with a running animator, so a dropped call does not use up the first play.
    firstPlay = false;
    a->Play(stateName, 0, start);
    a->SetFloat(speedParameterName, direction * speed);
}

void ActivationController_Animator_PlayAndReverse::OnEnable() {
    if (firstEnable || !useEnableTimeOnlyForFirstEnable) {
        firstEnable = false;
        if (Engine::Animator* a = RunningAnimator()) {
            a->Play("", 0, enableTime);
            // Speed 0 holds the pose at enableTime until PlayDirection sets a speed.
            a->SetFloat(speedParameterName, 0.f);
            a->Update(0.f);
        }
    }
    firstPlay = true;
    Apply();
}

void ActivationController_Animator_PlayAndReverse::OnLateFrame() {
    float t = 0.f;
    if (Engine::Animator* a = RunningAnimator()) {
        t = a->normalizedTime(0);
        if (reverse) {
            // Maps time to progress of showing: reversed playback that shows the object runs from
            // 1 to 0, so time 0 gives progress 1. Without a running animator progress is 0.
            t = 1.f - t;
        }
    }
    if (!active && t <= 0.f) {
        NotifyRuntimeDeactivationEnd();
    }
    if (activationInProgress && t >= 1.f) {
        NotifyRuntimeActivationEnd();
    }
}

}  // namespace UniActivation
