/*
 * Runs delayed functions on a single cached host that belongs to the current world. Get reuses the
 * host or replaces it, Schedule starts the waiting routine on it, and the static Cancel stops a
 * routine by its handle.
 */
#include "DelayedCalls.h"

#include "engine/SceneObject.h"
#include "engine/World.h"

namespace UniActivation::detail {

namespace {
Engine::Ref<DelayedCalls>& Host() {
    static Engine::Ref<DelayedCalls> host;
    return host;
}
}  // namespace

DelayedCalls& DelayedCalls::Get() {
    Engine::World& world = Engine::World::Current();
    Engine::Ref<DelayedCalls>& host = Host();
    // All four conditions must hold; after a change of world the old host fails the world test and
    // a new one takes its place in the cache.
    if (DelayedCalls* live = host.get(); live != nullptr && &live->world() == &world &&
                                         !live->isBeingDestroyed() &&
                                         !live->sceneObject().isBeingDestroyed()) {
        return *live;
    }
    Engine::SceneObject& object = world.CreateObject("UniActivation.DelayedCalls");
    world.DontDestroyOnLoad(object);
    DelayedCalls& calls = object.AddComponent<DelayedCalls>();
    host = Engine::Ref<DelayedCalls>(&calls);
    return calls;
}

Engine::RoutineHandle DelayedCalls::Schedule(Engine::Ref<Engine::Component> owner, float seconds,
                                             std::function<void()> call) {
    return StartRoutine(C_Call(std::move(owner), seconds, std::move(call)));
}

void DelayedCalls::Cancel(Engine::RoutineHandle& handle) {
    // CurrentOrNull allows cancelling when there is no world; then only the handle is cleared.
    if (DelayedCalls* live = Host().get();
        live != nullptr && Engine::World::CurrentOrNull() == &live->world()) {
        live->StopRoutine(handle);
    }
    handle.Reset();
}

Engine::Routine DelayedCalls::C_Call(Engine::Ref<Engine::Component> owner, float seconds,
                                     std::function<void()> call) {
    co_await Engine::WaitSeconds{seconds};
    // Checked after the wait, since the owner may have been destroyed during it.
    if (owner.IsLive() && !owner->isBeingDestroyed()) {
        call();
    }
}

}  // namespace UniActivation::detail
