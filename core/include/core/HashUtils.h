#pragma once

#include <cstdint>

namespace GameKit::HashUtils {

// A hash starts from Seed and combines each part in turn.
inline constexpr int Seed = 5381;

// h1 * 33 ^ h2 with 32-bit wrap-around; unsigned arithmetic keeps the overflow defined.
constexpr int Combine(int h1, int h2) {
    return static_cast<int>(static_cast<std::uint32_t>(h1) * 33u ^ static_cast<std::uint32_t>(h2));
}

}  // namespace GameKit::HashUtils
