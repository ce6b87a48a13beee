#pragma once

#include "core/SimpleSingleton.h"
#include "engine/World.h"

namespace GameFramework {

// The registered instance of a class that follows the simple one-instance rule. When none is
// registered yet, an active instance in the loaded scenes runs its creation handler now (the
// engine allows that one early), so a reader created before the manager still finds it. T's
// creation handler must ignore a second call.
template <class T>
T* FindSimpleSingleton() {
    if (T* registered = GameKit::SimpleSingleton<T>::instance()) {
        return registered;
    }
    Engine::World* world = Engine::World::CurrentOrNull();
    if (world == nullptr) {
        return nullptr;
    }
    if (T* found = world->FindObjectOfType<T>()) {
        found->OnCreate();
    }
    return GameKit::SimpleSingleton<T>::instance();
}

}  // namespace GameFramework
