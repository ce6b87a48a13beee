#pragma once

#include <vector>

#include "core/ArrayUtils.h"
#include "engine/Random.h"

namespace UniUtilities::RandomUtility {

// In-place Fisher-Yates shuffle drawing from the engine's shared generator.
template <class T>
void Shuffle(std::vector<T>& list) {
    int n = static_cast<int>(list.size());
    while (n > 1) {
        const int k = Engine::Random::Range(0, n);
        --n;
        GameKit::AlgoUtils::Swap(list[static_cast<std::size_t>(k)],
                                 list[static_cast<std::size_t>(n)]);
    }
}

template <class T>
void Shuffle(std::vector<T>* list) {
    if (list != nullptr) {
        Shuffle(*list);
    }
}

// For walking a list in random order: once the index runs off the list, reshuffle and restart.
template <class T>
void ShuffleAndRepeatIfIndexOutOfRange(std::vector<T>& list, int& index) {
    if (index < 0 || index >= static_cast<int>(list.size())) {
        Shuffle(list);
        index = 0;
    }
}

template <class T>
void ShuffleAndRepeatIfIndexOutOfRange(std::vector<T>* list, int& index) {
    if (list != nullptr) {
        ShuffleAndRepeatIfIndexOutOfRange(*list, index);
    }
}

}  // namespace UniUtilities::RandomUtility
