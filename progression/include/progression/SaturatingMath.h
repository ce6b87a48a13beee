#pragma once

#include <cstdint>
#include <limits>

namespace Progression {

// Persisted counters are 32-bit; a sum past the range sticks at the end instead of wrapping to
// the other sign (and instead of undefined overflow).
inline int SaturatingAdd(int a, int b) {
    const std::int64_t sum = static_cast<std::int64_t>(a) + b;
    if (sum > std::numeric_limits<int>::max()) {
        return std::numeric_limits<int>::max();
    }
    if (sum < std::numeric_limits<int>::min()) {
        return std::numeric_limits<int>::min();
    }
    return static_cast<int>(sum);
}

}  // namespace Progression
