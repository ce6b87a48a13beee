#pragma once

#include "arena/Hex.h"
#include "engine/Component.h"
#include "engine/Object.h"
#include "render/MeshFilter.h"

namespace GameKit {

// On every tile and on the tile template: how the tile's mesh is modelled.
class HexTile : public Engine::Component {
public:
    HexTop top() const { return _top; }
    void SetTop(HexTop top) { _top = top; }
    // Centre to corner, in the tile's own units.
    float radius() const { return _radius; }
    void SetRadius(float radius) { _radius = radius; }

    // The tile's one mesh, when its template names it: the grid's instancing then takes it
    // without searching the tile's objects for it (ten thousand times on a large map).
    Engine::MeshFilter* meshFilter() const { return _meshFilter.get(); }
    void SetMeshFilter(Engine::MeshFilter* filter) { _meshFilter = filter; }

    // Set by the grid: the outer ring of a rectangular map.
    bool isBorder = false;

private:
    HexTop _top = HexTop::Flat;
    float _radius = 1.f;
    Engine::Ref<Engine::MeshFilter> _meshFilter;
};

}  // namespace GameKit
