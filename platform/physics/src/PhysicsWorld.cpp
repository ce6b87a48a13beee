/*
 * Public face of the physics system: it checks arguments, settles whether a query sees triggers,
 * and forwards the work to PhysicsWorldImpl. The static Physics functions do the same for the
 * current world by looking up its PhysicsWorld. Queries use Find and cope with there being none,
 * while Physics::SetQueriesHitTriggers goes through Of, which creates the system on demand.
 */
#include "physics/PhysicsWorld.h"

#include <string>

#include "Convert.h"
#include "PhysicsWorldImpl.h"
#include "engine/Log.h"

namespace Engine {

namespace {

// The implementation uses a layer both as an array index and as a shift count without checking it,
// so bad values have to be stopped here.
bool ValidLayer(int layer) {
    return layer >= 0 && layer < Layers::kCount;
}

PhysicsWorld* Current() {
    World* world = World::CurrentOrNull();
    return world != nullptr ? PhysicsWorld::Find(*world) : nullptr;
}

bool HitTriggers(const PhysicsWorld& physics, QueryTriggerInteraction triggers) {
    switch (triggers) {
        case QueryTriggerInteraction::Ignore:
            return false;
        case QueryTriggerInteraction::Collide:
            return true;
        // Leaves the switch to use the world's own setting; the other two choices override it for
        // this query.
        case QueryTriggerInteraction::UseGlobal:
            break;
    }
    return physics.queriesHitTriggers();
}

}  // namespace

PhysicsWorld::PhysicsWorld() : impl_(std::make_unique<detail::PhysicsWorldImpl>()) {}

// Defined here because unique_ptr needs the complete PhysicsWorldImpl type to delete it.
PhysicsWorld::~PhysicsWorld() = default;

// Returns the world's physics system, adding it on the first call. The owner is set and the
// changed transforms are claimed just that once; later calls return the same instance untouched.
PhysicsWorld& PhysicsWorld::Of(World& world) {
    if (PhysicsWorld* existing = world.GetSystem<PhysicsWorld>()) {
        return *existing;
    }
    PhysicsWorld& created = world.AddSystem<PhysicsWorld>();
    created.impl_->SetOwner(world);
    world.ClaimChangedTransforms();
    return created;
}

// Unlike Of, this never creates the system and returns null if the world has none.
PhysicsWorld* PhysicsWorld::Find(const World& world) {
    return world.GetSystem<PhysicsWorld>();
}

Vector3 PhysicsWorld::gravity() const {
    return impl_->gravity();
}

void PhysicsWorld::SetGravity(const Vector3& gravity) {
    // A rejected value leaves the previous gravity in force.
    if (!detail::IsFinite(gravity)) {
        Log::Error("PhysicsWorld::SetGravity: gravity must be finite");
        return;
    }
    impl_->SetGravity(gravity);
}

void PhysicsWorld::IgnoreLayerCollision(int layerA, int layerB, bool ignore) {
    if (!ValidLayer(layerA) || !ValidLayer(layerB)) {
        Log::Error("IgnoreLayerCollision: layers " + std::to_string(layerA) + " and " +
                   std::to_string(layerB) + " must be within 0-31");
        return;
    }
    // The implementation stores which layers do collide, hence the negation here and in the
    // getter.
    impl_->SetLayersCollide(layerA, layerB, !ignore);
}

bool PhysicsWorld::GetIgnoreLayerCollision(int layerA, int layerB) const {
    if (!ValidLayer(layerA) || !ValidLayer(layerB)) {
        Log::Error("GetIgnoreLayerCollision: layers " + std::to_string(layerA) + " and " +
                   std::to_string(layerB) + " must be within 0-31");
        // Invalid layers read as not ignored, the same answer as for a pair that collides.
        return false;
    }
    return !impl_->LayersCollide(layerA, layerB);
}

bool PhysicsWorld::Raycast(const Vector3& origin, const Vector3& direction, float maxDistance,
                           std::uint32_t layerMask, QueryTriggerInteraction triggers,
                           RaycastHit& hit) {
    return impl_->Raycast(origin, direction, maxDistance, layerMask, HitTriggers(*this, triggers),
                          hit);
}

std::vector<RaycastHit> PhysicsWorld::RaycastAll(const Vector3& origin, const Vector3& direction,
                                                 float maxDistance, std::uint32_t layerMask,
                                                 QueryTriggerInteraction triggers) {
    return impl_->RaycastAll(origin, direction, maxDistance, layerMask,
                             HitTriggers(*this, triggers));
}

void PhysicsWorld::SyncTransforms() {
    impl_->SyncTransforms();
}

std::size_t PhysicsWorld::shapeCount() const {
    return impl_->ShapeCount();
}

void PhysicsWorld::PhysicsStep(float fixedDeltaTime) {
    // A zero, negative or NaN step fails this test and skips the simulation entirely.
    if (fixedDeltaTime > 0) {
        impl_->Step(fixedDeltaTime);
    }
}

void PhysicsWorld::ObjectDestroyed(Object& object) {
    impl_->ObjectDestroyed(object);
}

// ---- Physics ----

bool Physics::Raycast(const Vector3& origin, const Vector3& direction, float maxDistance,
                      std::uint32_t layerMask, QueryTriggerInteraction triggers, RaycastHit& hit) {
    PhysicsWorld* physics = Current();
    // Without a physics world the result is a miss and hit is left as it was.
    return physics != nullptr &&
           physics->Raycast(origin, direction, maxDistance, layerMask, triggers, hit);
}

bool Physics::Raycast(const Vector3& origin, const Vector3& direction, RaycastHit& hit,
                      float maxDistance, std::uint32_t layerMask,
                      QueryTriggerInteraction triggers) {
    // Resolves to the overload above, because there maxDistance comes third and hit last.
    return Raycast(origin, direction, maxDistance, layerMask, triggers, hit);
}

bool Physics::Raycast(const Ray& ray, RaycastHit& hit, float maxDistance, std::uint32_t layerMask,
                      QueryTriggerInteraction triggers) {
    return Raycast(ray.origin, ray.direction, maxDistance, layerMask, triggers, hit);
}

std::vector<RaycastHit> Physics::RaycastAll(const Vector3& origin, const Vector3& direction,
                                            float maxDistance, std::uint32_t layerMask,
                                            QueryTriggerInteraction triggers) {
    PhysicsWorld* physics = Current();
    if (physics == nullptr) {
        return {};
    }
    return physics->RaycastAll(origin, direction, maxDistance, layerMask, triggers);
}

bool Physics::queriesHitTriggers() {
    PhysicsWorld* physics = Current();
    // Reads as true while there is no physics world to ask.
    return physics == nullptr || physics->queriesHitTriggers();
}

void Physics::SetQueriesHitTriggers(bool hit) {
    if (World* world = World::CurrentOrNull()) {
        // Creates the physics world if needed, so a setting made early is kept. With no current
        // world the call does nothing.
        PhysicsWorld::Of(*world).SetQueriesHitTriggers(hit);
    }
}

}  // namespace Engine
