/*
 * Stops engine routines and builds waits on a condition.
 */
#include "core/RoutineUtils.h"

#include <utility>

#include "engine/Log.h"

namespace GameKit::RoutineUtils {

void Stop(Engine::Component* component, Engine::RoutineHandle& routine) {
    if (component == nullptr) {
        Engine::Log::Error("RoutineUtils.Stop: component is missing");
        return;
    }
    if (routine.lock() != nullptr) {
        component->StopRoutine(routine);
    }
    // The handle is cleared even when its routine had already ended.
    routine.Reset();
}

std::optional<Engine::WaitUntil> WaitUntilFunc(std::function<bool()> predicate) {
    // An empty predicate or one that already holds needs no wait, so the predicate runs once right
    // here.
    if (!predicate || predicate()) {
        return std::nullopt;
    }
    return Engine::WaitUntil{std::move(predicate)};
}

}  // namespace GameKit::RoutineUtils
