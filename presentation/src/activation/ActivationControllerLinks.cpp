/*
 * Makes one activation component follow another. The Activator link copies the master's index to
 * the slave; the Animator slave shows or hides its own object and waits with hiding while its
 * master is still activating.
 */
#include "presentation/activation/ActivationControllerLinks.h"

#include "engine/SceneObject.h"
#include "presentation/activation/Activator.h"

namespace UniActivation {

void ActivationController_Activator_Link::Apply() {
    Activator* master = activator_master.get();
    Activator* slave = activator_slave.get();
    if (master != nullptr && slave != nullptr) {
        slave->SetSelectedIndex(master->SelectedIndex());
    }
}

void ActivationController_Animator_Slave::OnAwake() {
    if (ActivationControllerBase* m = master.get()) {
        // Remembered so that OnDestroyed removes the token from the controller it came from, even
        // if master is reassigned.
        subscribedMaster_ = master;
        masterToken_ = m->onActivationEnd.Add(
            [this](ActivationControllerBase&) { sceneObject().SetActive(active); });
    }
}

void ActivationController_Animator_Slave::OnDestroyed() {
    ActivationControllerBase::OnDestroyed();
    if (ActivationControllerBase* m = subscribedMaster_.get()) {
        m->onActivationEnd.Remove(masterToken_);
    }
    subscribedMaster_.Reset();
}

void ActivationController_Animator_Slave::Apply() {
    if (active) {
        sceneObject().SetActive(true);
        return;
    }
    const ActivationControllerBase* m = master.get();
    // While the master is activating, the object stays visible; the onActivationEnd handler then
    // applies the current value of active.
    if (m == nullptr || !m->ActivationInProgress()) {
        sceneObject().SetActive(false);
    }
}

}  // namespace UniActivation
