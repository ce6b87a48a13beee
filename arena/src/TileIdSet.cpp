/*
 * Open-addressing hash set of instance ids with linear probing, where 0 marks a free slot and so
 * can't be stored. The table size is a power of two, which lets a mask wrap the index, and at most
 * half the slots are filled, so each probe ends at a free one.
 */
#include "arena/TileIdSet.h"

namespace GameKit {

namespace {

std::size_t PowerOfTwoAtLeast(std::size_t n) {
    std::size_t p = 16;
    while (p < n) {
        p *= 2;
    }
    return p;
}

}  // namespace

void TileIdSet::Reserve(std::size_t count) {
    // Twice the count keeps the load at one half: 100 ids need 200 slots, rounded up to 256.
    const std::size_t wanted = PowerOfTwoAtLeast(count * 2);
    if (wanted <= _slots.size()) {
        return;
    }
    std::vector<Engine::InstanceId> old = std::move(_slots);
    _slots.assign(wanted, 0);
    // Insert counts the ids again as it places them for the new mask.
    _size = 0;
    for (Engine::InstanceId id : old) {
        if (id != 0) {
            Insert(id);
        }
    }
}

std::size_t TileIdSet::Slot(Engine::InstanceId id) const {
    // Fibonacci hashing spreads the consecutive ids of one map over the table.
    return static_cast<std::size_t>((static_cast<std::uint64_t>(id) * 0x9E3779B97F4A7C15ull) >>
                                    32) &
           (_slots.size() - 1);
}

void TileIdSet::Grow() {
    // Reserve doubles its argument, so passing the slot count doubles the table; 8 gives the first
    // 16 slots.
    Reserve(_slots.empty() ? 8 : _slots.size());
}

bool TileIdSet::Insert(Engine::InstanceId id) {
    if (id == 0) {
        return false;
    }
    // The ninth id in 16 slots makes 18 > 16 and grows the table first.
    if ((_size + 1) * 2 > _slots.size()) {
        Grow();
    }
    const std::size_t mask = _slots.size() - 1;
    for (std::size_t i = Slot(id);; i = (i + 1) & mask) {
        if (_slots[i] == id) {
            return false;
        }
        if (_slots[i] == 0) {
            _slots[i] = id;
            ++_size;
            return true;
        }
    }
}

bool TileIdSet::Contains(Engine::InstanceId id) const {
    if (id == 0 || _slots.empty()) {
        return false;
    }
    const std::size_t mask = _slots.size() - 1;
    for (std::size_t i = Slot(id);; i = (i + 1) & mask) {
        if (_slots[i] == id) {
            return true;
        }
        if (_slots[i] == 0) {
            return false;
        }
    }
}

bool TileIdSet::Erase(Engine::InstanceId id) {
    if (id == 0 || _slots.empty()) {
        return false;
    }
    const std::size_t mask = _slots.size() - 1;
    std::size_t hole = Slot(id);
    while (_slots[hole] != id) {
        if (_slots[hole] == 0) {
            return false;
        }
        hole = (hole + 1) & mask;
    }
    // Backward shift: move later entries of the probe run into the hole, so no tombstones pile
    // up.
    for (std::size_t next = (hole + 1) & mask; _slots[next] != 0; next = (next + 1) & mask) {
        const std::size_t home = Slot(_slots[next]);
        // The entry may fill the hole unless its home lies cyclically in (hole, next].
        const bool homeBetween =
            hole <= next ? (home > hole && home <= next) : (home > hole || home <= next);
        // With hole 3 and next 5, an entry with home 4 stays, as a search for it starts past the
        // hole; one with home 3 moves.
        if (!homeBetween) {
            _slots[hole] = _slots[next];
            hole = next;
        }
    }
    _slots[hole] = 0;
    --_size;
    return true;
}

}  // namespace GameKit
