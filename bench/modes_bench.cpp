#include <benchmark/benchmark.h>

#include "arena/HexGrid.h"
#include "arena/HexGridInstancing.h"
#include "arena/TileManager.h"
#include "content/ArenaContent.h"
#include "engine/Log.h"
#include "engine/Memory.h"
#include "engine/World.h"
#include "render/RenderSystem.h"

namespace {

constexpr float kFrame = 1.f / 60.f;

// What a battle-royale round costs between its scene and its first playable frame: the arena of
// the round's size generated, and the frame in which every tile starts. A round must not hitch,
// so the two together are what counts (the shipped rounds play 50, 36 and 24; 100 is the
// largest a round may have).
void RoundMapLoad(benchmark::State& state) {
    const int mapSize = static_cast<int>(state.range(0));
    // As the game's process does from its start.
    Engine::KeepFreedMemoryForReuse();
    Engine::Log::SetConsoleEnabled(false);
    Engine::World world;
    Engine::RenderSystem::Of(world);
    Content::RegisterTileTemplate(world);
    world.CreateObject("TileManager").AddComponent<TileManager>();
    auto& root = world.CreateObject("Arena");
    auto& grid = root.AddComponent<GameKit::HexGrid>();
    grid.SetTileTemplate(Content::kTileTemplate);
    root.AddComponent<GameKit::HexGridInstancing>().SetHexGrid(&grid);
    world.Step(kFrame);
    for (auto _ : state) {
        state.PauseTiming();
        grid.DestroyTiles();
        world.Step(kFrame);
        state.ResumeTiming();
        grid.GenerateMap(mapSize);
        world.Step(kFrame);
    }
    state.counters["tiles"] = static_cast<double>(grid.tiles().size());
}
BENCHMARK(RoundMapLoad)
    ->ArgName("map")
    ->Arg(24)
    ->Arg(36)
    ->Arg(50)
    ->Arg(100)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

}  // namespace
