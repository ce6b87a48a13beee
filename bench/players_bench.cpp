#include <benchmark/benchmark.h>

#include <memory>

#include "content/AiArena.h"
#include "engine/Log.h"
#include "engine/World.h"

namespace {

constexpr float kFrame = 1.f / 60.f;
// Frames run before measuring: the cars are up to speed and tiles open behind them.
constexpr int kWarmUpFrames = 600;

// A frame of the AI arena on a 100-map (10,404 tiles): physics steps, the brains with their ray
// casts, the motors and the changing tiles. Cars that would die are put back on the start circle,
// so the load stays that of `cars` cars on the move for the whole run.
void AiArenaFrame(benchmark::State& state) {
    Engine::Log::SetConsoleEnabled(false);
    auto world = std::make_unique<Engine::World>();
    Content::AiArenaOptions options;
    options.cars = static_cast<int>(state.range(0));
    options.mapSize = 100;
    options.respawn = true;
    options.maxSeconds = 1e9;
    Content::RegisterAiArena(*world, options);
    world->scenes().LoadSceneImmediate(world->scenes().BuildIndexOf("AiArena"));
    for (int i = 0; i < kWarmUpFrames; ++i) {
        world->Step(kFrame);
    }
    for (auto _ : state) {
        world->Step(kFrame);
    }
    state.counters["cars"] = static_cast<double>(options.cars);
    state.counters["respawns"] = static_cast<double>(Content::AiArenaAccount().respawns);
}
BENCHMARK(AiArenaFrame)->Arg(16)->Arg(1)->Unit(benchmark::kMicrosecond)->MinTime(3.0);

}  // namespace
