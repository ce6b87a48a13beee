/*
 * Converts vectors, quaternions and poses between the engine's types and Bullet's, and checks
 * values for NaN and infinity.
 */
#pragma once

#include <btBulletDynamicsCommon.h>

#include <cmath>

#include "engine/Quaternion.h"
#include "engine/Vector.h"

// Both sides use the same component layout and rotation formulas, so values copy straight
// across.
namespace Engine::detail {

inline btVector3 ToBt(const Vector3& v) {
    return {v.x, v.y, v.z};
}
inline Vector3 FromBt(const btVector3& v) {
    return {v.x(), v.y(), v.z()};
}
inline btQuaternion ToBt(const Quaternion& q) {
    return {q.x, q.y, q.z, q.w};
}
inline Quaternion FromBt(const btQuaternion& q) {
    return {q.x(), q.y(), q.z(), q.w()};
}
// Takes position first, while btTransform wants the rotation first.
inline btTransform MakeTransform(const Vector3& position, const Quaternion& rotation) {
    return btTransform(ToBt(rotation), ToBt(position));
}

inline bool IsFinite(float v) {
    return std::isfinite(v);
}
// One bad component is enough to fail; callers use this to keep NaN and infinity out of the
// simulation.
inline bool IsFinite(const Vector3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}
inline bool IsFinite(const Quaternion& q) {
    return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}

}  // namespace Engine::detail
