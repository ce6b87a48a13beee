#pragma once

#include <cstdint>

#include "engine/Vector.h"

namespace GameKit {

// Cube coordinates of a hexagon; q + r + s = 0 for every hex the grid makes. Floats so that
// fractional hexes can be held.
struct Hex {
    float q = 0.f;
    float r = 0.f;
    float s = 0.f;

    constexpr Hex() = default;
    constexpr Hex(float q_, float r_, float s_) : q(q_), r(r_), s(s_) {}
    constexpr Hex(float q_, float r_) : q(q_), r(r_), s(-q_ - r_) {}

    static Hex add(const Hex& a, const Hex& b);
    static Hex subtract(const Hex& a, const Hex& b);
    static Hex multiply(const Hex& a, int k);
    // Rings away from the origin: (|q| + |r| + |s|) / 2, rounded to nearest, halves to even.
    static int length(const Hex& hex);
    static int distance(const Hex& a, const Hex& b);

    constexpr bool operator==(const Hex&) const = default;
};

// Which way a tile's mesh is modelled: Pointy has a corner along +Z.
enum class HexTop : std::int32_t { Flat = 0, Pointy = 1 };

// The forward matrix (hex to plane), the backward matrix (plane to hex) and the first corner's
// angle in sixths of a turn.
struct HexOrientation {
    float f0 = 0.f;
    float f1 = 0.f;
    float f2 = 0.f;
    float f3 = 0.f;
    float b0 = 0.f;
    float b1 = 0.f;
    float b2 = 0.f;
    float b3 = 0.f;
    float start_angle = 0.f;

    constexpr HexOrientation() = default;
    constexpr HexOrientation(float f0_, float f1_, float f2_, float f3_, float b0_, float b1_,
                             float b2_, float b3_, float start_angle_)
        : f0(f0_),
          f1(f1_),
          f2(f2_),
          f3(f3_),
          b0(b0_),
          b1(b1_),
          b2(b2_),
          b3(b3_),
          start_angle(start_angle_) {}

    static const HexOrientation layout_pointy;
    static const HexOrientation layout_flat;

    constexpr bool operator==(const HexOrientation&) const = default;
};

// Maps hexes onto the horizontal plane: size.x scales world X, size.y world Z; origin is added.
struct HexLayout {
    HexOrientation orientation;
    Engine::Vector2 size;
    Engine::Vector2 origin;

    constexpr HexLayout() = default;
    constexpr HexLayout(const HexOrientation& orientation_, const Engine::Vector2& size_,
                        const Engine::Vector2& origin_)
        : orientation(orientation_), size(size_), origin(origin_) {}

    // (world X, world Z) of the hex's centre, relative to the grid.
    Engine::Vector2 HexToPlane(const Hex& hex) const;
};

}  // namespace GameKit
