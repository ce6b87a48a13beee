/*
 * Runs the update of the registered touch controllers from one list, in sorting order. The static
 * calls go through the singleton instance and do nothing without one. Adding a controller or
 * reporting a sorting change only marks the list dirty; the next UpdateControllers drops dead
 * references, sorts if needed and then makes two passes over the active controllers.
 */
#include "input/TouchControllerScheduler.h"

#include <algorithm>

#include "core/SimpleSingleton.h"
#include "engine/SceneObject.h"
#include "input/TouchButtonController.h"

namespace UniButton {

using Registry = GameKit::SimpleSingleton<TouchControllerScheduler>;

TouchControllerScheduler* TouchControllerScheduler::Instance() {
    return Registry::instance();
}

void TouchControllerScheduler::OnCreate() {
    if (!registered_) {
        registered_ = Registry::Register(*this, true);
    }
}

void TouchControllerScheduler::OnDestroyed() {
    Registry::Unregister(*this);
}

// False means that nothing was registered, because there is no scheduler yet or the controller is
// null; a caller that comes before the scheduler has to try again.
bool TouchControllerScheduler::TryToRegister(TouchButtonController* controller) {
    TouchControllerScheduler* scheduler = Instance();
    if (scheduler == nullptr || controller == nullptr) {
        return false;
    }
    scheduler->Register(*controller);
    return true;
}

bool TouchControllerScheduler::TryToUnregister(TouchButtonController* controller) {
    TouchControllerScheduler* scheduler = Instance();
    if (scheduler == nullptr || controller == nullptr) {
        return false;
    }
    scheduler->Unregister(*controller);
    return true;
}

// Must be called after a controller's layer or order changes, since the list is otherwise sorted
// again only after a registration.
void TouchControllerScheduler::OnUpdateSorting(TouchButtonController* controller) {
    if (TouchControllerScheduler* scheduler = Instance(); scheduler && controller) {
        scheduler->isSortingDirty_ = true;
    }
}

// Duplicates are not filtered: a controller added twice is updated twice in each pass, until
// Unregister erases every entry equal to it.
void TouchControllerScheduler::Register(TouchButtonController& controller) {
    controllers_.emplace_back(controller);
    isSortingDirty_ = true;
}

void TouchControllerScheduler::Unregister(TouchButtonController& controller) {
    const Engine::Ref<TouchButtonController> ref(controller);
    std::erase(controllers_, ref);
}

void TouchControllerScheduler::UpdateControllers() {
    // Controllers that died without unregistering (their world went first) are dropped.
    std::erase_if(controllers_, [](const auto& ref) { return !ref.IsLive(); });
    if (isSortingDirty_) {
        // Higher layer first, then higher order: layer 2 order 0 comes before layer 1 order 9. The
        // sort is stable, so full ties keep their relative order. Dead references must be gone by
        // now, as the comparison dereferences both sides.
        std::stable_sort(controllers_.begin(), controllers_.end(),
                         [](const auto& a, const auto& b) {
                             if (a->TouchSortingLayerID() != b->TouchSortingLayerID()) {
                                 return a->TouchSortingLayerID() > b->TouchSortingLayerID();
                             }
                             return a->TouchSortingOrder() > b->TouchSortingOrder();
                         });
        isSortingDirty_ = false;
    }
    // Every active controller gets its SecondUpdateController before any gets
    // FirstUpdateController. The reference and the active flag are checked again in each pass,
    // because an earlier update may have changed them.
    for (const auto& ref : controllers_) {
        if (TouchButtonController* controller = ref.get();
            controller && controller->sceneObject().activeInHierarchy()) {
            controller->SecondUpdateController();
        }
    }
    for (const auto& ref : controllers_) {
        if (TouchButtonController* controller = ref.get();
            controller && controller->sceneObject().activeInHierarchy()) {
            controller->FirstUpdateController();
        }
    }
}

}  // namespace UniButton
