/*
 * Produces repeatable pseudo-random numbers from a four-word state with the xoshiro128**
 * generator. Seed fills the state, NextUInt advances it, and the ranges, points and rotations are
 * built from its output. The functions in namespace Random forward to one shared generator, so
 * each draw through them shifts the sequence seen by later callers.
 */
#include "engine/Random.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Engine {

namespace {

constexpr uint32_t Rotl(uint32_t x, int k) {
    return (x << k) | (x >> (32 - k));
}

// Advances x as well as returning a mixed value, so successive calls give Seed different words
// from one 32-bit seed.
uint64_t SplitMix64(uint64_t& x) {
    uint64_t z = (x += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

}  // namespace

RandomGenerator::RandomGenerator(uint32_t seed) {
    Seed(seed);
}

void RandomGenerator::Seed(uint32_t seed) {
    uint64_t x = seed;
    // Each 64-bit output fills two words, so the state size must be even.
    for (std::size_t i = 0; i < state_.size(); i += 2) {
        const uint64_t v = SplitMix64(x);
        state_[i] = static_cast<uint32_t>(v);
        state_[i + 1] = static_cast<uint32_t>(v >> 32);
    }
    // An all-zero state would only ever produce zeros.
    if (std::all_of(state_.begin(), state_.end(), [](uint32_t s) { return s == 0; })) {
        state_[0] = 1;
    }
}

uint32_t RandomGenerator::NextUInt() {
    // The result is taken from state_[1] before the update. The xor steps below read words changed
    // by earlier ones, so their order is part of the sequence a seed produces.
    const uint32_t result = Rotl(state_[1] * 5, 7) * 9;
    const uint32_t t = state_[1] << 9;
    state_[2] ^= state_[0];
    state_[3] ^= state_[1];
    state_[1] ^= state_[2];
    state_[0] ^= state_[3];
    state_[2] ^= t;
    state_[3] = Rotl(state_[3], 11);
    return result;
}

// An empty or reversed range returns minInclusive without drawing a number.
int RandomGenerator::Range(int minInclusive, int maxExclusive) {
    if (maxExclusive <= minInclusive) {
        return minInclusive;
    }
    const auto span = static_cast<uint32_t>(static_cast<int64_t>(maxExclusive) - minInclusive);
    // Reject the low values that would make some results one draw more likely than others.
    const uint32_t threshold = (0u - span) % span;
    uint32_t r = NextUInt();
    // For span 10 the threshold is 2^32 mod 10 = 6: draws 0 to 5 are repeated, leaving 4294967290
    // values, an exact multiple of 10.
    while (r < threshold) {
        r = NextUInt();
    }
    return static_cast<int>(static_cast<int64_t>(minInclusive) + r % span);
}

float RandomGenerator::Range(float minInclusive, float maxInclusive) {
    const double t = Value();
    // Double keeps the span finite even between -FLT_MAX and FLT_MAX.
    const double r = minInclusive + (static_cast<double>(maxInclusive) - minInclusive) * t;
    // Sorted bounds let reversed arguments work, and the clamp catches a result that rounds past a
    // bound in the conversion to float.
    const float lo = std::min(minInclusive, maxInclusive);
    const float hi = std::max(minInclusive, maxInclusive);
    return std::clamp(static_cast<float>(r), lo, hi);
}

float RandomGenerator::Value() {
    // 24 bits fill a float's mantissa exactly, so 0 and 1 are both reachable.
    return static_cast<float>(NextUInt() >> 8) * (1.0f / 16777215.0f);
}

// Draws points in the enclosing square until one falls in the circle, about 79% of the time, so
// the number of draws used varies.
Vector2 RandomGenerator::InsideUnitCircle() {
    for (;;) {
        const float x = Range(-1.f, 1.f);
        const float y = Range(-1.f, 1.f);
        if (x * x + y * y <= 1.f) {
            Vector2 v;
            v.x = x;
            v.y = y;
            return v;
        }
    }
}

Vector3 RandomGenerator::InsideUnitSphere() {
    for (;;) {
        const float x = Range(-1.f, 1.f);
        const float y = Range(-1.f, 1.f);
        const float z = Range(-1.f, 1.f);
        if (x * x + y * y + z * z <= 1.f) {
            Vector3 v;
            v.x = x;
            v.y = y;
            v.z = z;
            return v;
        }
    }
}

// Scales a point from InsideUnitSphere to length 1, so no direction is favoured as it would be
// with points from a cube.
Vector3 RandomGenerator::OnUnitSphere() {
    for (;;) {
        const Vector3 p = InsideUnitSphere();
        const float sq = p.x * p.x + p.y * p.y + p.z * p.z;
        // Points near the centre have no reliable direction.
        if (sq > 1e-6f) {
            const float inv = 1.f / std::sqrt(sq);
            Vector3 v;
            v.x = p.x * inv;
            v.y = p.y * inv;
            v.z = p.z * inv;
            return v;
        }
    }
}

Quaternion RandomGenerator::Rotation() {
    // Uniform over SO(3): three uniforms mapped onto the unit 4-sphere.
    const float u1 = Value();
    const float a = 2.f * std::numbers::pi_v<float> * Value();
    const float b = 2.f * std::numbers::pi_v<float> * Value();
    // The squares of s1 and s2 add up to 1, so q has unit length without normalising.
    const float s1 = std::sqrt(1.f - u1);
    const float s2 = std::sqrt(u1);
    Quaternion q;
    q.x = s1 * std::sin(a);
    q.y = s1 * std::cos(a);
    q.z = s2 * std::sin(b);
    q.w = s2 * std::cos(b);
    return q;
}

namespace Random {

RandomGenerator& Global() {
    static RandomGenerator generator;
    return generator;
}

void InitState(uint32_t seed) {
    Global().Seed(seed);
}
int Range(int minInclusive, int maxExclusive) {
    return Global().Range(minInclusive, maxExclusive);
}
float Range(float minInclusive, float maxInclusive) {
    return Global().Range(minInclusive, maxInclusive);
}
float Value() {
    return Global().Value();
}
Vector2 InsideUnitCircle() {
    return Global().InsideUnitCircle();
}
Vector3 InsideUnitSphere() {
    return Global().InsideUnitSphere();
}
Vector3 OnUnitSphere() {
    return Global().OnUnitSphere();
}
Quaternion Rotation() {
    return Global().Rotation();
}

}  // namespace Random

}  // namespace Engine
