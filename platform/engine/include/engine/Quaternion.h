#pragma once

#include "engine/Vector.h"

namespace Engine {

// Unit quaternion rotation in the left-handed world (x right, y up, z forward). A positive
// angle turns clockwise as seen from the tip of the axis looking back at the origin (left-hand
// rule): Euler(0, 90, 0) turns forward into right, Euler(90, 0, 0) turns forward into down.
//
// Euler angles are in degrees and applied roll first, then pitch, then yaw:
// Euler(x, y, z) == AngleAxis(y, up) * AngleAxis(x, right) * AngleAxis(z, forward).
struct Quaternion {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 1.0f;

    constexpr Quaternion() = default;
    constexpr Quaternion(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}

    static constexpr Quaternion identity() { return {0.0f, 0.0f, 0.0f, 1.0f}; }

    // Each angle in [0, 360). Pitch comes back in [0, 90] or [270, 360); at +-90 pitch the
    // whole yaw/roll twist is reported as yaw and roll is 0.
    Vector3 EulerAngles() const;
    // angle in [0, 360] degrees; axis is right() for the identity.
    void ToAngleAxis(float& angle, Vector3& axis) const;
    Quaternion Normalized() const { return Normalize(*this); }

    static Quaternion Euler(float x, float y, float z);
    static Quaternion Euler(const Vector3& euler) { return Euler(euler.x, euler.y, euler.z); }
    // Identity for a zero axis; the axis need not be normalised.
    static Quaternion AngleAxis(float angle, const Vector3& axis);

    // Identity for a zero quaternion.
    static constexpr Quaternion Inverse(const Quaternion& q);
    static constexpr float Dot(const Quaternion& a, const Quaternion& b) {
        return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    }
    // Smallest rotation angle in degrees, [0, 180], between the two orientations.
    static float Angle(const Quaternion& a, const Quaternion& b);
    // Identity for a (nearly) zero quaternion.
    static Quaternion Normalize(const Quaternion& q);

    // Rotation whose z axis points along forward and whose y axis is as close to up as
    // possible. Identity for a zero forward; if up is parallel to forward the result is the
    // shortest turn from forward() onto forward.
    static Quaternion LookRotation(const Vector3& forward, const Vector3& up = Vector3::up());
    // Shortest rotation taking from's direction onto to's. Opposite vectors get a half turn
    // about an axis perpendicular to from. Identity if either is zero.
    static Quaternion FromToRotation(const Vector3& from, const Vector3& to);

    // Spherical interpolation along the shorter arc; Slerp clamps t to [0, 1].
    static Quaternion Slerp(const Quaternion& a, const Quaternion& b, float t);
    static Quaternion SlerpUnclamped(const Quaternion& a, const Quaternion& b, float t);
    // Normalised linear interpolation along the shorter arc; cheaper, non-uniform speed.
    static Quaternion Lerp(const Quaternion& a, const Quaternion& b, float t);
    static Quaternion LerpUnclamped(const Quaternion& a, const Quaternion& b, float t);
    // Turns from towards to by at most maxDegrees, never past to.
    static Quaternion RotateTowards(const Quaternion& from, const Quaternion& to, float maxDegrees);
};

// (a * b) rotates by b first, then by a.
constexpr Quaternion operator*(const Quaternion& a, const Quaternion& b) {
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
            a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w,
            a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}
constexpr Quaternion& operator*=(Quaternion& a, const Quaternion& b) {
    return a = a * b;
}

// Rotates v by q (q is expected to be unit length).
Vector3 operator*(const Quaternion& q, const Vector3& v);

// Same rotation, tolerating float noise and the q / -q double cover.
constexpr bool operator==(const Quaternion& a, const Quaternion& b) {
    const float d = Quaternion::Dot(a, b);
    return (d < 0.0f ? -d : d) > 1.0f - 1e-6f;
}
constexpr bool operator!=(const Quaternion& a, const Quaternion& b) {
    return !(a == b);
}

constexpr Quaternion Quaternion::Inverse(const Quaternion& q) {
    const float n = Dot(q, q);
    if (n == 0.0f) {
        return identity();
    }
    return {-q.x / n, -q.y / n, -q.z / n, q.w / n};
}

}  // namespace Engine
