/*
 * Measures a large tiled arena in two parts: merging the tiles into static batches, and building a
 * frame's draw lists once they are merged. Both benchmarks fill a world with the same builder,
 * which gives the tiles one shared material but separate meshes. The first makes a fresh world for
 * every iteration, because batching changes the scene it works on; the second builds and batches
 * once, then renders the same unchanging scene repeatedly.
 */
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "engine/Log.h"
#include "engine/StaticBatching.h"
#include "engine/World.h"
#include "render/Camera.h"
#include "render/Material.h"
#include "render/MeshFilter.h"
#include "render/Meshes.h"
#include "render/RenderSystem.h"
#include "render/Renderer.h"

namespace {

using namespace Engine;

constexpr int kSide = 102;  // the largest arena: 10,404 tiles

// An arena as the game builds it: every tile its own copy of the hex mesh, whose second texture
// coordinates name the tile's texel in a 128 x 128 data texture.
SceneObject& BuildArena(World& world, Material& material) {
    auto& grid = world.CreateObject("Grid");
    Mesh& prototype = Meshes::HexPrism(world, 1.0f, 0.5f, true);
    const float s = 1.7320508f;
    for (int i = 0; i < kSide * kSide; ++i) {
        const int row = i / kSide;
        const int column = i % kSide;
        auto& tile = world.CreateObject("Tile", &grid.transform());
        tile.transform().SetPosition(
            {(float(column) + (row % 2) * 0.5f) * s, 0.0f, float(row) * 1.5f});
        // The copy is needed because the coordinates set below differ per tile; written to the
        // prototype, they would be shared by every tile using it.
        Mesh& own = prototype.Copy(world);
        // The half aims at the middle of a texel, not its border. Tile 130 falls in column 2, row
        // 1: (2.5 / 128, 1.5 / 128). The last tile, 10,403, is in row 81, so the texture has room
        // for all.
        const Vector2 uv{(float(i % 128) + 0.5f) / 128.0f, (float(i / 128) + 0.5f) / 128.0f};
        own.SetUV2(std::vector<Vector2>(own.vertices().size(), uv));
        tile.AddComponent<MeshFilter>().SetSharedMesh(&own);
        tile.AddComponent<MeshRenderer>().SetSharedMaterial(&material);
    }
    return grid;
}

void StaticBatchArena(benchmark::State& state) {
    Log::SetConsoleEnabled(false);
    for (auto _ : state) {
        state.PauseTiming();
        auto world = std::make_unique<World>();
        RenderSystem& render = RenderSystem::Of(*world);
        Material& material = world->CreateAsset<Material>("Volteka/Tile");
        SceneObject& grid = BuildArena(*world, material);
        state.ResumeTiming();

        StaticBatch(grid);
        benchmark::DoNotOptimize(render.staticBatches().size());

        state.PauseTiming();  // tearing the world down is not what is measured
        world.reset();
        state.ResumeTiming();
    }
    // Counts tiles, 10,404 per iteration, so the report also gives tiles per second.
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(StaticBatchArena)->Unit(benchmark::kMillisecond);

// One frame's draw-list building for the batched arena, a few tiles hidden, eight cars.
void RenderBatchedArena(benchmark::State& state) {
    Log::SetConsoleEnabled(false);
    World world;
    RenderSystem& render = RenderSystem::Of(world);
    Material& material = world.CreateAsset<Material>("Volteka/Tile");
    SceneObject& grid = BuildArena(world, material);
    StaticBatch(grid);
    const auto& tiles = grid.transform().children();
    // Hiding comes after batching, so these tiles must be left out of batches that already hold
    // them. Every seventh goes, 1,487 in all.
    for (std::size_t i = 0; i < tiles.size(); i += 7) {
        tiles[i]->sceneObject().SetActive(false);
    }
    Material& paint = world.CreateAsset<Material>();
    Mesh& body = Meshes::Box(world, {1, 0.5f, 2});
    for (int i = 0; i < 8; ++i) {
        auto& car = world.CreateObject("Car");
        car.transform().SetPosition({float(i) * 10.0f, 1.0f, 50.0f});
        car.AddComponent<MeshFilter>().SetSharedMesh(&body);
        car.AddComponent<MeshRenderer>().SetSharedMaterial(&paint);
    }
    auto& eye = world.CreateObject("Camera");
    eye.SetTag("MainCamera");
    eye.transform().SetPosition({88.0f, 120.0f, -40.0f});
    eye.transform().LookAt({88.0f, 0.0f, 76.0f});
    eye.AddComponent<Camera>();

    for (auto _ : state) {
        render.Render();
        benchmark::DoNotOptimize(render.drawCalls());
    }
    state.counters["draw_calls"] = render.drawCalls();
}
BENCHMARK(RenderBatchedArena)->Unit(benchmark::kMicrosecond);

}  // namespace
