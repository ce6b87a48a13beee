#pragma once

#include <vector>

#include "engine/Component.h"
#include "engine/Object.h"

namespace UniButton {

class TouchButtonController;

// When placed in the scene, updates every registered controller once per frame in priority order
// (layer, then sorting order, highest first): all second passes, then all first passes.
// Controllers must not be registered or unregistered from inside those passes.
class TouchControllerScheduler : public Engine::Component {
public:
    static TouchControllerScheduler* Instance();

    // False without an instance or a controller.
    static bool TryToRegister(TouchButtonController* controller);
    static bool TryToUnregister(TouchButtonController* controller);
    static void OnUpdateSorting(TouchButtonController* controller);

    void Register(TouchButtonController& controller);
    void Unregister(TouchButtonController& controller);
    const std::vector<Engine::Ref<TouchButtonController>>& touchControllersSortedByPriorities()
        const {
        return controllers_;
    }
    bool isSortingDirty() const { return isSortingDirty_; }

    // One frame of the passes; the frame handler runs it.
    void UpdateControllers();

    void OnCreate() override;
    void OnDestroyed() override;
    void OnFrame() override { UpdateControllers(); }

private:
    std::vector<Engine::Ref<TouchButtonController>> controllers_;
    bool isSortingDirty_ = false;
    bool registered_ = false;
};

}  // namespace UniButton
