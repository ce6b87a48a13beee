/*
 * Gives a component access to the transform, name and world of its scene object, and hands
 * enabling and routines over to that world. The calls dereference the scene object unchecked, so
 * it must be set first.
 */
#include "engine/Component.h"

#include "RoutineScheduler.h"
#include "engine/Log.h"
#include "engine/SceneObject.h"
#include "engine/Transform.h"
#include "engine/World.h"

namespace Engine {

Component::~Component() = default;

Transform& Component::transform() const {
    return sceneObject_->transform();
}

const std::string& Component::Name() const {
    return sceneObject_->name();
}

World& Component::world() const {
    return sceneObject_->world();
}

void Component::SetEnabled(bool value) {
    // A Transform cannot be switched off or on, and an unchanged value must not trigger another
    // sync.
    if (enabled_ == value || dynamic_cast<Transform*>(this) != nullptr) {
        return;
    }
    enabled_ = value;
    sceneObject_->world().SyncComponent(*this);
}

RoutineHandle Component::StartRoutine(Routine routine) {
    if (!routine.IsValid()) {
        return {};
    }
    if (!sceneObject_->activeInHierarchy() || destroying_) {
        Log::Error("StartRoutine: scene object '" + sceneObject_->name() + "' is inactive");
        return {};
    }
    auto state = sceneObject_->world().routines().Start(*this, std::move(routine));
    return RoutineHandle(state);
}

void Component::StopRoutine(RoutineHandle& handle) {
    auto state = handle.lock();
    // Only the owner may stop a routine, but the caller's handle is reset either way.
    if (state && state->owner.get() == this) {
        sceneObject_->world().routines().Stop(state);
    }
    handle.Reset();
}

void Component::StopAllRoutines() {
    sceneObject_->world().routines().StopAll(*this);
}

}  // namespace Engine
