#pragma once

#include <vector>

namespace UniUtilities {

// Maps a running number (a level) onto a shuffled sequence of indices, repeated loopCount times.
// Each repeat is shuffled anew without the value that ended the previous one, so the same index
// never comes twice in a row across a block boundary.
class ShuffledIntMapping {
public:
    ShuffledIntMapping() = default;
    // Builds nothing when loopCount <= 0; every index then maps to itself.
    ShuffledIntMapping(int loopCount, const std::vector<int>& indices);

    // `index` unchanged when index - offset < 0 or nothing was built, else the entry at
    // (index - offset) modulo the sequence length.
    int GetMappedIndex(int index, int offset) const;

    const std::vector<int>& shuffledInts() const { return shuffledInts_; }

private:
    std::vector<int> shuffledInts_;
};

}  // namespace UniUtilities
