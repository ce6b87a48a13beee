#pragma once

#include <cstdint>
#include <vector>

#include "engine/Geometry.h"
#include "engine/Layers.h"
#include "engine/Mathf.h"
#include "engine/Object.h"
#include "engine/SceneObject.h"
#include "engine/Vector.h"

namespace Engine {

class Collider;
class Rigidbody;

enum class QueryTriggerInteraction {
    UseGlobal,  // as Physics::queriesHitTriggers says
    Ignore,
    Collide,
};

namespace PhysicsLayers {
inline constexpr std::uint32_t kAll = 0xffffffffu;
// Every layer but "Ignore Raycast".
inline constexpr std::uint32_t kDefaultRaycast = ~(1u << Layers::kIgnoreRaycast);
}  // namespace PhysicsLayers

struct RaycastHit {
    Vector3 point;
    // Surface normal at the hit, facing the ray.
    Vector3 normal;
    // From the ray origin.
    float distance = 0.f;
    Ref<Collider> collider;
    // Empty for a static collider.
    Ref<Rigidbody> rigidbody;
    // Layer of the collider's scene object.
    int layer = 0;
};

// Queries on the current world's physics. Rays start at origin and run along direction (need
// not be unit length) for at most maxDistance; a zero direction hits nothing, and a ray that
// starts inside a collider does not hit that collider. Queries see the world as of the last
// physics step (plus Rigidbody setters and collider changes, which apply at once);
// PhysicsWorld::SyncTransforms pushes other transform moves earlier.
class Physics {
public:
    Physics() = delete;

    // The closest hit.
    static bool Raycast(const Vector3& origin, const Vector3& direction, float maxDistance,
                        std::uint32_t layerMask, QueryTriggerInteraction triggers, RaycastHit& hit);
    static bool Raycast(const Vector3& origin, const Vector3& direction, RaycastHit& hit,
                        float maxDistance = Mathf::Infinity,
                        std::uint32_t layerMask = PhysicsLayers::kDefaultRaycast,
                        QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
    static bool Raycast(const Ray& ray, RaycastHit& hit, float maxDistance = Mathf::Infinity,
                        std::uint32_t layerMask = PhysicsLayers::kDefaultRaycast,
                        QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
    // Every hit, nearest first.
    static std::vector<RaycastHit> RaycastAll(
        const Vector3& origin, const Vector3& direction, float maxDistance = Mathf::Infinity,
        std::uint32_t layerMask = PhysicsLayers::kDefaultRaycast,
        QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);

    // Whether UseGlobal queries hit triggers (default true); kept per world.
    static bool queriesHitTriggers();
    static void SetQueriesHitTriggers(bool hit);
};

}  // namespace Engine
