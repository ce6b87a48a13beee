/*
 * Passes its own state on to a list of child controllers and finishes hiding only when they have.
 * OnAwake makes each live child report here; a change then resets the counter and switches the
 * children, whose end reports count it down. The hub's own object is shown before the children
 * start and hidden after the last report.
 */
#include "presentation/activation/ActivationControllerHub.h"

#include "engine/SceneObject.h"

namespace UniActivation {

void ActivationControllerHub::OnAwake() {
    for (const auto& child : controllers) {
        if (ActivationControllerBase* controller = child.get()) {
            controller->SetActivationControllerHub(this);
        }
    }
}

int ActivationControllerHub::CountChildren() const {
    int count = 0;
    for (const auto& child : controllers) {
        count += child.IsLive() ? 1 : 0;
    }
    return count;
}

void ActivationControllerHub::OnSetFirstActiveState() {
    if (controlObjectActivation) {
        sceneObject().SetActive(active);
    }
    activatedChildrenCount = CountChildren();
    for (const auto& child : controllers) {
        if (ActivationControllerBase* controller = child.get()) {
            controller->SetFirstActiveState(active);
        }
    }
}

void ActivationControllerHub::OnActiveChange() {
    if (controlObjectActivation && active) {
        sceneObject().SetActive(true);
    }
    // Counted before the loop, since a child may report its end while SetActive is still running.
    activatedChildrenCount = CountChildren();
    for (const auto& child : controllers) {
        if (ActivationControllerBase* controller = child.get()) {
            controller->SetActive(active);
        }
    }
}

void ActivationControllerHub::ChildDeactivationEnded() {
    --activatedChildrenCount;
    // With three children, the third report brings the counter to 0 and ends the hub's own hide,
    // which a parent hub hears in turn.
    if (activatedChildrenCount <= 0) {
        NotifyRuntimeDeactivationEnd();
    }
}

void ActivationControllerHub::OnDeactivationEnd() {
    if (controlObjectActivation) {
        sceneObject().SetActive(false);
    }
}

}  // namespace UniActivation
