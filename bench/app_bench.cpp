#include <benchmark/benchmark.h>

#include "app/SpikeFixerManager.h"
#include "app/UniTime.h"
#include "engine/Log.h"
#include "engine/World.h"
#include "haptics/Haptics.h"
#include "presentation/haptics/HapticFeedbackManager.h"

namespace {

// A frame of an empty world, with or without the frame-padding aid at its default budget: the
// difference is what the aid costs every frame.
void FramePadding(benchmark::State& state) {
    Engine::Log::SetConsoleEnabled(false);
    Engine::World world;
    if (state.range(0) != 0) {
        world.CreateObject("SpikeFixer").AddComponent<UniSpikeFixer::SpikeFixerManager>();
    }
    world.Step(1.f / 60.f);
    for (auto _ : state) {
        world.Step(1.f / 60.f);
    }
}
BENCHMARK(FramePadding)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A drifting car asks for a haptic every physics step: the request with its record.
void HapticRequest(benchmark::State& state) {
    Engine::Log::SetConsoleEnabled(false);
    Engine::World world;
    auto& manager =
        world.CreateObject("Haptics").AddComponent<UniHapticFeedback::HapticFeedbackManager>();
    manager.simulateHapticWithVibrationOnAndroid = true;
    manager.debug_logEnabled = false;
    for (auto _ : state) {
        UniHapticFeedback::HapticFeedbackManager::TriggerHapticFeedback(
            UniHapticFeedback::EHapticFeedbackType::SelectionChange);
    }
    Haptics::ClearRecorded();
}
BENCHMARK(HapticRequest);

// Menu and focus pausing and resuming over a few other names.
void PauseStack(benchmark::State& state) {
    Engine::Log::SetConsoleEnabled(false);
    Engine::World world;
    UniTime::UniTime::Pause("A", true);
    UniTime::UniTime::Pause("B", true);
    for (auto _ : state) {
        UniTime::UniTime::Pause("Menu", true);
        UniTime::UniTime::Pause("FocusLost", true);
        UniTime::UniTime::Pause("Menu", false);
        UniTime::UniTime::Pause("FocusLost", false);
    }
}
BENCHMARK(PauseStack);

}  // namespace
