#include <benchmark/benchmark.h>

#include "engine/Log.h"
#include "engine/World.h"

namespace {

using namespace Engine;

// Handlers that run once only: such a component must cost nothing per frame.
class Idle : public Component {
public:
    int created = 0;
    void OnCreate() override { ++created; }
    void OnDisable() override { --created; }
};

class Worker : public Component {
public:
    float accumulated = 0;
    void OnFrame() override {
        accumulated += Time::deltaTime();
        benchmark::DoNotOptimize(accumulated);
    }
};

void EngineFrame(benchmark::State& state) {
    Log::SetConsoleEnabled(false);
    World world;
    const auto idle = static_cast<int>(state.range(0));
    for (int i = 0; i < idle; ++i) {
        world.CreateObject("Idle").AddComponent<Idle>();
    }
    for (int i = 0; i < 100; ++i) {
        world.CreateObject("Worker").AddComponent<Worker>();
    }
    world.Step(0.016f);
    for (auto _ : state) {
        world.Step(0.016f);
    }
    state.counters["objects"] = static_cast<double>(world.objectCount());
}

BENCHMARK(EngineFrame)->Arg(10000)->Arg(0)->Unit(benchmark::kNanosecond);

}  // namespace
