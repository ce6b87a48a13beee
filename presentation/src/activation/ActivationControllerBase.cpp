/*
 * Drives one on/off state with optional delays. A request passes SetActive, then a Request method
 * that applies the change at once or schedules it, then an Apply method that stores active, calls
 * the subclass hook and raises the event. The end of a show or hide is reported separately through
 * the Notify methods.
 */
#include "presentation/activation/ActivationControllerBase.h"

#include "presentation/activation/ActivationControllerHub.h"
#include "presentation/activation/DelayedCall.h"

namespace UniActivation {

void ActivationControllerBase::OnCreate() {
    if (created_) {
        return;
    }
    created_ = true;
    OnAwake();
    SetActive(active);
}

void ActivationControllerBase::OnDestroyed() {
    pendingActivation_.Cancel();
    pendingDeactivation_.Cancel();
}

void ActivationControllerBase::SetActive(bool value) {
    // While firstActive is set even an equal value passes, so OnCreate can apply the value that
    // active already holds.
    if (!firstActive && active == value) {
        return;
    }
    if (value) {
        RequestActivation();
    } else {
        RequestDeactivation();
    }
    // Cleared last, because a change applied without delay may read firstActive in its hook.
    firstActive = false;
}

// Bypasses the delays and the equality test, and calls its own hook instead of OnActiveChange.
void ActivationControllerBase::SetFirstActiveState(bool value) {
    active = value;
    OnSetFirstActiveState();
    onActiveChange.Invoke(*this);
}

void ActivationControllerBase::Activate(bool activate, bool setFirstState) {
    if (setFirstState) {
        SetFirstActiveState(activate);
    } else {
        SetActive(activate);
    }
}

ActivationControllerHub* ActivationControllerBase::Hub() const {
    return activationControllerHub.get();
}

void ActivationControllerBase::SetActivationControllerHub(ActivationControllerHub* hub) {
    activationControllerHub = Engine::Ref<ActivationControllerHub>(hub);
}

void ActivationControllerBase::RequestActivation() {
    // A newer request restarts the delay: with activeDelay 0.5, requests at 0 and 0.3 seconds give
    // one activation at 0.8.
    pendingActivation_.Cancel();
    if (activeDelay <= 0.f) {
        ApplyActivation();
        return;
    }
    pendingActivation_ = detail::DelayedCalls::Of(world()).Schedule(
        Engine::Ref<Engine::Component>(this), activeDelay, [this] { ApplyActivation(); });
}

void ActivationControllerBase::RequestDeactivation() {
    pendingDeactivation_.Cancel();
    if (deactiveDelay <= 0.f) {
        ApplyDeactivation();
        return;
    }
    pendingDeactivation_ = detail::DelayedCalls::Of(world()).Schedule(
        Engine::Ref<Engine::Component>(this), deactiveDelay, [this] { ApplyDeactivation(); });
}

void ActivationControllerBase::ApplyActivation() {
    active = true;
    // Set before the hook, so a hook that reports the end at once can clear it.
    activationInProgress = true;
    OnActiveChange();
    onActiveChange.Invoke(*this);
}

void ActivationControllerBase::ApplyDeactivation() {
    active = false;
    OnActiveChange();
    onActiveChange.Invoke(*this);
}

void ActivationControllerBase::NotifyRuntimeActivationEnd() {
    activationInProgress = false;
    OnActivationEnd();
    onActivationEnd.Invoke(*this);
}

void ActivationControllerBase::NotifyRuntimeDeactivationEnd() {
    // The hub hears first, so it may finish its own hide before this controller's end hook runs.
    if (ActivationControllerHub* hub = activationControllerHub.get()) {
        hub->ChildDeactivationEnded();
    }
    OnDeactivationEnd();
    onDeactivationEnd.Invoke(*this);
}

}  // namespace UniActivation
