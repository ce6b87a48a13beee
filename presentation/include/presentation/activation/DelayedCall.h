#pragma once

#include <functional>

#include "engine/Component.h"
#include "engine/Object.h"
#include "engine/Routine.h"
#include "engine/World.h"

namespace UniActivation::detail {

class DelayedCalls;

// One scheduled call; cancelling it after it ran or after its world ended does nothing.
class DelayedCall {
public:
    bool IsPending() const { return handle_.IsRunning(); }
    void Cancel();

private:
    friend class DelayedCalls;
    Engine::Ref<DelayedCalls> host_;
    Engine::RoutineHandle handle_;
};

// Runs calls after seconds of scaled game time on a routine of its own, on a hidden object that
// survives scene loads: a controller's delayed change must still happen while the controller's
// own object is hidden. A call whose owner died meanwhile is dropped.
class DelayedCalls : public Engine::Component {
public:
    // The world's, made on first use.
    static DelayedCalls& Of(Engine::World& world);

    DelayedCall Schedule(Engine::Ref<Engine::Component> owner, float seconds,
                         std::function<void()> call);

private:
    static Engine::Routine C_Call(Engine::Ref<Engine::Component> owner, float seconds,
                                  std::function<void()> call);
};

}  // namespace UniActivation::detail
