#pragma once

#include <array>
#include <cstdint>

#include "engine/Quaternion.h"
#include "engine/Vector.h"

namespace Engine {

// Deterministic xoshiro128** generator, seeded through splitmix64: the same seed gives the same
// sequence on every machine and build.
class RandomGenerator {
public:
    explicit RandomGenerator(uint32_t seed = 0);

    void Seed(uint32_t seed);
    uint32_t NextUInt();

    // Uniform in [minInclusive, maxExclusive), without modulo bias; minInclusive when the range
    // is empty.
    int Range(int minInclusive, int maxExclusive);
    // Uniform in [minInclusive, maxInclusive]; both ends can come out.
    float Range(float minInclusive, float maxInclusive);
    // Uniform in [0, 1], both ends included.
    float Value();

    Vector2 InsideUnitCircle();
    Vector3 InsideUnitSphere();
    Vector3 OnUnitSphere();
    // Uniformly distributed over all rotations.
    Quaternion Rotation();

private:
    std::array<uint32_t, 4> state_{};
};

// The engine's shared generator; starts seeded with 0 until InitState.
namespace Random {

void InitState(uint32_t seed);
int Range(int minInclusive, int maxExclusive);
float Range(float minInclusive, float maxInclusive);
float Value();
Vector2 InsideUnitCircle();
Vector3 InsideUnitSphere();
Vector3 OnUnitSphere();
Quaternion Rotation();
RandomGenerator& Global();

}  // namespace Random

}  // namespace Engine
