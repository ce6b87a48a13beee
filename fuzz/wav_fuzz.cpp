// Feeds arbitrary bytes to the WAV reader and resamples what it accepts: neither may crash, hang
// or read out of bounds, and every accepted sound is within -1..1 at a rate we play.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "audio/Mixer.h"
#include "audio/Wav.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string error;
    const auto pcm = Engine::Audio::DecodeWav(std::span<const std::uint8_t>(data, size), error);
    if (!pcm) {
        if (error.empty()) {
            __builtin_trap();  // a refusal always says why
        }
        return 0;
    }
    if ((pcm->channels != 1 && pcm->channels != 2) || pcm->sampleRate < 4000 ||
        pcm->samples.size() % static_cast<std::size_t>(pcm->channels) != 0) {
        __builtin_trap();
    }
    for (float s : pcm->samples) {
        if (!(std::fabs(s) <= 1.f)) {
            __builtin_trap();
        }
    }
    // Short files only: resampling a long one proves nothing more and slows the search.
    if (pcm->frames() < 100000) {
        static_cast<void>(Engine::Audio::Resample(*pcm, Engine::Audio::kMixRate));
    }
    return 0;
}
