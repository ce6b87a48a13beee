/*
 * Makes a canvas group follow the NetworkManager's interactable flag without opening a group that
 * was designed to be closed. _interactable keeps the designed value, and Apply combines it with
 * the manager's. Changes arrive through the event while enabled, and Refresh pulls the current
 * value at the first frame and on later enables.
 */
#include "network/NetworkCanvasGroup.h"

#include <utility>

#include "core/VerifyUtils.h"

namespace GameKit {

void NetworkCanvasGroup::SetCanvasGroup(Engine::Ref<Engine::UI::CanvasGroup> group) {
    _canvasGroup = std::move(group);
    // Before creation it is enough to store the group, since OnCreate reads the designed value
    // itself.
    if (!createHandled()) {
        return;
    }
    if (const Engine::UI::CanvasGroup* designed = _canvasGroup.get()) {
        // Has to be read before Refresh, which overwrites the group's own flag.
        _interactable = designed->interactable();
    }
    if (_started) {
        Refresh();
    }
}

void NetworkCanvasGroup::OnCreate() {
    _manager = NetworkManager::Instance();
    VerifyUtils::NotNull("_canvasGroup", _canvasGroup, this);
    VerifyUtils::NotNull("NetworkManager", _manager, this);
    if (const Engine::UI::CanvasGroup* group = _canvasGroup.get()) {
        _interactable = group->interactable();
    }
}

void NetworkCanvasGroup::OnEnable() {
    NetworkManager* manager = _manager.get();
    if (!_registered && manager != nullptr) {
        _registered = true;
        const Engine::Ref<NetworkCanvasGroup> self(this);
        _token = manager->onCanvasGroupInteractableChange.Add([self](bool value) {
            if (NetworkCanvasGroup* group = self.get()) {
                group->Apply(value);
            }
        });
    }
    // Catches up on changes missed while disabled; the first enable leaves this to OnFirstFrame.
    if (_started) {
        Refresh();
    }
}

void NetworkCanvasGroup::OnFirstFrame() {
    _started = true;
    Refresh();
}

void NetworkCanvasGroup::OnDisable() {
    if (!_registered) {
        return;
    }
    _registered = false;
    if (NetworkManager* manager = _manager.get()) {
        manager->onCanvasGroupInteractableChange.Remove(_token);
    }
    _token = 0;
}

void NetworkCanvasGroup::Refresh() {
    if (const NetworkManager* manager = _manager.get()) {
        Apply(manager->canvasGroupInteractable());
    }
}

void NetworkCanvasGroup::Apply(bool value) {
    if (Engine::UI::CanvasGroup* group = _canvasGroup.get()) {
        // A group designed as false stays false even when the manager says true.
        group->SetInteractable(value && _interactable);
    }
}

}  // namespace GameKit
