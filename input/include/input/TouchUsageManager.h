#pragma once

#include "engine/Component.h"
#include "engine/Object.h"
#include "input/MultiValueDictionary.h"

namespace UniButton {

class TouchButtonController;

// Which controllers use which touch: a touch taken exclusively is not picked up by another
// controller, and a successful release may cancel the others on the same touch. Only placed in
// a scene; without one nothing is registered.
class TouchUsageManager : public Engine::Component {
public:
    using Controllers = MultiValueDictionary<int, Engine::Ref<TouchButtonController>>;

    static TouchUsageManager* Instance();

    static void StartUseTouch(int touchIndex, TouchButtonController& controller, bool exclusive);
    static void StopUseTouch(int touchIndex, TouchButtonController& controller);
    static bool IsTouchUsedExclusively(int touchIndex);
    // Cancels every other controller on the touch; with `onlyLesserPriority`, only those whose
    // sorting order is lower than the caller's (layers are not compared).
    static void CancelOtherUsedTouches(int touchIndex, const TouchButtonController& caller,
                                       bool onlyLesserPriority);

    const Controllers& usedTouches() const { return usedTouches_; }
    const Controllers& usedExclusivelyTouches() const { return usedExclusivelyTouches_; }

    void OnCreate() override;
    void OnDestroyed() override;

private:
    Controllers usedTouches_;
    Controllers usedExclusivelyTouches_;
    bool registered_ = false;
};

}  // namespace UniButton
