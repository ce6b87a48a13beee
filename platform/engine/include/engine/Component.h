#pragma once

#include <cstdint>
#include <string>
#include <type_traits>

#include "engine/Object.h"
#include "engine/Routine.h"

namespace Engine {

class SceneObject;
class Transform;
class World;
namespace detail {
class RoutineScheduler;
}

// Which per-frame handlers a component type overrides; only those put it on the world's lists,
// so a component without per-frame work costs nothing per frame.
enum HandlerBits : std::uint32_t {
    kHandlesFirstFrame = 1u << 0,
    kHandlesPhysicsStep = 1u << 1,
    kHandlesFrame = 1u << 2,
    kHandlesLateFrame = 1u << 3,
};

// Kinds of component that the engine's searches look for all the time, one bit each. A base
// class names its kind (`static constexpr std::uint32_t kComponentKind`, inherited by the types
// derived from it); an object remembers the kinds it was given, so a search for one passes over
// the objects that never had one without looking at their components.
enum ComponentKindBits : std::uint32_t {
    kKindRenderer = 1u << 0,
    kKindMeshFilter = 1u << 1,
    kKindCollider = 1u << 2,
    kKindRigidbody = 1u << 3,
};

template <class T>
constexpr std::uint32_t ComponentKindOf() {
    if constexpr (requires { T::kComponentKind; }) {
        return T::kComponentKind;
    } else {
        return 0;
    }
}

class Component : public Object {
public:
    Component() = default;
    ~Component() override;

    SceneObject& sceneObject() const { return *sceneObject_; }
    Transform& transform() const;
    const std::string& Name() const override;
    World& world() const;

    bool enabled() const { return enabled_; }
    // Transforms cannot be disabled.
    void SetEnabled(bool value);
    // Enabled, created and on an object active in the hierarchy.
    bool isActiveAndEnabled() const { return enableHandled_; }

    // Runs `routine` at once up to its first wait; it then belongs to this component. Refused
    // (with an error line) while the scene object is inactive in the hierarchy.
    RoutineHandle StartRoutine(Routine routine);
    void StopRoutine(RoutineHandle& handle);
    void StopAllRoutines();

    // Handlers. Only the creation handler may be called early by code that needs the object set
    // up now (a singleton asked for before the engine reached it).
    virtual void OnCreate() {}
    virtual void OnEnable() {}
    virtual void OnFirstFrame() {}
    virtual void OnPhysicsStep() {}
    virtual void OnFrame() {}
    virtual void OnLateFrame() {}
    virtual void OnDisable() {}
    virtual void OnDestroyed() {}
    virtual void OnQuit() {}

    bool createHandled() const { return createHandled_; }
    bool firstFrameHandled() const { return firstFrameHandled_; }
    bool isBeingDestroyed() const { return destroyQueued_; }

private:
    friend class SceneObject;
    friend class World;
    friend class detail::RoutineScheduler;

    SceneObject* sceneObject_ = nullptr;
    std::uint32_t handlers_ = 0;
    int listIndex_[3] = {-1, -1, -1};
    int routineCount_ = 0;
    bool enabled_ = true;
    bool createHandled_ = false;
    bool enableHandled_ = false;
    bool firstFrameHandled_ = false;
    bool firstFramePending_ = false;
    bool destroyQueued_ = false;
    bool destroying_ = false;
};

template <class T>
constexpr std::uint32_t HandlerMaskOf() {
    std::uint32_t mask = 0;
    if constexpr (!std::is_same_v<decltype(&T::OnFirstFrame), void (Component::*)()>) {
        mask |= kHandlesFirstFrame;
    }
    if constexpr (!std::is_same_v<decltype(&T::OnPhysicsStep), void (Component::*)()>) {
        mask |= kHandlesPhysicsStep;
    }
    if constexpr (!std::is_same_v<decltype(&T::OnFrame), void (Component::*)()>) {
        mask |= kHandlesFrame;
    }
    if constexpr (!std::is_same_v<decltype(&T::OnLateFrame), void (Component::*)()>) {
        mask |= kHandlesLateFrame;
    }
    return mask;
}

}  // namespace Engine
