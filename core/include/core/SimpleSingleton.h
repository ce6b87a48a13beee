#pragma once

#include "engine/Log.h"
#include "engine/Object.h"
#include "engine/World.h"

namespace GameKit {

// The plain one-instance rule for components that manage their registration themselves:
//   void OnCreate() override { if (!SimpleSingleton<Game>::Register(*this, true)) return; ... }
//   void OnDestroyed() override { SimpleSingleton<Game>::Unregister(*this); }
template <class T>
class SimpleSingleton {
public:
    static T* instance() { return instance_.get(); }

    // Becomes the instance unless another live one is registered; then (with the warning when
    // `warn`) destroys its own scene object and returns false.
    static bool Register(T& self, bool warn) {
        if (T* current = instance_.get(); current != nullptr && current != &self) {
            if (warn) {
                Engine::Log::Warning("A singleton can only be instantiated once!");
            }
            Engine::Destroy(&self.sceneObject());
            return false;
        }
        instance_ = Engine::Ref<T>(&self);
        return true;
    }

    // Clears the instance only when it is `self`, so a refused twin going away changes nothing.
    static void Unregister(T& self) {
        if (instance_.get() == &self) {
            instance_.Reset();
        }
    }

private:
    inline static Engine::Ref<T> instance_;
};

}  // namespace GameKit
