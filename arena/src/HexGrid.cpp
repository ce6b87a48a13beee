/*
 * Turns a map shape into tile copies placed under the grid's transform. Each generation clears the
 * old map, takes a layout from the template's prototype, passes the shape's hexes to AddTile and
 * ends in PostGenerate. Clearing comes before the checks, so a refused size or a missing template
 * leaves an empty grid without a layout. OnCreate must run first, because both the layout and the
 * placing need the transform it stores.
 */
#include "arena/HexGrid.h"

#include <algorithm>

#include "core/Logger.h"
#include "core/MeshUtils.h"
#include "engine/SceneObject.h"
#include "engine/World.h"

namespace GameKit {

HexTile* HexGrid::tileTemplate() const {
    if (_tileTemplate.empty()) {
        return nullptr;
    }
    Engine::SceneObject* prototype = world().templates().Prototype(_tileTemplate);
    return prototype != nullptr ? prototype->GetComponent<HexTile>() : nullptr;
}

void HexGrid::OnCreate() {
    _transform = &transform();
}

void HexGrid::OnFirstFrame() {
    if (_autoGenerate) {
        Generate(_shape, _shapeRadius, _shapeWidth, _shapeHeight);
    }
}

void HexGrid::OnDisable() {
    DestroyTiles();
}

void HexGrid::Generate(Shape mapShape, int mapRadius, int mapWidth, int mapHeight) {
    switch (mapShape) {
        case Shape::Rectangle:
            GenerateRectangle(mapWidth, mapHeight);
            break;
        case Shape::Hexagon:
            GenerateHexagon(mapRadius);
            break;
    }
}

void HexGrid::GenerateHexagon(int mapRadius) {
    DestroyTiles();
    const std::optional<HexLayout> layout = LayoutFromTile(tileTemplate());
    if (!layout || mapRadius <= 0) {
        return;
    }
    _tilesHexLayout = layout;
    const int n = mapRadius - 1;
    for (int q = -n; q <= n; ++q) {
        // These bounds keep r and s = -q - r within -n..n too. With mapRadius 2, n is 1 and the
        // columns hold 2, 3 and 2 tiles, 7 in all.
        const int rFrom = std::max(-n, -q - n);
        const int rTo = std::min(n, -q + n);
        for (int r = rFrom; r <= rTo; ++r) {
            AddTile(*layout, Hex(static_cast<float>(q), static_cast<float>(r)), false);
        }
    }
    PostGenerate();
}

void HexGrid::GenerateRectangle(int mapWidth, int mapHeight) {
    DestroyTiles();
    std::optional<HexLayout> layout = LayoutFromTile(tileTemplate());
    if (!layout || mapWidth <= 0 || mapHeight <= 0) {
        return;
    }
    layout->origin = {0.f, 0.f};
    _tilesHexLayout = layout;
    // Centre the map on the grid; the stored layout keeps its zero origin.
    HexLayout centred = *layout;
    const HexOrientation& o = centred.orientation;
    // Brings the tile at i = mapWidth / 2, r = mapHeight / 2 to the grid's position. In a pointy 5
    // x 5 map of size 1 that tile has q 1, r 2 and X 3.464, and the origin's X is -3.464. When
    // mapHeight / 2 is odd, it lands half a tile further along X.
    centred.origin = {layout->origin.x - o.f0 * static_cast<float>(mapWidth / 2) * layout->size.x,
                      layout->origin.y - o.f3 * static_cast<float>(mapHeight / 2) * layout->size.y};
    for (int r = 0; r < mapHeight; ++r) {
        for (int i = 0; i < mapWidth; ++i) {
            // Each step of r shifts a pointy row by half a tile; taking r / 2 off q removes the
            // whole tiles, so rows 0, 1 and 2 start at X 0, 0.866 and 0 times the size.
            const int q = i - r / 2;
            const bool isBorder = r == 0 || r == mapHeight - 1 || i == 0 || i == mapWidth - 1;
            AddTile(centred, Hex(static_cast<float>(q), static_cast<float>(r)), isBorder);
        }
    }
    PostGenerate();
}

void HexGrid::GenerateMap(int mapSize) {
    const int m = std::max(mapSize, 1);
    DestroyTiles();
    GenerateRectangle(m + 2, m + 2);
    // Stored only now because GenerateRectangle clears it on entry, so onGenerate listeners run
    // before the size is set. A mapSize of 3 makes 5 x 5 tiles, 9 of them playable.
    if (_tilesHexLayout) {
        _mapSize = m;
    }
}

void HexGrid::DestroyTiles() {
    Engine::World& w = world();
    for (const Engine::Ref<HexTile>& tile : _tiles) {
        if (HexTile* t = tile.get()) {
            w.Destroy(t->sceneObject());
        }
    }
    // Emptied before the event, so listeners already see a grid without tiles, layout or size.
    _tiles.clear();
    _tilesHexLayout.reset();
    _mapSize.reset();
    onDestroy.Invoke();
}

std::optional<HexLayout> HexGrid::LayoutFromTile(const HexTile* tile) const {
    const Engine::Transform* grid = _transform.get();
    if (grid == nullptr) {
        Logger::LogWarning(this, "LayoutFromTile: no transform");
        return std::nullopt;
    }
    if (tile == nullptr) {
        Logger::LogWarning(this, "LayoutFromTile: no tile template");
        return std::nullopt;
    }
    const float a = tile->radius() * (grid->lossyScale().z * tile->transform().lossyScale().z);
    // The negated test refuses NaN as well as zero and negative sizes.
    if (!(a > 0.f)) {
        Logger::LogWarning(this, "LayoutFromTile: tile size not positive");
        return std::nullopt;
    }
    const HexTile* templateTile = tileTemplate();
    const bool pointy = templateTile != nullptr && templateTile->top() == HexTop::Pointy;
    return HexLayout(pointy ? HexOrientation::layout_pointy : HexOrientation::layout_flat, {a, a},
                     {0.f, 0.f});
}

void HexGrid::AddTile(const HexLayout& layout, const Hex& hex, bool isBorder) {
    Engine::Transform* grid = _transform.get();
    if (grid == nullptr) {
        return;
    }
    const Engine::Vector2 plane = layout.HexToPlane(hex);
    // The plane's second axis becomes world Z. Only the grid's position is added, so its rotation
    // does not turn the map.
    const Engine::Vector3 position = grid->position() + Engine::Vector3(plane.x, 0.f, plane.y);
    Engine::SceneObject* copy = world().templates().Instantiate(
        _tileTemplate, position, Engine::Quaternion::identity(), grid);
    HexTile* tile = copy != nullptr ? copy->GetComponent<HexTile>() : nullptr;
    if (tile != nullptr) {
        tile->isBorder = isBorder;
    } else if (copy != nullptr) {
        Logger::LogError(this, "AddTile: template without HexTile");
    }
    // Added even when null, so an entry's index stays its place in generation order, from which
    // the instancing derives the texel.
    _tiles.emplace_back(tile);
}

void HexGrid::PostGenerate() {
    onGenerate.Invoke();
    if (_staticBatch) {
        MeshUtils::StaticBatch(_transform.get());
    }
}

}  // namespace GameKit
