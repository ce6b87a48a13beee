/*
 * Adds, subtracts and scales hexes component by component, measures them in rings, and turns a hex
 * into a point on the plane through a layout's forward matrix.
 */
#include "arena/Hex.h"

#include <cmath>

namespace GameKit {

// For pointy tiles, q moves 1.732 along X, while r moves 0.866 along X and 1.5 along Z. The four
// backward values are the inverse of the forward four and must change with them.
const HexOrientation HexOrientation::layout_pointy(1.7320508f, 0.8660254f, 0.f, 1.5f, 0.57735026f,
                                                   -0.33333334f, 0.f, 0.6666667f, 0.5f);
const HexOrientation HexOrientation::layout_flat(1.5f, 0.f, 0.8660254f, 1.7320508f, 0.6666667f, 0.f,
                                                 -0.33333334f, 0.57735026f, 0.f);

Hex Hex::add(const Hex& a, const Hex& b) {
    return {a.q + b.q, a.r + b.r, a.s + b.s};
}

Hex Hex::subtract(const Hex& a, const Hex& b) {
    return {a.q - b.q, a.r - b.r, a.s - b.s};
}

Hex Hex::multiply(const Hex& a, int k) {
    const auto f = static_cast<float>(k);
    return {a.q * f, a.r * f, a.s * f};
}

int Hex::length(const Hex& hex) {
    // On a whole hex this sum is twice the ring number: (2, -1, -1) gives 4 * 0.5 = 2.
    const float half = (std::abs(hex.q) + std::abs(hex.r) + std::abs(hex.s)) * 0.5f;
    // The default rounding mode rounds halves to even.
    return static_cast<int>(std::nearbyint(half));
}

int Hex::distance(const Hex& a, const Hex& b) {
    return length(subtract(a, b));
}

Engine::Vector2 HexLayout::HexToPlane(const Hex& hex) const {
    const HexOrientation& o = orientation;
    return {(o.f0 * hex.q + o.f1 * hex.r) * size.x + origin.x,
            (o.f2 * hex.q + o.f3 * hex.r) * size.y + origin.y};
}

}  // namespace GameKit
