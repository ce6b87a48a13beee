#pragma once

#include <cstdint>

namespace GameKit::CollisionUtils {

// Whether bit (layer modulo 32) of the mask is set; out-of-range layers wrap like a 32-bit shift.
constexpr bool ContainsLayer(std::uint32_t layerMask, int layer) {
    return (layerMask & (1u << (static_cast<std::uint32_t>(layer) & 31u))) != 0;
}

}  // namespace GameKit::CollisionUtils
