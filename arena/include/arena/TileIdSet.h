#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/Object.h"

namespace GameKit {

// A set of object ids in one flat table (open addressing, linear probing): no allocation once
// reserved, so adding and removing the changing tiles every frame stays cheap. Id 0 is never an
// object's and marks an empty slot.
class TileIdSet {
public:
    // Room for `count` ids at a load of at most one half.
    void Reserve(std::size_t count);
    // False when already present (or 0).
    bool Insert(Engine::InstanceId id);
    // False when absent.
    bool Erase(Engine::InstanceId id);
    bool Contains(Engine::InstanceId id) const;
    std::size_t size() const { return _size; }

private:
    std::size_t Slot(Engine::InstanceId id) const;
    void Grow();

    std::vector<Engine::InstanceId> _slots;
    std::size_t _size = 0;
};

}  // namespace GameKit
