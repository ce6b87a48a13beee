#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "content/AiArena.h"
#include "content/CarContent.h"
#include "content/CarModel.h"
#include "engine/Log.h"
#include "engine/SceneObject.h"
#include "engine/Templates.h"
#include "engine/World.h"
#include "players/volteka/PlayerControllerVolteka.h"
#include "render/RenderSystem.h"

namespace {

constexpr float kFrame = 1.f / 60.f;
// Frames run before measuring: the cars are up to speed and tiles open behind them.
constexpr int kWarmUpFrames = 600;

// A frame of the AI arena on a 100-map (10,404 tiles): physics steps, the brains with their ray
// casts, the motors and the changing tiles. Cars that would die are put back on the start circle,
// so the load stays that of `cars` cars on the move for the whole run.
void ArenaFrame(benchmark::State& state, const std::string& carModel) {
    Engine::Log::SetConsoleEnabled(false);
    auto world = std::make_unique<Engine::World>();
    Content::AiArenaOptions options;
    options.carModel = carModel;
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
// The cars take the six models in turn.
void AiArenaFrame(benchmark::State& state) {
    ArenaFrame(state, {});
}
BENCHMARK(AiArenaFrame)->Arg(16)->Arg(1)->Unit(benchmark::kMicrosecond)->MinTime(3.0);

// Every car the same model, as every AI car was before the models came.
void AiArenaFrameSingleModel(benchmark::State& state) {
    ArenaFrame(state, Content::kDefaultCarModel);
}
BENCHMARK(AiArenaFrameSingleModel)->Arg(16)->Unit(benchmark::kMicrosecond)->MinTime(3.0);

// A player's car changes model: the old copy goes, the new one is made, the motor re-reads its
// body and wheels, and the next frame sets the new parts up (merged trim, static batches).
void CarModelChange(benchmark::State& state) {
    Engine::Log::SetConsoleEnabled(false);
    auto world = std::make_unique<Engine::World>();
    Engine::RenderSystem::Of(*world);
    Content::RegisterCarTemplates(*world, Content::LoadCarTuning(*world),
                                  Content::AddCarController<PlayerControllerVolteka>());
    Engine::SceneObject* car = world->templates().Instantiate(Content::kPlayerCarTemplate);
    auto* controller = car != nullptr ? car->GetComponent<PlayerControllerVolteka>() : nullptr;
    if (controller == nullptr) {
        state.SkipWithError("no player car");
        return;
    }
    for (int i = 0; i < 10; ++i) {
        world->Step(kFrame);
    }
    const auto names = Content::CarModelNames();
    std::size_t next = 1;
    for (auto _ : state) {
        controller->SetModel(std::string(names[next]));
        world->Step(kFrame);
        next = (next + 1) % names.size();
    }
}
BENCHMARK(CarModelChange)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

// The frame alone, for the change's cost above it.
void CarModelFrame(benchmark::State& state) {
    Engine::Log::SetConsoleEnabled(false);
    auto world = std::make_unique<Engine::World>();
    Engine::RenderSystem::Of(*world);
    Content::RegisterCarTemplates(*world, Content::LoadCarTuning(*world),
                                  Content::AddCarController<PlayerControllerVolteka>());
    world->templates().Instantiate(Content::kPlayerCarTemplate);
    for (int i = 0; i < 10; ++i) {
        world->Step(kFrame);
    }
    for (auto _ : state) {
        world->Step(kFrame);
    }
}
BENCHMARK(CarModelFrame)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

}  // namespace
