/*
 * Runs a function after a delay on a host object that outlives scene loads. Of finds or creates
 * the host for a world, Schedule starts a routine there, and the returned DelayedCall can stop it.
 */
#include "presentation/activation/DelayedCall.h"

#include <vector>

#include "engine/SceneObject.h"

namespace UniActivation::detail {

void DelayedCall::Cancel() {
    if (DelayedCalls* host = host_.get()) {
        host->StopRoutine(handle_);
    }
    // Both references are dropped, so a second Cancel does nothing.
    handle_.Reset();
    host_.Reset();
}

DelayedCalls& DelayedCalls::Of(Engine::World& world) {
    // One host per world; hosts of worlds that ended read as not live.
    static std::vector<Engine::Ref<DelayedCalls>> hosts;
    std::erase_if(hosts, [](const Engine::Ref<DelayedCalls>& h) { return !h.IsLive(); });
    for (const auto& ref : hosts) {
        DelayedCalls* host = ref.get();
        // A host that is being destroyed is passed over, because a routine started on it would end
        // with it.
        if (&host->world() == &world && !host->isBeingDestroyed() &&
            !host->sceneObject().isBeingDestroyed()) {
            return *host;
        }
    }
    Engine::SceneObject& object = world.CreateObject("UniActivation.DelayedCalls");
    world.DontDestroyOnLoad(object);
    DelayedCalls& calls = object.AddComponent<DelayedCalls>();
    hosts.emplace_back(&calls);
    return calls;
}

DelayedCall DelayedCalls::Schedule(Engine::Ref<Engine::Component> owner, float seconds,
                                   std::function<void()> call) {
    DelayedCall scheduled;
    scheduled.host_ = Engine::Ref<DelayedCalls>(this);
    scheduled.handle_ = StartRoutine(C_Call(std::move(owner), seconds, std::move(call)));
    return scheduled;
}

// The parameters are taken by value so that they live in the coroutine while it waits.
Engine::Routine DelayedCalls::C_Call(Engine::Ref<Engine::Component> owner, float seconds,
                                     std::function<void()> call) {
    co_await Engine::WaitSeconds{seconds};
    // The function may hold a raw pointer to its owner, so it runs only while the owner lives.
    if (owner.IsLive() && !owner->isBeingDestroyed()) {
        call();
    }
}

}  // namespace UniActivation::detail
