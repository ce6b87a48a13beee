/*
 * Chains several shuffled passes over a list of integers into one sequence, then maps indices onto
 * it cyclically.
 */
#include "core/ShuffledIntMapping.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "core/RandomUtility.h"

namespace UniUtilities {

ShuffledIntMapping::ShuffledIntMapping(int loopCount, const std::vector<int>& indices) {
    if (loopCount <= 0) {
        return;
    }
    std::vector<int> block = indices;
    RandomUtility::Shuffle(block);
    std::optional<int> last;
    for (int loop = 0; loop < loopCount; ++loop) {
        for (int value : block) {
            shuffledInts_.push_back(value);
            last = value;
        }
        if (loop + 1 < loopCount) {
            block = indices;
            if (last) {
                // One copy of the value that ended this pass is left out of the next: after 2 1 3
                // from {1, 2, 3}, the next pass shuffles only 1 and 2, so 3 cannot follow itself.
                if (auto it = std::find(block.begin(), block.end(), *last); it != block.end()) {
                    block.erase(it);
                }
            }
            RandomUtility::Shuffle(block);
        }
    }
}

int ShuffledIntMapping::GetMappedIndex(int index, int offset) const {
    // 64-bit so extreme arguments cannot overflow the difference.
    const std::int64_t position = static_cast<std::int64_t>(index) - offset;
    // An index before the offset comes back unchanged.
    if (position < 0 || shuffledInts_.empty()) {
        return index;
    }
    const auto count = static_cast<std::int64_t>(shuffledInts_.size());
    // Wraps around: with 5 entries, position 7 reads entry 2.
    return shuffledInts_[static_cast<std::size_t>(position % count)];
}

}  // namespace UniUtilities
