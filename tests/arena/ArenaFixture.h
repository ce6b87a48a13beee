/*
 * Builds the worlds that the arena tests run in. The first fixture registers simple tile templates
 * under a name, makes grids that refer to them by that name, and can put instancing on a grid;
 * tiles appear only when a test calls one of the grid's generate methods. The second one derives
 * from it and sets up the game's own tile template, a tile manager and a fixed time step, with
 * helpers to reach a tile, its named parts and its uploaded texel.
 */
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "arena/HexGrid.h"
#include "arena/HexGridInstancing.h"
#include "arena/HexTile.h"
#include "arena/TileController.h"
#include "arena/TileManager.h"
#include "content/ArenaContent.h"
#include "engine/SceneObject.h"
#include "engine/Time.h"
#include "engine/World.h"
#include "render/Material.h"
#include "render/MeshFilter.h"
#include "render/Meshes.h"
#include "render/RenderSystem.h"
#include "render/Renderer.h"
#include "testing/WorldFixture.h"

namespace ArenaTesting {

// A world with its render system (static batching needs it) and a light tile template: a
// HexTile with an optional mesh child, no tile logic.
class ArenaTest : public Testing::WorldTest {
protected:
    ArenaTest() : render(Engine::RenderSystem::Of(world)) {}

    // Stores a builder that runs once for each tile made later. It captures this, so no tile may
    // be made from the template after the fixture is gone; the other arguments are copied.
    void RegisterPlainTile(const std::string& name, float radius = 1.f,
                           GameKit::HexTop top = GameKit::HexTop::Pointy, int meshFilters = 1) {
        world.templates().Register(
            name, [this, radius, top, meshFilters](Engine::SceneObject& root) {
                auto& tile = root.AddComponent<GameKit::HexTile>();
                tile.SetTop(top);
                tile.SetRadius(radius);
                for (int i = 0; i < meshFilters; ++i) {
                    auto& view = world.CreateObject("Mesh", &root.transform());
                    // All tiles start with the same mesh, which lets a test compare addresses to
                    // see whether a tile was given its own copy.
                    view.AddComponent<Engine::MeshFilter>().SetSharedMesh(&PlainMesh());
                    view.AddComponent<Engine::MeshRenderer>().SetSharedMaterial(&PlainMaterial());
                }
            });
    }

    // Returns the grid without tiles, so a test can still add instancing or handlers before the
    // first generation notifies them.
    GameKit::HexGrid& MakeGrid(const std::string& tileTemplate, bool staticBatch = false,
                               const Engine::Vector3& position = {}) {
        auto& object = world.CreateObject("Grid");
        object.transform().SetPosition(position);
        auto& grid = object.AddComponent<GameKit::HexGrid>();
        grid.SetTileTemplate(tileTemplate);
        grid.SetStaticBatch(staticBatch);
        return grid;
    }

    GameKit::HexGridInstancing& AddInstancing(GameKit::HexGrid& grid) {
        auto& instancing = grid.sceneObject().AddComponent<GameKit::HexGridInstancing>();
        instancing.SetHexGrid(&grid);
        return instancing;
    }

    // Made on first use, then reused. The same goes for the material below.
    Engine::Mesh& PlainMesh() {
        if (!mesh_) {
            mesh_ = &Engine::Meshes::HexPrism(world, 1.f, 0.5f, true);
        }
        return *mesh_;
    }
    Engine::Material& PlainMaterial() {
        if (!material_) {
            material_ = &world.CreateAsset<Engine::Material>("Tile");
        }
        return *material_;
    }

    Engine::RenderSystem& render;

private:
    Engine::Ref<Engine::Mesh> mesh_;
    Engine::Ref<Engine::Material> material_;
};

// The game's tile template on a grid with instancing and a tile manager, stepped by a frame time
// that the durations divide exactly.
class TileTest : public ArenaTest {
protected:
    static constexpr float kDt = 0.25f;

    // The initialisers run in the order the members are declared, and instancing needs the grid
    // made just before it. The grid receives only the template's name there; the body registers
    // the template before a test can generate tiles.
    TileTest()
        : manager(world.CreateObject("TileManager").AddComponent<TileManager>()),
          grid(MakeGrid(Content::kTileTemplate)),
          instancing(AddInstancing(grid)) {
        Content::RegisterTileTemplate(world);
        Engine::Time::SetFixedDeltaTime(kDt);
    }

    TileController& Tile(std::size_t index) const {
        // Neither the tile nor its controller is checked for null, so the index must belong to a
        // live tile of a generated grid.
        return *grid.tiles()[index]->sceneObject().GetComponent<TileController>();
    }
    Engine::SceneObject& Part(std::size_t index, const char* name) const {
        return grid.tiles()[index]->transform().Find(name)->sceneObject();
    }
    // The tile's four bytes as the last upload left them in the texture.
    std::vector<int> Texel(std::size_t index) const {
        // The coordinate points at the middle of a texel, so scaling and truncating gives its
        // column and row: 0.375 in a texture 4 wide is 1.5, column 1.
        const Engine::Vector2 uv = Tile(index).hexTileInstance()->uv();
        const Engine::Texture2D& texture = *instancing.texture();
        const Engine::Color32 c = texture.GetPixel(static_cast<int>(uv.x * texture.width()),
                                                   static_cast<int>(uv.y * texture.height()));
        return {c.r, c.g, c.b, c.a};
    }
    void Steps(int frames) { Frames(frames, kDt); }
    Engine::SceneObject& Car(const Engine::Vector3& at) {
        auto& car = world.CreateObject("Car");
        car.transform().SetPosition(at);
        return car;
    }

    TileManager& manager;
    GameKit::HexGrid& grid;
    GameKit::HexGridInstancing& instancing;
};

}  // namespace ArenaTesting
