/*
 * Does rotation maths on quaternions, with angles in degrees at the interface and radians inside.
 * Euler angles, an axis and angle, a look direction or a pair of directions become quaternions,
 * and EulerAngles and ToAngleAxis go back. Degenerate input such as a zero-length vector or
 * quaternion falls back to a fixed value instead of a division by zero. The clamped interpolations
 * limit t and call the unclamped ones, and RotateTowards turns an angle limit into t for
 * SlerpUnclamped.
 */
#include "engine/Quaternion.h"

#include <cmath>

#include "engine/Mathf.h"

namespace Engine {

namespace {

constexpr double kDeg2RadD = 3.14159265358979323846 / 180.0;
constexpr double kRad2DegD = 180.0 / 3.14159265358979323846;

// Below this cos(pitch) the yaw/roll split is meaningless, so roll is pinned to 0.
constexpr double kGimbalCos = 1e-5;

// Degrees wrapped to [0, 360) after the float conversion, which can round 359.99999 up to 360.
float WrapDegrees(double deg) {
    deg = std::fmod(deg, 360.0);
    if (deg < 0.0) {
        deg += 360.0;
    }
    const float f = static_cast<float>(deg);
    return f >= 360.0f ? 0.0f : f;
}

// Orthonormal basis (columns right, up, forward) to quaternion, picking the largest diagonal
// term to keep the square root well away from zero.
Quaternion FromBasis(const Vector3& r, const Vector3& u, const Vector3& f) {
    const float m00 = r.x, m01 = u.x, m02 = f.x;
    const float m10 = r.y, m11 = u.y, m12 = f.y;
    const float m20 = r.z, m21 = u.z, m22 = f.z;
    const float trace = m00 + m11 + m22;
    Quaternion q;
    // For a unit quaternion the trace is 4w^2 - 1, so s is 4w here; in the other branches it is
    // four times x, y or z. Identity has trace 3, giving s = 4 and w = 1; a half turn about x has
    // trace -1 and takes the m00 branch, giving x = 1.
    if (trace > 0.0f) {
        const float s = std::sqrt(trace + 1.0f) * 2.0f;
        q = {(m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s, 0.25f * s};
    } else if (m00 > m11 && m00 > m22) {
        const float s = std::sqrt(1.0f + m00 - m11 - m22) * 2.0f;
        q = {0.25f * s, (m01 + m10) / s, (m02 + m20) / s, (m21 - m12) / s};
    } else if (m11 > m22) {
        const float s = std::sqrt(1.0f + m11 - m00 - m22) * 2.0f;
        q = {(m01 + m10) / s, 0.25f * s, (m12 + m21) / s, (m02 - m20) / s};
    } else {
        const float s = std::sqrt(1.0f + m22 - m00 - m11) * 2.0f;
        q = {(m02 + m20) / s, (m12 + m21) / s, 0.25f * s, (m10 - m01) / s};
    }
    return Quaternion::Normalize(q);
}

}  // namespace

// Assumes q has unit length; nothing here normalises it.
Vector3 operator*(const Quaternion& q, const Vector3& v) {
    // v + 2w (u x v) + 2 u x (u x v), the expanded form of q v q^-1.
    const Vector3 u{q.x, q.y, q.z};
    const Vector3 t = Vector3::Cross(u, v) * 2.0f;
    return v + t * q.w + Vector3::Cross(u, t);
}

// The rotation about z applies first, then x, then y. EulerAngles undoes this order, so the two
// must change together. Euler(90, 0, 0) gives about (0.707, 0, 0, 0.707).
Quaternion Quaternion::Euler(float x, float y, float z) {
    const double hx = x * kDeg2RadD * 0.5;
    const double hy = y * kDeg2RadD * 0.5;
    const double hz = z * kDeg2RadD * 0.5;
    const double sx = std::sin(hx), cx = std::cos(hx);
    const double sy = std::sin(hy), cy = std::cos(hy);
    const double sz = std::sin(hz), cz = std::cos(hz);
    // qy * qx * qz expanded.
    return {static_cast<float>(cy * sx * cz + sy * cx * sz),
            static_cast<float>(sy * cx * cz - cy * sx * sz),
            static_cast<float>(cy * cx * sz - sy * sx * cz),
            static_cast<float>(cy * cx * cz + sy * sx * sz)};
}

// Pitch comes back as 0 to 90 or 270 to 360, because cosPitch is never negative. Other pitches
// return as an equivalent triple: Euler(120, 0, 0) reads back as about (60, 180, 180).
Vector3 Quaternion::EulerAngles() const {
    const double n = std::sqrt(double{x} * x + double{y} * y + double{z} * z + double{w} * w);
    if (n == 0.0) {
        return Vector3::zero();
    }
    const double qx = x / n, qy = y / n, qz = z / n, qw = w / n;
    // Entries of R = Ry * Rx * Rz: R12 = -sin(pitch), R02 / R22 carry yaw, R10 / R11 roll.
    const double r00 = 1.0 - 2.0 * (qy * qy + qz * qz);
    const double r02 = 2.0 * (qx * qz + qw * qy);
    const double r10 = 2.0 * (qx * qy + qw * qz);
    const double r11 = 1.0 - 2.0 * (qx * qx + qz * qz);
    const double r12 = 2.0 * (qy * qz - qw * qx);
    const double r20 = 2.0 * (qx * qz - qw * qy);
    const double r22 = 1.0 - 2.0 * (qx * qx + qy * qy);

    const double cosPitch = std::hypot(r02, r22);
    const double pitch = std::atan2(-r12, cosPitch);
    double yaw = 0.0;
    double roll = 0.0;
    if (cosPitch > kGimbalCos) {
        yaw = std::atan2(r02, r22);
        roll = std::atan2(r10, r11);
    } else {
        // With roll fixed at 0 the matrix is Ry * Rx, where r00 is cos(yaw) and r20 is -sin(yaw),
        // so the whole remaining turn goes into yaw.
        yaw = std::atan2(-r20, r00);
    }
    return {WrapDegrees(pitch * kRad2DegD), WrapDegrees(yaw * kRad2DegD),
            WrapDegrees(roll * kRad2DegD)};
}

Quaternion Quaternion::AngleAxis(float angle, const Vector3& axis) {
    const double len =
        std::sqrt(double{axis.x} * axis.x + double{axis.y} * axis.y + double{axis.z} * axis.z);
    if (len < 1e-12) {
        return identity();
    }
    const double half = angle * kDeg2RadD * 0.5;
    // Dividing by len normalises the axis, so it may have another length: 90 degrees about (0, 2,
    // 0) gives s = 0.354 and y = 0.707.
    const double s = std::sin(half) / len;
    return {static_cast<float>(axis.x * s), static_cast<float>(axis.y * s),
            static_cast<float>(axis.z * s), static_cast<float>(std::cos(half))};
}

// The angle lies between 0 and 360, above 180 when w is negative: w = -0.707 gives 270.
void Quaternion::ToAngleAxis(float& angle, Vector3& axis) const {
    const Quaternion q = Normalize(*this);
    const double vlen = std::sqrt(double{q.x} * q.x + double{q.y} * q.y + double{q.z} * q.z);
    // atan2 stays accurate for tiny angles where acos(w) would lose all precision.
    angle = static_cast<float>(2.0 * std::atan2(vlen, double{q.w}) * kRad2DegD);
    // A vanishing vector part has no usable axis. The angle is reset too, since w = -1 would
    // otherwise report 360 for no rotation.
    if (vlen < 1e-9) {
        angle = 0.0f;
        axis = Vector3::right();
        return;
    }
    axis = {static_cast<float>(q.x / vlen), static_cast<float>(q.y / vlen),
            static_cast<float>(q.z / vlen)};
}

// Measures the rotation between a and b. The absolute value of w treats q and -q as the same
// rotation and keeps the result between 0 and 180 degrees.
float Quaternion::Angle(const Quaternion& a, const Quaternion& b) {
    const Quaternion r = Inverse(Normalize(a)) * Normalize(b);
    const float vlen = std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z);
    return 2.0f * std::atan2(vlen, Mathf::Abs(r.w)) * Mathf::Rad2Deg;
}

Quaternion Quaternion::Normalize(const Quaternion& q) {
    const float n = std::sqrt(Dot(q, q));
    if (n < 1e-12f) {
        return identity();
    }
    return {q.x / n, q.y / n, q.z / n, q.w / n};
}

Quaternion Quaternion::LookRotation(const Vector3& forward, const Vector3& up) {
    const Vector3 f = forward.Normalized();
    if (f == Vector3::zero()) {
        return identity();
    }
    const Vector3 r = Vector3::Cross(up, f);
    const float rlen = r.Magnitude();
    // rlen is the length of up times the sine of its angle to f, so the limit scales with up. A
    // zero or parallel up fixes no roll, and the shortest turn from forward is used. The 1e-20
    // floor makes a zero up pass this test rather than reach the division.
    if (rlen < 1e-6f * Mathf::Max(up.Magnitude(), 1e-20f)) {
        return FromToRotation(Vector3::forward(), f);
    }
    const Vector3 right = r / rlen;
    return FromBasis(right, Vector3::Cross(f, right), f);
}

Quaternion Quaternion::FromToRotation(const Vector3& from, const Vector3& to) {
    // Double precision keeps nearly opposite inputs from collapsing to a noisy axis.
    const double fl =
        std::sqrt(double{from.x} * from.x + double{from.y} * from.y + double{from.z} * from.z);
    const double tl = std::sqrt(double{to.x} * to.x + double{to.y} * to.y + double{to.z} * to.z);
    if (fl < 1e-12 || tl < 1e-12) {
        return identity();
    }
    const double ax = from.x / fl, ay = from.y / fl, az = from.z / fl;
    const double bx = to.x / tl, by = to.y / tl, bz = to.z / tl;
    const double d = ax * bx + ay * by + az * bz;
    if (d < -1.0 + 1e-12) {
        // Any axis perpendicular to from works; cross with whichever basis vector is least
        // parallel to it.
        double px = 0.0, py = 0.0, pz = 0.0;
        // The 0.9 limit keeps the axis well away from zero length: at least about 0.43 in the
        // first case and 0.9 in the second.
        if (std::abs(ax) < 0.9) {
            px = 0.0, py = az, pz = -ay;  // from x right
        } else {
            px = -az, py = 0.0, pz = ax;  // from x up
        }
        const double pl = std::sqrt(px * px + py * py + pz * pz);
        return {static_cast<float>(px / pl), static_cast<float>(py / pl),
                static_cast<float>(pz / pl), 0.0f};
    }
    // Half-way quaternion: (from x to, 1 + from . to), normalised.
    const double cx = ay * bz - az * by;
    const double cy = az * bx - ax * bz;
    const double cz = ax * by - ay * bx;
    const double cw = 1.0 + d;
    // From (1, 0, 0) to (0, 1, 0), d is 0 and the cross product (0, 0, 1), so n is 1.414 and the
    // result (0, 0, 0.707, 0.707) is a quarter turn about z.
    const double n = std::sqrt(cx * cx + cy * cy + cz * cz + cw * cw);
    return {static_cast<float>(cx / n), static_cast<float>(cy / n), static_cast<float>(cz / n),
            static_cast<float>(cw / n)};
}

Quaternion Quaternion::Slerp(const Quaternion& a, const Quaternion& b, float t) {
    return SlerpUnclamped(a, b, Mathf::Clamp01(t));
}

Quaternion Quaternion::SlerpUnclamped(const Quaternion& a, const Quaternion& b, float t) {
    const Quaternion qa = Normalize(a);
    Quaternion qb = Normalize(b);
    float d = Dot(qa, qb);
    // q and -q are the same rotation, so flipping qb takes the shorter arc.
    if (d < 0.0f) {
        qb = {-qb.x, -qb.y, -qb.z, -qb.w};
        d = -d;
    }
    // Nearly equal: sin(theta) is too small to divide by, and nlerp is indistinguishable.
    if (d > 0.9995f) {
        return LerpUnclamped(qa, qb, t);
    }
    const float theta = std::acos(Mathf::Min(d, 1.0f));
    const float sinTheta = std::sin(theta);
    const float wa = std::sin((1.0f - t) * theta) / sinTheta;
    const float wb = std::sin(t * theta) / sinTheta;
    return Normalize({qa.x * wa + qb.x * wb, qa.y * wa + qb.y * wb, qa.z * wa + qb.z * wb,
                      qa.w * wa + qb.w * wb});
}

Quaternion Quaternion::Lerp(const Quaternion& a, const Quaternion& b, float t) {
    return LerpUnclamped(a, b, Mathf::Clamp01(t));
}

Quaternion Quaternion::LerpUnclamped(const Quaternion& a, const Quaternion& b, float t) {
    const float sign = Dot(a, b) < 0.0f ? -1.0f : 1.0f;
    const float wa = 1.0f - t;
    const float wb = t * sign;
    return Normalize(
        {a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb, a.w * wa + b.w * wb});
}

Quaternion Quaternion::RotateTowards(const Quaternion& from, const Quaternion& to,
                                     float maxDegrees) {
    const float angle = Angle(from, to);
    if (angle == 0.0f) {
        return Normalize(to);
    }
    // With 90 degrees to go and maxDegrees 30, t is 1/3. The cap of 1 stops it passing the target;
    // a negative maxDegrees makes t negative and turns away from it.
    return SlerpUnclamped(from, to, Mathf::Min(1.0f, maxDegrees / angle));
}

}  // namespace Engine
