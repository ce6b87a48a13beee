// The mixer's cost per device block (1024 frames at 48 kHz, 21 ms of sound) with as many voices as
// a 16-car battle royale plays: a hum and an effect per car, a few one-shots.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "audio/Mixer.h"

namespace {

Engine::Audio::ClipPtr Tone(std::size_t frames) {
    auto clip = std::make_shared<Engine::Audio::ClipData>();
    clip->channels = 1;
    clip->samples.resize(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        clip->samples[i] = 0.3f * std::sin(static_cast<float>(i) * 0.05f);
    }
    return clip;
}

void BM_MixBlock(benchmark::State& state) {
    const auto voices = static_cast<std::uint64_t>(state.range(0));
    const Engine::Audio::ClipPtr clip = Tone(48000);
    Engine::Audio::Mixer mixer;
    std::vector<float> block(1024 * 2);
    float pitch = 1.f;
    for (auto _ : state) {
        // A new snapshot every block, as the game sends one a frame; pitches move with speed.
        Engine::Audio::Snapshot snapshot;
        for (std::uint64_t id = 1; id <= voices; ++id) {
            Engine::Audio::SourceState source;
            source.id = id;
            source.clip = clip;
            source.playing = true;
            source.loop = true;
            source.playSerial = 1;
            source.pitch = pitch + 0.01f * static_cast<float>(id);
            source.left = 0.3f;
            source.right = 0.2f;
            snapshot.sources.push_back(std::move(source));
        }
        pitch = pitch > 1.5f ? 0.8f : pitch + 0.001f;
        mixer.Submit(std::move(snapshot));
        mixer.Render(block);
        benchmark::DoNotOptimize(block.data());
    }
    state.SetItemsProcessed(state.iterations() * 1024);
}
BENCHMARK(BM_MixBlock)->Arg(4)->Arg(32)->Arg(64);

}  // namespace
