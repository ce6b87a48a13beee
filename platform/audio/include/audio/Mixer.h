#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "audio/Wav.h"

namespace Engine::Audio {

// The rate everything is mixed at; clips are resampled to it when loaded and the device is
// opened at it (SDL converts when the hardware differs).
inline constexpr int kMixRate = 48000;
inline constexpr int kMixChannels = 2;

// A clip's samples at the mix rate, never changed once made: both threads may hold it.
struct ClipData {
    int channels = 1;
    std::vector<float> samples;

    std::size_t frames() const {
        return channels > 0 ? samples.size() / static_cast<std::size_t>(channels) : 0;
    }
};
using ClipPtr = std::shared_ptr<const ClipData>;

// Linear interpolation to `rate`; none for empty or malformed input.
ClipPtr Resample(const Pcm& pcm, int rate);

// What the main thread knows of one source at the end of a frame.
struct SourceState {
    std::uint64_t id = 0;
    ClipPtr clip;
    bool playing = false;
    bool loop = false;
    // Changes on every Play: the mixer then starts the clip over at `startFrame`.
    std::uint32_t playSerial = 0;
    double startFrame = 0;
    float left = 1.f;
    float right = 1.f;
    float pitch = 1.f;
};

// A clip played once over a source, with the source's gains and pitch times its own volume.
struct OneShot {
    std::uint64_t sourceId = 0;
    ClipPtr clip;
    float volume = 1.f;
};

struct Snapshot {
    std::vector<SourceState> sources;
    std::vector<OneShot> oneShots;
};

// Sums the voices of the latest snapshot into interleaved float frames. Submit is called by the
// main thread; Render by whichever thread drives the output (the device's, or the main thread
// when the output follows game time), never by both. A source missing from a snapshot stops its
// voices. The sum goes through a soft limiter, so it never leaves -1..1.
class Mixer {
public:
    explicit Mixer(int sampleRate = kMixRate, int channels = kMixChannels);
    Mixer(const Mixer&) = delete;
    Mixer& operator=(const Mixer&) = delete;

    int sampleRate() const { return sampleRate_; }
    int channels() const { return channels_; }

    // Replaces the sources; one-shots not yet taken by Render are kept and these added.
    void Submit(Snapshot snapshot);
    // Fills `out` (frames × channels() samples).
    void Render(std::span<float> out);
    // Voices sounding after the last Render, one-shots included.
    std::size_t voiceCount() const;

private:
    struct Voice {
        std::uint64_t sourceId = 0;
        std::uint32_t serial = 0;
        ClipPtr clip;
        double position = 0;
        bool finished = false;
        // Gains ramp from the last block's to the new ones, so changes do not click.
        float left = 0.f;
        float right = 0.f;
    };
    struct ShotVoice {
        OneShot shot;
        double position = 0;
        float left = 0.f;
        float right = 0.f;
        bool started = false;
    };

    void TakeSnapshot();
    const SourceState* FindSource(std::uint64_t id) const;
    // Adds the clip from `position` on, ramping the gains; false once a non-looping clip ended.
    bool Mix(const ClipData& clip, double& position, bool loop, float pitch, float& left,
             float& right, float targetLeft, float targetRight, std::size_t frames);

    int sampleRate_;
    int channels_;
    std::mutex lock_;
    Snapshot pending_;
    bool hasPending_ = false;
    Snapshot current_;
    std::vector<Voice> voices_;
    std::vector<ShotVoice> oneShots_;
    std::vector<float> left_;
    std::vector<float> right_;
};

// Unchanged up to 0.8, then bends smoothly towards 1.
float SoftLimit(float x);

}  // namespace Engine::Audio
