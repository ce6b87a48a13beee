#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "arena/Hex.h"
#include "arena/HexTile.h"
#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Object.h"
#include "engine/Transform.h"

namespace GameKit {

// Builds the arena under its own transform: one copy of the tile template per hex of a hexagon
// or rectangle map. It owns the tiles and destroys them with the map.
class HexGrid : public Engine::Component {
public:
    enum class Shape : std::int32_t { Hexagon = 0, Rectangle = 1 };

    // After tiles were generated (before static batching, so listeners can give every tile its
    // own mesh data first).
    Engine::Event<> onGenerate;
    // After tiles were destroyed; also when there were none.
    Engine::Event<> onDestroy;

    // Scene data. The template is named; its prototype gives the tile's top and radius.
    void SetTileTemplate(std::string templateName) { _tileTemplate = std::move(templateName); }
    const std::string& tileTemplateName() const { return _tileTemplate; }
    // The template prototype's tile component; none for a missing or unknown template.
    HexTile* tileTemplate() const;
    bool staticBatch() const { return _staticBatch; }
    void SetStaticBatch(bool value) { _staticBatch = value; }
    // Generation when the component starts.
    void SetAutoGenerate(bool value) { _autoGenerate = value; }
    void SetShape(Shape shape) { _shape = shape; }
    void SetShapeRadius(int radius) { _shapeRadius = radius; }
    void SetShapeWidth(int width) { _shapeWidth = width; }
    void SetShapeHeight(int height) { _shapeHeight = height; }

    // Any shape other than the two known ones does nothing at all.
    void Generate(Shape mapShape, int mapRadius, int mapWidth, int mapHeight);
    // R rings counting the centre: 3R(R-1)+1 tiles, none a border tile.
    void GenerateHexagon(int mapRadius);
    // Rows along X (pointy tiles), odd rows shifted by half a tile; the outer ring is border.
    void GenerateRectangle(int mapWidth, int mapHeight);
    // The match arena: m x m playable tiles (m at least 1) inside a ring of border tiles.
    void GenerateMap(int mapSize);
    void DestroyTiles();

    // Size from the tile's radius and the Z scales of grid and tile; none when not positive.
    std::optional<HexLayout> LayoutFromTile(const HexTile* tile) const;
    void AddTile(const HexLayout& layout, const Hex& hex, bool isBorder);
    // Raises onGenerate, then batches the meshes under the grid when asked to.
    void PostGenerate();

    // In generation order (row by row, or q-major for hexagons); entries may have died.
    const std::vector<Engine::Ref<HexTile>>& tiles() const { return _tiles; }
    // Of the last successful generation (origin 0, 0).
    const std::optional<HexLayout>& tilesHexLayout() const { return _tilesHexLayout; }
    // Playable size of the last GenerateMap.
    const std::optional<int>& mapSize() const { return _mapSize; }

    void OnCreate() override;
    void OnFirstFrame() override;
    void OnDisable() override;

private:
    std::string _tileTemplate;
    bool _staticBatch = true;
    bool _autoGenerate = false;
    Shape _shape = Shape::Hexagon;
    int _shapeRadius = 0;
    int _shapeWidth = 0;
    int _shapeHeight = 0;
    Engine::Ref<Engine::Transform> _transform;
    std::vector<Engine::Ref<HexTile>> _tiles;
    std::optional<HexLayout> _tilesHexLayout;
    std::optional<int> _mapSize;
};

}  // namespace GameKit
