#pragma once

#include "arena/Hex.h"
#include "engine/Component.h"

namespace GameKit {

// On every tile and on the tile template: how the tile's mesh is modelled.
class HexTile : public Engine::Component {
public:
    HexTop top() const { return _top; }
    void SetTop(HexTop top) { _top = top; }
    // Centre to corner, in the tile's own units.
    float radius() const { return _radius; }
    void SetRadius(float radius) { _radius = radius; }

    // Set by the grid: the outer ring of a rectangular map.
    bool isBorder = false;

private:
    HexTop _top = HexTop::Flat;
    float _radius = 1.f;
};

}  // namespace GameKit
