#include <benchmark/benchmark.h>

#include <cstddef>
#include <memory>

#include "arena/HexGrid.h"
#include "arena/HexGridInstancing.h"
#include "arena/TileController.h"
#include "arena/TileManager.h"
#include "content/ArenaContent.h"
#include "engine/Log.h"
#include "engine/World.h"
#include "render/RenderSystem.h"

namespace {

constexpr int kMapSize = 100;  // 102 x 102 = 10,404 tiles
constexpr float kFrame = 1.f / 60.f;

// A world with the game's tile template, a tile manager and a grid with instancing and static
// batching.
struct Arena {
    Engine::World world;
    TileManager* manager = nullptr;
    GameKit::HexGrid* grid = nullptr;
    GameKit::HexGridInstancing* instancing = nullptr;

    Arena() {
        Engine::Log::SetConsoleEnabled(false);
        Engine::RenderSystem::Of(world);
        Content::RegisterTileTemplate(world);
        manager = &world.CreateObject("TileManager").AddComponent<TileManager>();
        auto& root = world.CreateObject("Arena");
        grid = &root.AddComponent<GameKit::HexGrid>();
        grid->SetTileTemplate(Content::kTileTemplate);
        grid->SetStaticBatch(true);
        instancing = &root.AddComponent<GameKit::HexGridInstancing>();
        instancing->SetHexGrid(grid);
    }

    TileController& Tile(std::size_t i) const {
        return *grid->tiles()[i]->sceneObject().GetComponent<TileController>();
    }
};

// Generation alone: the tile copies, per-tile meshes, the data texture and the static batches.
void GenerateMap100(benchmark::State& state) {
    Arena arena;
    for (auto _ : state) {
        state.PauseTiming();
        arena.grid->DestroyTiles();
        arena.world.Step(kFrame);
        state.ResumeTiming();
        arena.grid->GenerateMap(kMapSize);
    }
    state.counters["tiles"] = static_cast<double>(arena.grid->tiles().size());
    state.counters["batches"] =
        static_cast<double>(Engine::RenderSystem::Of(arena.world).staticBatches().size());
}
BENCHMARK(GenerateMap100)->Unit(benchmark::kMillisecond)->Iterations(5);

// The frame after generation: every tile starts and switches its colliders on.
void StartMap100(benchmark::State& state) {
    Arena arena;
    for (auto _ : state) {
        state.PauseTiming();
        arena.grid->GenerateMap(kMapSize);
        state.ResumeTiming();
        arena.world.Step(kFrame);
    }
}
BENCHMARK(StartMap100)->Unit(benchmark::kMillisecond)->Iterations(5);

// Tearing a map down: the frame that destroys the tiles.
void DestroyMap100(benchmark::State& state) {
    Arena arena;
    for (auto _ : state) {
        state.PauseTiming();
        arena.grid->GenerateMap(kMapSize);
        arena.world.Step(kFrame);
        state.ResumeTiming();
        arena.grid->DestroyTiles();
        arena.world.Step(kFrame);
    }
}
BENCHMARK(DestroyMap100)->Unit(benchmark::kMillisecond)->Iterations(5);

// The manager's frame update and the texture upload with N of the 10,404 tiles changing. The
// clock swings between two frames so the tiles never finish: open tiles stay in their drop phase
// and write their texel every frame; pending ones reach their full colour and then write nothing.
void TileUpdate(benchmark::State& state, bool open) {
    Arena arena;
    arena.grid->GenerateMap(kMapSize);
    arena.world.Step(kFrame);
    auto& car = arena.world.CreateObject("Car");
    const auto changing = static_cast<std::size_t>(state.range(0));
    const std::size_t count = arena.grid->tiles().size();
    std::size_t picked = 0;
    for (std::size_t i = 0; i < count && picked < changing; i += 7) {
        TileController& tile = arena.Tile(i);
        if (tile.state() != TileController::State::Idle) {
            continue;
        }
        tile.SetTimeout(1e9f);
        tile.SetDistance(1e6f);  // never far from the car
        tile.Mark(&car.transform());
        if (open) {
            tile.ChangeState(TileController::State::Animating);
        }
        ++picked;
    }
    arena.world.Step(kFrame);
    Engine::Clock& clock = arena.world.clock();
    const std::uint32_t uploadsBefore = arena.instancing->texture()->uploadCount();
    double swing = kFrame;
    for (auto _ : state) {
        clock.time += swing;
        swing = -swing;
        arena.manager->OnFrame();
        arena.instancing->OnLateFrame();
    }
    state.counters["changing"] = static_cast<double>(arena.manager->currentTileSet().size());
    state.counters["uploads/frame"] = benchmark::Counter(
        static_cast<double>(arena.instancing->texture()->uploadCount() - uploadsBefore),
        benchmark::Counter::kAvgIterations);
}
void TileUpdateOpen(benchmark::State& state) {
    TileUpdate(state, true);
}
void TileUpdatePending(benchmark::State& state) {
    TileUpdate(state, false);
}
BENCHMARK(TileUpdateOpen)->Arg(0)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(TileUpdatePending)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace
