/*
 * Records which controllers use each touch, keyed by touch index, and which of them claim it
 * exclusively. An exclusive user is entered in both tables, so it can be found both as a user and
 * as an owner. The static calls go through the singleton instance; without one, nothing is
 * recorded and no touch counts as exclusively used.
 */
#include "input/TouchUsageManager.h"

#include <vector>

#include "core/SimpleSingleton.h"
#include "input/TouchButtonController.h"

namespace UniButton {

using Registry = GameKit::SimpleSingleton<TouchUsageManager>;

TouchUsageManager* TouchUsageManager::Instance() {
    return Registry::instance();
}

void TouchUsageManager::OnCreate() {
    if (!registered_) {
        registered_ = Registry::Register(*this, true);
    }
}

void TouchUsageManager::OnDestroyed() {
    Registry::Unregister(*this);
}

// An exclusive claim neither refuses nor removes other users here; callers ask
// IsTouchUsedExclusively or call CancelOtherUsedTouches for that.
void TouchUsageManager::StartUseTouch(int touchIndex, TouchButtonController& controller,
                                      bool exclusive) {
    TouchUsageManager* manager = Instance();
    if (manager == nullptr) {
        return;
    }
    const Engine::Ref<TouchButtonController> ref(controller);
    manager->usedTouches_.Add(touchIndex, ref);
    if (exclusive) {
        manager->usedExclusivelyTouches_.Add(touchIndex, ref);
    }
}

// Removes from both tables, so the caller need not remember whether its use was exclusive.
void TouchUsageManager::StopUseTouch(int touchIndex, TouchButtonController& controller) {
    TouchUsageManager* manager = Instance();
    if (manager == nullptr) {
        return;
    }
    const Engine::Ref<TouchButtonController> ref(controller);
    manager->usedTouches_.Remove(touchIndex, ref);
    manager->usedExclusivelyTouches_.Remove(touchIndex, ref);
}

// The query also cleans up: dead holders are removed first, so a key that remains stands for a
// live claim.
bool TouchUsageManager::IsTouchUsedExclusively(int touchIndex) {
    TouchUsageManager* manager = Instance();
    if (manager == nullptr) {
        return false;
    }
    // A controller that died holding the touch holds it no more.
    manager->usedExclusivelyTouches_.RemoveWhere(
        touchIndex, [](const Engine::Ref<TouchButtonController>& c) { return !c.IsLive(); });
    return manager->usedExclusivelyTouches_.ContainsKey(touchIndex);
}

// Cancels the touch on its other users, never on the caller. With onlyLesserPriority, a caller of
// sorting order 5 cancels a user of order 4 but spares those of 5 and above; only the order is
// compared, not the layer.
void TouchUsageManager::CancelOtherUsedTouches(int touchIndex, const TouchButtonController& caller,
                                               bool onlyLesserPriority) {
    TouchUsageManager* manager = Instance();
    if (manager == nullptr) {
        return;
    }
    // A copy: each cancel unregisters its controller.
    const auto users = manager->usedTouches_.GetValues(touchIndex, true);
    std::vector<Engine::Ref<TouchButtonController>> ordered(users.begin(), users.end());
    for (const Engine::Ref<TouchButtonController>& ref : ordered) {
        TouchButtonController* other = ref.get();
        // The reference is resolved only when its turn comes, so a controller destroyed by an
        // earlier cancel is skipped.
        if (other == nullptr || other == &caller) {
            continue;
        }
        if (onlyLesserPriority && other->TouchSortingOrder() >= caller.TouchSortingOrder()) {
            continue;
        }
        other->CancelTouch();
    }
}

}  // namespace UniButton
