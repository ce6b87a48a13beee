/*
 * Value types for float vectors of two, three and four components and integer vectors of two and
 * three, with arithmetic, interpolation, comparison and, for the integer ones, hashing. Each
 * struct holds just its public components, so calls share no state and need no set order. The
 * order of definitions does matter: the structs come first, then the free operators, then the
 * constexpr members whose bodies use complete types or those operators. The hash specialisations
 * close the chain, packing integer components and passing them through a common bit mixer so the
 * vectors can key unordered containers.
 */
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <functional>

// Vector types. World convention: left-handed, x right, y up, z forward. Angles in degrees.
namespace Engine {

// Vector2 names Vector3 only as a return type and a reference parameter, for which an incomplete
// type is enough. The bodies that build or read a Vector3 have to wait until after its definition.
struct Vector3;

// Two floats, zero when default-constructed. The constructors are not explicit, which is what lets
// functions return a bare {x, y} list.
struct Vector2 {
    float x = 0.0f;
    float y = 0.0f;

    constexpr Vector2() = default;
    constexpr Vector2(float x_, float y_) : x(x_), y(y_) {}

    static constexpr Vector2 zero() { return {0.0f, 0.0f}; }
    static constexpr Vector2 one() { return {1.0f, 1.0f}; }
    static constexpr Vector2 up() { return {0.0f, 1.0f}; }
    static constexpr Vector2 down() { return {0.0f, -1.0f}; }
    static constexpr Vector2 left() { return {-1.0f, 0.0f}; }
    static constexpr Vector2 right() { return {1.0f, 0.0f}; }

    // The assert disappears when NDEBUG is defined; an index other than 0 then reads y.
    constexpr float operator[](int i) const {
        assert(i >= 0 && i < 2);
        return i == 0 ? x : y;
    }
    // Both arms of the conditional are float lvalues, so it yields a reference to the member
    // itself: v[1] = 5 writes y. No pointer arithmetic across members is involved.
    constexpr float& operator[](int i) {
        assert(i >= 0 && i < 2);
        return i == 0 ? x : y;
    }

    // Avoids the square root, so prefer it for comparing lengths and square the limit instead: (3,
    // 4) gives 25, to be compared with 5 * 5. A component beyond about 1.8e19 squares to infinity.
    constexpr float SqrMagnitude() const { return x * x + y * y; }
    float Magnitude() const;
    // Zero vector when the magnitude is below 1e-5, so a tiny input never blows up.
    Vector2 Normalized() const;
    // Works in place through Normalized, so a vector below its threshold becomes zero rather than
    // unit length. Callers that need a direction must handle that case.
    void Normalize() { *this = Normalized(); }
    // (x, y, 0).
    constexpr Vector3 ToVector3() const;
    // Drops z.
    static constexpr Vector2 FromXY(const Vector3& v);

    // Positive when the angle between the vectors is under 90 degrees, zero when they are
    // perpendicular: (3, 4) and (4, -3) give 12 - 12 = 0. For unit vectors it is the cosine of the
    // angle.
    static constexpr float Dot(const Vector2& a, const Vector2& b) { return a.x * b.x + a.y * b.y; }
    static float Distance(const Vector2& a, const Vector2& b);
    static constexpr Vector2 LerpUnclamped(const Vector2& a, const Vector2& b, float t);
    static constexpr Vector2 Lerp(const Vector2& a, const Vector2& b, float t);
    static Vector2 MoveTowards(const Vector2& current, const Vector2& target, float maxDelta);
    // Unsigned angle in [0, 180]; 0 if either vector is zero.
    static float Angle(const Vector2& from, const Vector2& to);
    // Positive when turning from x towards y (counter-clockwise with y drawn up).
    static float SignedAngle(const Vector2& from, const Vector2& to);
    // v turned 90 degrees counter-clockwise.
    static constexpr Vector2 Perpendicular(const Vector2& v) { return {-v.y, v.x}; }
    // normal is expected to be unit length.
    static constexpr Vector2 Reflect(const Vector2& direction, const Vector2& normal);
    // Component-wise product, (2, 3) and (4, 5) giving (8, 15). It is a named function because
    // operator* here takes a scalar on one side; for the summed product use Dot.
    static constexpr Vector2 Scale(const Vector2& a, const Vector2& b) {
        return {a.x * b.x, a.y * b.y};
    }
    static constexpr Vector2 Min(const Vector2& a, const Vector2& b);
    static constexpr Vector2 Max(const Vector2& a, const Vector2& b);
    static Vector2 ClampMagnitude(const Vector2& v, float maxLength);
    // Within 1e-5 of each other.
    static constexpr bool Approximately(const Vector2& a, const Vector2& b);
};

// Three floats, zero when default-constructed. The named directions follow the world convention,
// so forward is +z and up is +y; code that hard-codes axes must agree with them.
struct Vector3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    constexpr Vector3() = default;
    constexpr Vector3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}

    static constexpr Vector3 zero() { return {0.0f, 0.0f, 0.0f}; }
    static constexpr Vector3 one() { return {1.0f, 1.0f, 1.0f}; }
    static constexpr Vector3 up() { return {0.0f, 1.0f, 0.0f}; }
    static constexpr Vector3 down() { return {0.0f, -1.0f, 0.0f}; }
    static constexpr Vector3 left() { return {-1.0f, 0.0f, 0.0f}; }
    static constexpr Vector3 right() { return {1.0f, 0.0f, 0.0f}; }
    static constexpr Vector3 forward() { return {0.0f, 0.0f, 1.0f}; }
    static constexpr Vector3 back() { return {0.0f, 0.0f, -1.0f}; }

    constexpr float operator[](int i) const {
        assert(i >= 0 && i < 3);
        return i == 0 ? x : (i == 1 ? y : z);
    }
    // Returns a reference to the chosen member, so it can be assigned through. With asserts
    // compiled out, an index other than 0 or 1 lands on z.
    constexpr float& operator[](int i) {
        assert(i >= 0 && i < 3);
        return i == 0 ? x : (i == 1 ? y : z);
    }

    constexpr float SqrMagnitude() const { return x * x + y * y + z * z; }
    float Magnitude() const;
    // Zero vector when the magnitude is below 1e-5, so a tiny input never blows up.
    Vector3 Normalized() const;
    void Normalize() { *this = Normalized(); }

    static constexpr float Dot(const Vector3& a, const Vector3& b) {
        return a.x * b.x + a.y * b.y + a.z * b.z;
    }
    // Left-handed: Cross(right, up) == forward.
    static constexpr Vector3 Cross(const Vector3& a, const Vector3& b) {
        // Traced for right (1, 0, 0) and up (0, 1, 0): x and y come to 0 and z is 1 * 1 - 0 * 0 =
        // 1. Swapping the arguments negates the result, and parallel inputs give zero, so the
        // order matters and a zero result has to be expected before normalizing.
        return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    }
    static float Distance(const Vector3& a, const Vector3& b);
    static constexpr Vector3 LerpUnclamped(const Vector3& a, const Vector3& b, float t);
    static constexpr Vector3 Lerp(const Vector3& a, const Vector3& b, float t);
    static Vector3 MoveTowards(const Vector3& current, const Vector3& target, float maxDelta);
    // Unsigned angle in [0, 180]; 0 if either vector is zero.
    static float Angle(const Vector3& from, const Vector3& to);
    // Angle(from, to), negative when Cross(from, to) points away from axis.
    static float SignedAngle(const Vector3& from, const Vector3& to, const Vector3& axis);
    // Zero when onNormal is (nearly) zero.
    static Vector3 Project(const Vector3& v, const Vector3& onNormal);
    static Vector3 ProjectOnPlane(const Vector3& v, const Vector3& planeNormal);
    // normal is expected to be unit length.
    static constexpr Vector3 Reflect(const Vector3& direction, const Vector3& normal);
    // Component-wise, so a factor of 0 flattens that axis and a negative one mirrors it: (1, 2, 3)
    // scaled by (2, 0, -1) is (2, 0, -3).
    static constexpr Vector3 Scale(const Vector3& a, const Vector3& b) {
        return {a.x * b.x, a.y * b.y, a.z * b.z};
    }
    static constexpr Vector3 Min(const Vector3& a, const Vector3& b);
    static constexpr Vector3 Max(const Vector3& a, const Vector3& b);
    static Vector3 ClampMagnitude(const Vector3& v, float maxLength);
    // Within 1e-5 of each other.
    static constexpr bool Approximately(const Vector3& a, const Vector3& b);
};

// Four floats treated alike: w counts in Dot, SqrMagnitude, interpolation and equality just as x,
// y and z do. Convert with ToVector3 first when only the spatial part should count.
struct Vector4 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 0.0f;

    constexpr Vector4() = default;
    constexpr Vector4(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
    // Extends v with a chosen w. ToVector3 gives back the same x, y and z whatever w was.
    constexpr Vector4(const Vector3& v, float w_) : x(v.x), y(v.y), z(v.z), w(w_) {}

    static constexpr Vector4 zero() { return {0.0f, 0.0f, 0.0f, 0.0f}; }
    static constexpr Vector4 one() { return {1.0f, 1.0f, 1.0f, 1.0f}; }

    constexpr float operator[](int i) const {
        assert(i >= 0 && i < 4);
        return i == 0 ? x : (i == 1 ? y : (i == 2 ? z : w));
    }
    // Assignable access by index; with asserts compiled out, an index outside 0 to 2 refers to w.
    constexpr float& operator[](int i) {
        assert(i >= 0 && i < 4);
        return i == 0 ? x : (i == 1 ? y : (i == 2 ? z : w));
    }

    constexpr float SqrMagnitude() const { return x * x + y * y + z * z + w * w; }
    float Magnitude() const;
    // Zero vector when the magnitude is below 1e-5.
    Vector4 Normalized() const;
    void Normalize() { *this = Normalized(); }
    // Drops w without dividing by it.
    constexpr Vector3 ToVector3() const { return {x, y, z}; }

    static constexpr float Dot(const Vector4& a, const Vector4& b) {
        return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    }
    static float Distance(const Vector4& a, const Vector4& b);
    static constexpr Vector4 LerpUnclamped(const Vector4& a, const Vector4& b, float t);
    static constexpr Vector4 Lerp(const Vector4& a, const Vector4& b, float t);
    static Vector4 MoveTowards(const Vector4& current, const Vector4& target, float maxDelta);
    static Vector4 Project(const Vector4& v, const Vector4& onNormal);
    static constexpr Vector4 Scale(const Vector4& a, const Vector4& b) {
        return {a.x * b.x, a.y * b.y, a.z * b.z, a.w * b.w};
    }
    static constexpr Vector4 Min(const Vector4& a, const Vector4& b);
    static constexpr Vector4 Max(const Vector4& a, const Vector4& b);
    static constexpr bool Approximately(const Vector4& a, const Vector4& b);
};

// Two ints, for exact coordinates such as grid cells. Exact equality together with the std::hash
// specialisation below makes it usable as an unordered container key.
struct Vector2Int {
    int x = 0;
    int y = 0;

    constexpr Vector2Int() = default;
    constexpr Vector2Int(int x_, int y_) : x(x_), y(y_) {}

    static constexpr Vector2Int zero() { return {0, 0}; }
    static constexpr Vector2Int one() { return {1, 1}; }
    static constexpr Vector2Int up() { return {0, 1}; }
    static constexpr Vector2Int down() { return {0, -1}; }
    static constexpr Vector2Int left() { return {-1, 0}; }
    static constexpr Vector2Int right() { return {1, 0}; }

    // Computed in int, so the sum has to fit: with x and y equal, 32767 gives 2147352578, which
    // fits in 32 bits, while 32768 gives 2147483648, one past the maximum. Signed overflow is
    // undefined behaviour, not a wrap.
    constexpr int SqrMagnitude() const { return x * x + y * y; }
    float Magnitude() const;
    // A float holds integers exactly only up to 16777216 in magnitude; beyond that neighbouring
    // cells can convert to the same value, as 16777217 does to 16777216.
    constexpr Vector2 ToVector2() const { return {static_cast<float>(x), static_cast<float>(y)}; }

    static float Distance(const Vector2Int& a, const Vector2Int& b);
    static constexpr Vector2Int Scale(const Vector2Int& a, const Vector2Int& b) {
        return {a.x * b.x, a.y * b.y};
    }
    static constexpr Vector2Int Min(const Vector2Int& a, const Vector2Int& b);
    static constexpr Vector2Int Max(const Vector2Int& a, const Vector2Int& b);
    // Per component, with the Mathf rounding rules (half to even, saturating).
    static Vector2Int RoundToInt(const Vector2& v);
    static Vector2Int FloorToInt(const Vector2& v);
    static Vector2Int CeilToInt(const Vector2& v);
};

// Integer counterpart of Vector3 with the same named directions, so a step of forward() in cells
// matches +z after ToVector3.
struct Vector3Int {
    int x = 0;
    int y = 0;
    int z = 0;

    constexpr Vector3Int() = default;
    constexpr Vector3Int(int x_, int y_, int z_) : x(x_), y(y_), z(z_) {}

    static constexpr Vector3Int zero() { return {0, 0, 0}; }
    static constexpr Vector3Int one() { return {1, 1, 1}; }
    static constexpr Vector3Int up() { return {0, 1, 0}; }
    static constexpr Vector3Int down() { return {0, -1, 0}; }
    static constexpr Vector3Int left() { return {-1, 0, 0}; }
    static constexpr Vector3Int right() { return {1, 0, 0}; }
    static constexpr Vector3Int forward() { return {0, 0, 1}; }
    static constexpr Vector3Int back() { return {0, 0, -1}; }

    // Summed in int like the two-component version, but with three terms the room is smaller:
    // equal components may reach 26754 before the 32-bit sum overflows.
    constexpr int SqrMagnitude() const { return x * x + y * y + z * z; }
    float Magnitude() const;
    // The casts are spelled out because brace initialisation rejects an implicit int to float
    // narrowing. Values beyond 16777216 in magnitude may be rounded.
    constexpr Vector3 ToVector3() const {
        return {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
    }

    static float Distance(const Vector3Int& a, const Vector3Int& b);
    static constexpr Vector3Int Scale(const Vector3Int& a, const Vector3Int& b) {
        return {a.x * b.x, a.y * b.y, a.z * b.z};
    }
    static constexpr Vector3Int Min(const Vector3Int& a, const Vector3Int& b);
    static constexpr Vector3Int Max(const Vector3Int& a, const Vector3Int& b);
    static Vector3Int RoundToInt(const Vector3& v);
    static Vector3Int FloorToInt(const Vector3& v);
    static Vector3Int CeilToInt(const Vector3& v);
};

// ---- Vector2 operators ----

constexpr Vector2 operator+(const Vector2& a, const Vector2& b) {
    return {a.x + b.x, a.y + b.y};
}
constexpr Vector2 operator-(const Vector2& a, const Vector2& b) {
    return {a.x - b.x, a.y - b.y};
}
constexpr Vector2 operator-(const Vector2& v) {
    return {-v.x, -v.y};
}
constexpr Vector2 operator*(const Vector2& v, float s) {
    return {v.x * s, v.y * s};
}
// Mirror of the operator above, so 2 * v and v * 2 give the same result.
constexpr Vector2 operator*(float s, const Vector2& v) {
    return {v.x * s, v.y * s};
}
// There is no check for a zero divisor. With IEEE floats (1, 0) / 0 becomes (infinity, NaN), so
// callers must rule out zero first; for unit vectors Normalized already handles tiny lengths.
constexpr Vector2 operator/(const Vector2& v, float s) {
    return {v.x / s, v.y / s};
}
// The whole sum is built before it is assigned, so a += a is fine. The returned reference is to a,
// which allows chaining.
constexpr Vector2& operator+=(Vector2& a, const Vector2& b) {
    return a = a + b;
}
constexpr Vector2& operator-=(Vector2& a, const Vector2& b) {
    return a = a - b;
}
constexpr Vector2& operator*=(Vector2& v, float s) {
    return v = v * s;
}
constexpr Vector2& operator/=(Vector2& v, float s) {
    return v = v / s;
}
// Exact component equality; use Vector2::Approximately for computed values.
constexpr bool operator==(const Vector2& a, const Vector2& b) {
    // By float rules 0.0 and -0.0 compare equal, while NaN equals nothing, so a vector holding NaN
    // is not equal even to itself.
    return a.x == b.x && a.y == b.y;
}
constexpr bool operator!=(const Vector2& a, const Vector2& b) {
    return !(a == b);
}

// ---- Vector3 operators ----

constexpr Vector3 operator+(const Vector3& a, const Vector3& b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
constexpr Vector3 operator-(const Vector3& a, const Vector3& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
constexpr Vector3 operator-(const Vector3& v) {
    return {-v.x, -v.y, -v.z};
}
constexpr Vector3 operator*(const Vector3& v, float s) {
    return {v.x * s, v.y * s, v.z * s};
}
constexpr Vector3 operator*(float s, const Vector3& v) {
    return {v.x * s, v.y * s, v.z * s};
}
constexpr Vector3 operator/(const Vector3& v, float s) {
    return {v.x / s, v.y / s, v.z / s};
}
constexpr Vector3& operator+=(Vector3& a, const Vector3& b) {
    return a = a + b;
}
constexpr Vector3& operator-=(Vector3& a, const Vector3& b) {
    return a = a - b;
}
constexpr Vector3& operator*=(Vector3& v, float s) {
    return v = v * s;
}
constexpr Vector3& operator/=(Vector3& v, float s) {
    return v = v / s;
}
// Exact component equality; use Vector3::Approximately for computed values.
constexpr bool operator==(const Vector3& a, const Vector3& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z;
}
// Defined as the negation of ==, which keeps the two complementary even with NaN: == is then false
// and != true.
constexpr bool operator!=(const Vector3& a, const Vector3& b) {
    return !(a == b);
}

// ---- Vector4 operators ----

constexpr Vector4 operator+(const Vector4& a, const Vector4& b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w};
}
constexpr Vector4 operator-(const Vector4& a, const Vector4& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w};
}
constexpr Vector4 operator-(const Vector4& v) {
    return {-v.x, -v.y, -v.z, -v.w};
}
constexpr Vector4 operator*(const Vector4& v, float s) {
    return {v.x * s, v.y * s, v.z * s, v.w * s};
}
// Forwards to the vector-first operator, so the component arithmetic is written once.
constexpr Vector4 operator*(float s, const Vector4& v) {
    return v * s;
}
constexpr Vector4 operator/(const Vector4& v, float s) {
    return {v.x / s, v.y / s, v.z / s, v.w / s};
}
constexpr Vector4& operator+=(Vector4& a, const Vector4& b) {
    return a = a + b;
}
constexpr Vector4& operator-=(Vector4& a, const Vector4& b) {
    return a = a - b;
}
constexpr Vector4& operator*=(Vector4& v, float s) {
    return v = v * s;
}
constexpr Vector4& operator/=(Vector4& v, float s) {
    return v = v / s;
}
// Exact comparison of all four components, w included. Use Vector4::Approximately for computed
// values.
constexpr bool operator==(const Vector4& a, const Vector4& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}
constexpr bool operator!=(const Vector4& a, const Vector4& b) {
    return !(a == b);
}

// ---- Integer vector operators ----

constexpr Vector2Int operator+(const Vector2Int& a, const Vector2Int& b) {
    // Components must stay within int range; signed overflow is undefined. This applies to the
    // other integer operators as well.
    return {a.x + b.x, a.y + b.y};
}
constexpr Vector2Int operator-(const Vector2Int& a, const Vector2Int& b) {
    return {a.x - b.x, a.y - b.y};
}
// The lowest int has no positive counterpart, so a component of -2147483648 must not be negated.
constexpr Vector2Int operator-(const Vector2Int& v) {
    return {-v.x, -v.y};
}
constexpr Vector2Int operator*(const Vector2Int& v, int s) {
    return {v.x * s, v.y * s};
}
constexpr Vector2Int operator*(int s, const Vector2Int& v) {
    return {v.x * s, v.y * s};
}
constexpr Vector2Int& operator+=(Vector2Int& a, const Vector2Int& b) {
    return a = a + b;
}
constexpr Vector2Int& operator-=(Vector2Int& a, const Vector2Int& b) {
    return a = a - b;
}
constexpr Vector2Int& operator*=(Vector2Int& v, int s) {
    return v = v * s;
}
// Compares exactly the fields that std::hash reads. Keep the two in step: if equal vectors could
// hash differently, unordered lookups would miss existing keys.
constexpr bool operator==(const Vector2Int& a, const Vector2Int& b) {
    return a.x == b.x && a.y == b.y;
}
constexpr bool operator!=(const Vector2Int& a, const Vector2Int& b) {
    return !(a == b);
}

constexpr Vector3Int operator+(const Vector3Int& a, const Vector3Int& b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
constexpr Vector3Int operator-(const Vector3Int& a, const Vector3Int& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
constexpr Vector3Int operator-(const Vector3Int& v) {
    return {-v.x, -v.y, -v.z};
}
constexpr Vector3Int operator*(const Vector3Int& v, int s) {
    return {v.x * s, v.y * s, v.z * s};
}
constexpr Vector3Int operator*(int s, const Vector3Int& v) {
    return {v.x * s, v.y * s, v.z * s};
}
constexpr Vector3Int& operator+=(Vector3Int& a, const Vector3Int& b) {
    return a = a + b;
}
constexpr Vector3Int& operator-=(Vector3Int& a, const Vector3Int& b) {
    return a = a - b;
}
constexpr Vector3Int& operator*=(Vector3Int& v, int s) {
    return v = v * s;
}
// All three components decide equality. The hash reduces 96 bits to at most 64, so unequal vectors
// can share a hash and this comparison is what tells them apart.
constexpr bool operator==(const Vector3Int& a, const Vector3Int& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z;
}
constexpr bool operator!=(const Vector3Int& a, const Vector3Int& b) {
    return !(a == b);
}

// ---- Inline members that need the full set of types ----

constexpr Vector3 Vector2::ToVector3() const {
    return {x, y, 0.0f};
}
constexpr Vector2 Vector2::FromXY(const Vector3& v) {
    return {v.x, v.y};
}

// Any t is accepted and values outside 0 to 1 extrapolate: from 10 to 20, t = 0.25 gives 12.5 and
// t = 1.5 gives 25. At t = 0 finite inputs give a, but at t = 1 rounding in b - a can leave the
// result slightly off b.
constexpr Vector2 Vector2::LerpUnclamped(const Vector2& a, const Vector2& b, float t) {
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
}
// Clamps t to [0, 1] before interpolating, so t = 1.5 is treated as 1. A NaN fails both
// comparisons, passes through and makes the result NaN.
constexpr Vector2 Vector2::Lerp(const Vector2& a, const Vector2& b, float t) {
    return LerpUnclamped(a, b, t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t));
}
// Subtracts twice the part of direction that lies along normal. For (1, -1) and normal (0, 1), Dot
// is -1, the subtracted vector is (0, -2) and the result is (1, 1). With normal (0, 2) the same
// input would give (1, 7), which is why unit length matters.
constexpr Vector2 Vector2::Reflect(const Vector2& direction, const Vector2& normal) {
    return direction - normal * (2.0f * Dot(direction, normal));
}
// Chosen per component, so the result may equal neither input: (1, 5) and (3, 2) give (1, 2). If
// either value is NaN the comparison is false and b's component is taken, so argument order
// matters then.
constexpr Vector2 Vector2::Min(const Vector2& a, const Vector2& b) {
    return {a.x < b.x ? a.x : b.x, a.y < b.y ? a.y : b.y};
}
constexpr Vector2 Vector2::Max(const Vector2& a, const Vector2& b) {
    return {a.x > b.x ? a.x : b.x, a.y > b.y ? a.y : b.y};
}
// Compares the squared distance with 1e-5 squared, which saves a square root. It tests the
// combined distance, not each axis: differences of 8e-6 on both axes sum to 1.28e-10 and fail. NaN
// fails too, and so do two equal infinities, whose difference is NaN.
constexpr bool Vector2::Approximately(const Vector2& a, const Vector2& b) {
    return (a - b).SqrMagnitude() < 1e-10f;
}

constexpr Vector3 Vector3::LerpUnclamped(const Vector3& a, const Vector3& b, float t) {
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
}
constexpr Vector3 Vector3::Lerp(const Vector3& a, const Vector3& b, float t) {
    return LerpUnclamped(a, b, t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t));
}
// Same formula as in 2D: the part along normal flips and the part within the plane is kept. The
// sign of normal makes no difference, because it enters both the dot product and the
// multiplication.
constexpr Vector3 Vector3::Reflect(const Vector3& direction, const Vector3& normal) {
    return direction - normal * (2.0f * Dot(direction, normal));
}
// Applied with Max over a set of points, this gives the opposite corners of their axis-aligned
// bounding box.
constexpr Vector3 Vector3::Min(const Vector3& a, const Vector3& b) {
    return {a.x < b.x ? a.x : b.x, a.y < b.y ? a.y : b.y, a.z < b.z ? a.z : b.z};
}
constexpr Vector3 Vector3::Max(const Vector3& a, const Vector3& b) {
    return {a.x > b.x ? a.x : b.x, a.y > b.y ? a.y : b.y, a.z > b.z ? a.z : b.z};
}
// The tolerance is absolute and does not grow with the coordinates. Near 1000 adjacent floats are
// already about 6e-5 apart, so there the test passes only when the components are equal.
constexpr bool Vector3::Approximately(const Vector3& a, const Vector3& b) {
    return (a - b).SqrMagnitude() < 1e-10f;
}

// Uses the Vector4 operators, so it has to come after them; the arithmetic per component is the
// same as in the smaller types, with w interpolated like the rest.
constexpr Vector4 Vector4::LerpUnclamped(const Vector4& a, const Vector4& b, float t) {
    return a + (b - a) * t;
}
constexpr Vector4 Vector4::Lerp(const Vector4& a, const Vector4& b, float t) {
    return LerpUnclamped(a, b, t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t));
}
constexpr Vector4 Vector4::Min(const Vector4& a, const Vector4& b) {
    return {a.x < b.x ? a.x : b.x, a.y < b.y ? a.y : b.y, a.z < b.z ? a.z : b.z,
            a.w < b.w ? a.w : b.w};
}
constexpr Vector4 Vector4::Max(const Vector4& a, const Vector4& b) {
    return {a.x > b.x ? a.x : b.x, a.y > b.y ? a.y : b.y, a.z > b.z ? a.z : b.z,
            a.w > b.w ? a.w : b.w};
}
constexpr bool Vector4::Approximately(const Vector4& a, const Vector4& b) {
    return (a - b).SqrMagnitude() < 1e-10f;
}

// Per component, (4, -2) and (1, 3) giving (1, -2). Together with Max it turns two arbitrary
// corners into an ordered range of cells.
constexpr Vector2Int Vector2Int::Min(const Vector2Int& a, const Vector2Int& b) {
    return {a.x < b.x ? a.x : b.x, a.y < b.y ? a.y : b.y};
}
constexpr Vector2Int Vector2Int::Max(const Vector2Int& a, const Vector2Int& b) {
    return {a.x > b.x ? a.x : b.x, a.y > b.y ? a.y : b.y};
}
constexpr Vector3Int Vector3Int::Min(const Vector3Int& a, const Vector3Int& b) {
    return {a.x < b.x ? a.x : b.x, a.y < b.y ? a.y : b.y, a.z < b.z ? a.z : b.z};
}
constexpr Vector3Int Vector3Int::Max(const Vector3Int& a, const Vector3Int& b) {
    return {a.x > b.x ? a.x : b.x, a.y > b.y ? a.y : b.y, a.z > b.z ? a.z : b.z};
}

namespace detail {
// 64-bit finaliser so neighbouring grid cells land in unrelated buckets.
constexpr std::uint64_t MixBits(std::uint64_t h) {
    // Multiplication carries only towards higher bits, so each shift brings high bits back down to
    // where they affect the low ones. Both multipliers are odd and each step can be undone, so
    // different inputs always give different 64-bit results. The arithmetic is unsigned, where
    // wrapping is well defined. Zero maps to zero.
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ULL;
    h ^= h >> 33;
    return h;
}
}  // namespace detail

}  // namespace Engine

// Lets std::unordered_map and std::unordered_set use Vector2Int as a key without a custom hasher.
// It must be visible before the first such container is instantiated.
template <>
struct std::hash<Engine::Vector2Int> {
    std::size_t operator()(const Engine::Vector2Int& v) const noexcept {
        // Puts x in the upper and y in the lower 32 bits, so each pair has its own packed value.
        // Going through uint32_t first prevents sign extension: (1, -1) packs to
        // 0x00000001ffffffff, whereas a y of -1 widened directly would set the upper half too and
        // erase x.
        const std::uint64_t packed = (std::uint64_t{static_cast<std::uint32_t>(v.x)} << 32) |
                                     static_cast<std::uint32_t>(v.y);
        // Where size_t has 32 bits the cast keeps the low half, into which the mixer has already
        // folded the upper bits, so x still influences the result.
        return static_cast<std::size_t>(Engine::detail::MixBits(packed));
    }
};

template <>
struct std::hash<Engine::Vector3Int> {
    std::size_t operator()(const Engine::Vector3Int& v) const noexcept {
        // x and y are packed as for Vector2Int, which fills all 64 bits; z therefore has to be
        // combined in a separate step.
        const std::uint64_t packed = (std::uint64_t{static_cast<std::uint32_t>(v.x)} << 32) |
                                     static_cast<std::uint32_t>(v.y);
        // Mixing x and y before z is added keeps simple patterns from cancelling. A plain XOR of z
        // into the packed value would make (0, 1, 0) and (0, 0, 1) identical. The odd multiplier
        // spreads z across the word, and z = 0 adds nothing.
        const std::uint64_t h =
            Engine::detail::MixBits(packed) ^
            (std::uint64_t{static_cast<std::uint32_t>(v.z)} * 0x9e3779b97f4a7c15ULL);
        // The second pass spreads the bits that z contributed, so cells that differ only in z are
        // scattered as well.
        return static_cast<std::size_t>(Engine::detail::MixBits(h));
    }
};
