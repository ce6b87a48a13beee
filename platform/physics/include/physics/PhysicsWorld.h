#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/World.h"
#include "physics/Physics.h"

namespace Engine {

namespace detail {
class PhysicsWorldImpl;
}

// The physics of one World, created on first use. Each fixed step (after every component's
// physics-step handler) it pushes transforms that code moved into the simulation (one stamp
// comparison per collider finds them), steps it once by exactly the fixed step, writes dynamic
// bodies' poses back to their transforms and then delivers the physics callbacks. The same
// scene and inputs give the same results run after run.
class PhysicsWorld final : public WorldSystem {
public:
    PhysicsWorld();
    ~PhysicsWorld() override;
    PhysicsWorld(const PhysicsWorld&) = delete;
    PhysicsWorld& operator=(const PhysicsWorld&) = delete;

    // The world's physics, created if it has none yet.
    static PhysicsWorld& Of(World& world);
    // Null if the world has none.
    static PhysicsWorld* Find(const World& world);

    Vector3 gravity() const;
    void SetGravity(const Vector3& gravity);

    // Layers 0-31; all pairs collide by default. Out-of-range layers are refused with an error
    // line. Takes effect at once, also for pairs already touching.
    void IgnoreLayerCollision(int layerA, int layerB, bool ignore = true);
    bool GetIgnoreLayerCollision(int layerA, int layerB) const;

    bool queriesHitTriggers() const { return queriesHitTriggers_; }
    void SetQueriesHitTriggers(bool hit) { queriesHitTriggers_ = hit; }

    bool Raycast(const Vector3& origin, const Vector3& direction, float maxDistance,
                 std::uint32_t layerMask, QueryTriggerInteraction triggers, RaycastHit& hit);
    std::vector<RaycastHit> RaycastAll(const Vector3& origin, const Vector3& direction,
                                       float maxDistance, std::uint32_t layerMask,
                                       QueryTriggerInteraction triggers);

    // Pushes transform moves into the simulation now instead of at the next step.
    void SyncTransforms();

    // Collision shapes alive: colliders of the same kind, size and scale share one.
    std::size_t shapeCount() const;

    void PhysicsStep(float fixedDeltaTime) override;
    void ObjectDestroyed(Object& object) override;

    detail::PhysicsWorldImpl& impl() { return *impl_; }

private:
    std::unique_ptr<detail::PhysicsWorldImpl> impl_;
    bool queriesHitTriggers_ = true;
};

}  // namespace Engine
