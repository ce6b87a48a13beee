#pragma once

#include <functional>

#include "engine/Component.h"
#include "engine/Object.h"
#include "engine/Routine.h"

namespace UniActivation::detail {

// Runs calls after seconds of scaled game time on a routine of its own, on a hidden object that
// survives scene loads: a controller's delayed change must still happen while the controller's
// own object is hidden. A call whose owner died meanwhile is dropped.
class DelayedCalls : public Engine::Component {
public:
    // The current world's, made on first use.
    static DelayedCalls& Get();

    Engine::RoutineHandle Schedule(Engine::Ref<Engine::Component> owner, float seconds,
                                   std::function<void()> call);
    // Only when it is the current world's: a call of an earlier world died with it.
    static void Cancel(Engine::RoutineHandle& handle);

private:
    static Engine::Routine C_Call(Engine::Ref<Engine::Component> owner, float seconds,
                                  std::function<void()> call);
};

}  // namespace UniActivation::detail
