#include <cmath>
#include <memory>
#include <vector>

#include "arena/HexTile.h"
#include "arena/HexTileInstance.h"
#include "arena/KillVolume.h"
#include "arena/TileController.h"
#include "arena/TileMarker.h"
#include "content/ArenaContent.h"
#include "engine/Layers.h"
#include "engine/Mathf.h"
#include "engine/SceneObject.h"
#include "engine/World.h"
#include "physics/Collider.h"
#include "physics/PhysicsWorld.h"
#include "render/Material.h"
#include "render/MeshFilter.h"
#include "render/Meshes.h"
#include "render/Renderer.h"

namespace Content {

namespace {

using Engine::Vector3;

constexpr Engine::Color kAbyssColor{0.05f, 0.07f, 0.13f, 1.f};

// A pointy hexagonal prism between two heights: the corners of both faces.
std::vector<Vector3> PrismPoints(float radius, float top, float bottom) {
    std::vector<Vector3> points;
    points.reserve(12);
    for (float y : {top, bottom}) {
        for (int i = 0; i < 6; ++i) {
            const float angle = static_cast<float>(i) * 60.f * Engine::Mathf::Deg2Rad;
            points.emplace_back(radius * std::sin(angle), y, radius * std::cos(angle));
        }
    }
    return points;
}

// One mesh and one material for every tile of a world (the instancing gives each tile its own
// copy of the mesh later).
struct TileAssets {
    Engine::Ref<Engine::Mesh> mesh;
    Engine::Ref<Engine::Material> material;
    // The ground collider's corners, the same for every tile.
    std::vector<Vector3> groundPoints = PrismPoints(kTileRadius, 0.f, -kTileHeight);

    // `dropDistance`: how far the tile shader lowers an open tile.
    Engine::Mesh& Mesh(Engine::World& world, float dropDistance) {
        if (!mesh) {
            Engine::Mesh& m =
                Engine::Meshes::HexPrism(world, kTileRadius * kTileMeshScale, kTileHeight, true);
            m.SetName("Tile");
            // Culling sees the tile down to where it drops, so a hole at the edge of the view
            // is not left out while its tile is still in sight.
            Engine::Bounds box = m.bounds();
            box.Encapsulate(box.min() - Engine::Vector3(0.f, dropDistance, 0.f));
            m.SetBounds(box);
            mesh = &m;
        }
        return *mesh;
    }
    Engine::Material& Material(Engine::World& world) {
        if (!material) {
            auto& m = world.CreateAsset<Engine::Material>("Volteka/HexTile");
            m.SetName("Tile");
            material = &m;
        }
        return *material;
    }
};

void BuildTile(Engine::SceneObject& root, TileAssets& assets) {
    Engine::World& world = root.world();
    auto& hexTile = root.AddComponent<GameKit::HexTile>();
    hexTile.SetTop(GameKit::HexTop::Pointy);
    hexTile.SetRadius(kTileRadius);
    auto& instance = root.AddComponent<GameKit::HexTileInstance>();
    auto& controller = root.AddComponent<TileController>();

    Engine::SceneObject& view = world.CreateObject("Renderer", &root.transform());
    auto& filter = view.AddComponent<Engine::MeshFilter>();
    filter.SetSharedMesh(&assets.Mesh(world, controller.distance()));
    hexTile.SetMeshFilter(&filter);
    auto& renderer = view.AddComponent<Engine::MeshRenderer>();
    renderer.SetSharedMaterial(&assets.Material(world));

    // Both colliders start switched off: a tile is off until it starts, and turning them on
    // only then spares a new map putting every collider into the physics world twice.
    Engine::SceneObject& ground = world.CreateObject("Ground", &root.transform());
    ground.SetLayer(kGroundLayer);
    ground.SetActive(false);
    auto& groundCollider = ground.AddComponent<Engine::ConvexHullCollider>();
    groundCollider.SetPoints(assets.groundPoints);

    Engine::SceneObject& hole = world.CreateObject("Hole", &root.transform());
    hole.SetLayer(kTileHoleLayer);
    hole.SetActive(false);
    // A box, not a hull: the trigger comes and goes with every opening, and a box is cheap to
    // put into the physics world. It is the square inside the narrowed hexagon; a car overlaps
    // it wherever it drops into the hole.
    auto& holeTrigger = hole.AddComponent<Engine::BoxCollider>();
    holeTrigger.SetTrigger(true);
    const float half =
        kTileRadius * kHoleTriggerScale / (1.f + std::tan(30.f * Engine::Mathf::Deg2Rad));
    const float depth = controller.distance() + kHoleTriggerTop;
    holeTrigger.SetSize({2.f * half, depth, 2.f * half});
    holeTrigger.SetCenter({0.f, kHoleTriggerTop - depth * 0.5f, 0.f});
    hole.AddComponent<GameKit::KillVolume>().SetLayerMask(kKillableLayers);

    controller.SetHexTile(&hexTile);
    controller.SetHexTileInstance(&instance);
    controller.SetRenderer(&renderer);
    controller.SetGroundCollider(&groundCollider);
    controller.SetHoleTrigger(&holeTrigger);
}

}  // namespace

void SetupArenaLayers(Engine::World& world) {
    Engine::Layers::SetName(kGroundLayer, kGroundLayerName);
    Engine::Layers::SetName(kTileHoleLayer, kTileHoleLayerName);
    Engine::Layers::SetName(kTileMarkerLayer, kTileMarkerLayerName);
    Engine::PhysicsWorld& physics = Engine::PhysicsWorld::Of(world);
    for (int layer = 0; layer < Engine::Layers::kCount; ++layer) {
        physics.IgnoreLayerCollision(kTileMarkerLayer, layer, layer != kGroundLayer);
    }
}

void RegisterTileTemplate(Engine::World& world) {
    SetupArenaLayers(world);
    auto assets = std::make_shared<TileAssets>();
    world.templates().Register(kTileTemplate,
                               [assets](Engine::SceneObject& root) { BuildTile(root, *assets); });
}

Engine::SceneObject& CreateArenaKillFloor(Engine::World& world, Engine::Transform* parent) {
    Engine::SceneObject& floor = world.CreateObject("KillFloor", parent);
    floor.SetLayer(kTileHoleLayer);
    constexpr float kThickness = 10.f;
    floor.transform().SetLocalPosition({0.f, kKillFloorTop - kThickness * 0.5f, 0.f});
    auto& box = floor.AddComponent<Engine::BoxCollider>();
    box.SetTrigger(true);
    box.SetSize({kKillFloorExtent, kThickness, kKillFloorExtent});
    floor.AddComponent<GameKit::KillVolume>().SetLayerMask(kKillableLayers);

    // A dark ground far below: open tiles and the border read as holes, not as sky.
    Engine::SceneObject& abyss = world.CreateObject("Abyss", &floor.transform());
    abyss.transform().SetLocalPosition({0.f, kThickness * 0.5f, 0.f});
    abyss.AddComponent<Engine::MeshFilter>().SetSharedMesh(
        &Engine::Meshes::Box(world, {kKillFloorExtent, 0.1f, kKillFloorExtent}));
    auto& shade = world.CreateAsset<Engine::Material>("Unlit/Color");
    shade.SetName("Abyss");
    shade.SetColor(kAbyssColor);
    abyss.AddComponent<Engine::MeshRenderer>().SetSharedMaterial(&shade);
    return floor;
}

TileMarker& AddTileMarker(Engine::SceneObject& car, float radius) {
    Engine::SceneObject& child = car.world().CreateObject("TileMarker", &car.transform());
    child.SetLayer(kTileMarkerLayer);
    auto& trigger = child.AddComponent<Engine::SphereCollider>();
    trigger.SetTrigger(true);
    trigger.SetRadius(radius);
    auto& marker = child.AddComponent<TileMarker>();
    marker.SetInstigator(&car.transform());
    return marker;
}

}  // namespace Content
