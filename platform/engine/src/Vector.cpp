/*
 * Supplies the length, angle, projection and stepping maths of the float and integer vectors. The
 * float types share templates for stepping, normalizing and clamping, so those rules are the same
 * in each dimension. Inputs too short to give a direction are caught before a division and yield a
 * fixed result instead of NaN. The integer types measure in double and leave rounding to Mathf.
 */
#include "engine/Vector.h"

#include <cmath>

#include "engine/Mathf.h"

namespace Engine {

namespace {

// Compared with a length, whereas kProjectThreshold is compared with a squared length, so 1e-15
// there means a length of about 3e-8.
constexpr float kNormalizeThreshold = 1e-5f;
constexpr float kProjectThreshold = 1e-15f;

// Shared by the float vectors; V needs SqrMagnitude, operator* and operator/.
template <typename V>
V MoveTowardsImpl(const V& current, const V& target, float maxDelta) {
    const V delta = target - current;
    const float sqrDist = delta.SqrMagnitude();
    // The sign test matters because squaring would hide a negative maxDelta, which is meant to
    // step away from the target. From 0 towards 10, a maxDelta of 3 gives 3 and -3 gives -3. Equal
    // points return here, before the division by dist.
    if (sqrDist == 0.0f || (maxDelta >= 0.0f && sqrDist <= maxDelta * maxDelta)) {
        return target;
    }
    const float dist = std::sqrt(sqrDist);
    return current + delta / dist * maxDelta;
}

template <typename V>
V NormalizedImpl(const V& v) {
    const float mag = std::sqrt(v.SqrMagnitude());
    // Dividing by a tiny length would mostly magnify rounding noise, so such vectors give V{}.
    return mag < kNormalizeThreshold ? V{} : v / mag;
}

template <typename V>
V ClampMagnitudeImpl(const V& v, float maxLength) {
    const float sqr = v.SqrMagnitude();
    // Comparing squares saves the root for vectors that are short enough, and a zero vector leaves
    // here before the division. (3, 4) with maxLength 2 goes on, as 25 > 4, and is scaled by 2 / 5
    // to (1.2, 1.6).
    if (sqr <= maxLength * maxLength) {
        return v;
    }
    return v * (maxLength / std::sqrt(sqr));
}

}  // namespace

// ---- Vector2 ----

float Vector2::Magnitude() const {
    return std::sqrt(SqrMagnitude());
}
Vector2 Vector2::Normalized() const {
    return NormalizedImpl(*this);
}
float Vector2::Distance(const Vector2& a, const Vector2& b) {
    return (a - b).Magnitude();
}

Vector2 Vector2::MoveTowards(const Vector2& current, const Vector2& target, float maxDelta) {
    return MoveTowardsImpl(current, target, maxDelta);
}

float Vector2::Angle(const Vector2& from, const Vector2& to) {
    return Mathf::Abs(SignedAngle(from, to));
}

// Positive when to lies counterclockwise from from, with x right and y up: (1, 0) to (0, 1) has
// cross 1 and dot 0, which gives 90. Angle drops the sign.
float Vector2::SignedAngle(const Vector2& from, const Vector2& to) {
    if (from.SqrMagnitude() == 0.0f || to.SqrMagnitude() == 0.0f) {
        return 0.0f;
    }
    // atan2 keeps full precision for nearly parallel vectors, unlike acos of the dot.
    const float cross = from.x * to.y - from.y * to.x;
    return std::atan2(cross, Dot(from, to)) * Mathf::Rad2Deg;
}

Vector2 Vector2::ClampMagnitude(const Vector2& v, float maxLength) {
    return ClampMagnitudeImpl(v, maxLength);
}

// ---- Vector3 ----

float Vector3::Magnitude() const {
    return std::sqrt(SqrMagnitude());
}
Vector3 Vector3::Normalized() const {
    return NormalizedImpl(*this);
}
float Vector3::Distance(const Vector3& a, const Vector3& b) {
    return (a - b).Magnitude();
}

Vector3 Vector3::MoveTowards(const Vector3& current, const Vector3& target, float maxDelta) {
    return MoveTowardsImpl(current, target, maxDelta);
}

// The length of the cross product is not negative, so the result lies in 0 to 180. Opposite
// vectors give atan2(0, negative), which is 180.
float Vector3::Angle(const Vector3& from, const Vector3& to) {
    if (from.SqrMagnitude() == 0.0f || to.SqrMagnitude() == 0.0f) {
        return 0.0f;
    }
    return std::atan2(Cross(from, to).Magnitude(), Dot(from, to)) * Mathf::Rad2Deg;
}

// The axis decides just the sign; the size is the plain angle between the vectors, not one
// measured around the axis. An axis at right angles to the cross product leaves it positive.
float Vector3::SignedAngle(const Vector3& from, const Vector3& to, const Vector3& axis) {
    const float angle = Angle(from, to);
    return Dot(axis, Cross(from, to)) < 0.0f ? -angle : angle;
}

// Dividing by the squared length means onNormal need not be a unit vector: (3, 4, 0) on (2, 0, 0)
// gives the factor 6 / 4 = 1.5 and so (3, 0, 0).
Vector3 Vector3::Project(const Vector3& v, const Vector3& onNormal) {
    const float sqr = onNormal.SqrMagnitude();
    if (sqr < kProjectThreshold) {
        return zero();
    }
    return onNormal * (Dot(v, onNormal) / sqr);
}

// A normal too short to project on makes Project return zero, so v comes back unchanged.
Vector3 Vector3::ProjectOnPlane(const Vector3& v, const Vector3& planeNormal) {
    return v - Project(v, planeNormal);
}

Vector3 Vector3::ClampMagnitude(const Vector3& v, float maxLength) {
    return ClampMagnitudeImpl(v, maxLength);
}

// ---- Vector4 ----

float Vector4::Magnitude() const {
    return std::sqrt(SqrMagnitude());
}
Vector4 Vector4::Normalized() const {
    return NormalizedImpl(*this);
}
float Vector4::Distance(const Vector4& a, const Vector4& b) {
    return (a - b).Magnitude();
}

Vector4 Vector4::MoveTowards(const Vector4& current, const Vector4& target, float maxDelta) {
    return MoveTowardsImpl(current, target, maxDelta);
}

Vector4 Vector4::Project(const Vector4& v, const Vector4& onNormal) {
    const float sqr = onNormal.SqrMagnitude();
    if (sqr < kProjectThreshold) {
        return zero();
    }
    return onNormal * (Dot(v, onNormal) / sqr);
}

// ---- Integer vectors ----

// Computed in double so large coordinates cannot overflow the int square.
float Vector2Int::Magnitude() const {
    return static_cast<float>(std::hypot(static_cast<double>(x), static_cast<double>(y)));
}

// The cast comes before the subtraction, so the difference of two far-apart coordinates is taken
// in double and can't overflow an int.
float Vector2Int::Distance(const Vector2Int& a, const Vector2Int& b) {
    return static_cast<float>(
        std::hypot(static_cast<double>(a.x) - b.x, static_cast<double>(a.y) - b.y));
}

Vector2Int Vector2Int::RoundToInt(const Vector2& v) {
    return {Mathf::RoundToInt(v.x), Mathf::RoundToInt(v.y)};
}
Vector2Int Vector2Int::FloorToInt(const Vector2& v) {
    return {Mathf::FloorToInt(v.x), Mathf::FloorToInt(v.y)};
}
Vector2Int Vector2Int::CeilToInt(const Vector2& v) {
    return {Mathf::CeilToInt(v.x), Mathf::CeilToInt(v.y)};
}

float Vector3Int::Magnitude() const {
    return static_cast<float>(
        std::hypot(static_cast<double>(x), static_cast<double>(y), static_cast<double>(z)));
}

float Vector3Int::Distance(const Vector3Int& a, const Vector3Int& b) {
    return static_cast<float>(std::hypot(static_cast<double>(a.x) - b.x,
                                         static_cast<double>(a.y) - b.y,
                                         static_cast<double>(a.z) - b.z));
}

Vector3Int Vector3Int::RoundToInt(const Vector3& v) {
    return {Mathf::RoundToInt(v.x), Mathf::RoundToInt(v.y), Mathf::RoundToInt(v.z)};
}
Vector3Int Vector3Int::FloorToInt(const Vector3& v) {
    return {Mathf::FloorToInt(v.x), Mathf::FloorToInt(v.y), Mathf::FloorToInt(v.z)};
}
Vector3Int Vector3Int::CeilToInt(const Vector3& v) {
    return {Mathf::CeilToInt(v.x), Mathf::CeilToInt(v.y), Mathf::CeilToInt(v.z)};
}

}  // namespace Engine
