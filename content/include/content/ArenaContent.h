#pragma once

#include <cstdint>

namespace Engine {
class SceneObject;
class Transform;
class World;
}  // namespace Engine

class TileMarker;

// The arena's scene data: the tile template, its layers and the kill volume below the map. The
// reasons for the sizes and layers are in assets/arena/README.md.
namespace Content {

inline constexpr const char* kTileTemplate = "Tile";

// Centre to corner. Flat to flat that is 2.6 m: wider than a car, so an open tile swallows one,
// and a 50-map spans about 135 x 117 m, room for 16 cars to steer around the holes.
inline constexpr float kTileRadius = 1.5f;
// Depth of the tile prism (ground collider and mesh).
inline constexpr float kTileHeight = 1.f;
// The visible hexagon is a little smaller than the collider, leaving a seam between tiles.
inline constexpr float kTileMeshScale = 0.97f;
// The hole trigger: inside a hexagon narrower than the tile so a car rolling along the rim of a
// hole is not killed, and starting below the floor so only a car that drops in is.
inline constexpr float kHoleTriggerScale = 0.85f;
inline constexpr float kHoleTriggerTop = -0.3f;

// Solid tile floor: ground raycasts and the tile markers look for it.
inline constexpr int kGroundLayer = 8;
inline constexpr const char* kGroundLayerName = "Ground";
// Kill volumes: open tiles' hole triggers and the floor below the arena.
inline constexpr int kTileHoleLayer = 9;
inline constexpr const char* kTileHoleLayerName = "TileHole";
// The cars' marker triggers; they touch the ground and nothing else.
inline constexpr int kTileMarkerLayer = 10;
inline constexpr const char* kTileMarkerLayerName = "TileMarker";
// What a kill volume kills: everything but the arena's own layers and the marker triggers.
inline constexpr std::uint32_t kKillableLayers =
    ~((1u << kGroundLayer) | (1u << kTileHoleLayer) | (1u << kTileMarkerLayer));

// Top of the kill volume below the arena, far enough under the lowered ground (5 m) of open
// tiles that only a car that left the map reaches it; it covers the largest map with margin.
inline constexpr float kKillFloorTop = -20.f;
inline constexpr float kKillFloorExtent = 1000.f;

// Names the arena's layers and lets the marker layer touch only the ground in the world's
// physics.
void SetupArenaLayers(Engine::World& world);
// Registers the "Tile" template (and the layers) on the world: pointy top, the hex mesh on a
// "Renderer" child, the ground collider on a "Ground" child, the hole trigger with its kill
// volume on a "Hole" child, and the tile's HexTile, HexTileInstance and TileController.
void RegisterTileTemplate(Engine::World& world);
// A static trigger below the whole arena whose kill volume ends a car that fell off the map.
Engine::SceneObject& CreateArenaKillFloor(Engine::World& world, Engine::Transform* parent);
// Gives a car its marker: a "TileMarker" child with a trigger sphere on the marker layer whose
// instigator is the car's root.
TileMarker& AddTileMarker(Engine::SceneObject& car, float radius);

}  // namespace Content
