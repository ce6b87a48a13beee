#pragma once

#include <functional>
#include <optional>

#include "engine/Component.h"
#include "engine/Routine.h"

namespace GameKit::RoutineUtils {

// Stops `routine` on `component` and clears the handle. A missing component is an error line and
// leaves the handle as it was.
void Stop(Engine::Component* component, Engine::RoutineHandle& routine);

// Empty when the predicate already holds, so the caller goes on in this frame:
//   if (auto wait = RoutineUtils::WaitUntilFunc(pred)) co_await *wait;
// An empty predicate waits for nothing either.
std::optional<Engine::WaitUntil> WaitUntilFunc(std::function<bool()> predicate);

}  // namespace GameKit::RoutineUtils
