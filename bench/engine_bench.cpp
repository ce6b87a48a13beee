#include <benchmark/benchmark.h>

#include <memory>
#include <string_view>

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

namespace {

// Takes every line and keeps nothing: the cost measured is the log's own.
class DiscardingSink : public Engine::ILogSink {
public:
    void Write(Engine::LogType, std::string_view line) override {
        benchmark::DoNotOptimize(line.data());
    }
};

// One line through the log to two sinks, as a frame that logs pays for it; with threads, that
// many writing at once.
void LogLine(benchmark::State& state) {
    static std::shared_ptr<DiscardingSink> first;
    static std::shared_ptr<DiscardingSink> second;
    if (state.thread_index() == 0) {
        Engine::Log::SetConsoleEnabled(false);
        first = std::make_shared<DiscardingSink>();
        second = std::make_shared<DiscardingSink>();
        Engine::Log::AddSink(first);
        Engine::Log::AddSink(second);
    }
    for (auto _ : state) {
        Engine::Log::Info("Car: model changed to Buggy");
    }
    if (state.thread_index() == 0) {
        Engine::Log::RemoveSink(first);
        Engine::Log::RemoveSink(second);
    }
}

BENCHMARK(LogLine)->Threads(1)->Threads(4)->UseRealTime();

}  // namespace
