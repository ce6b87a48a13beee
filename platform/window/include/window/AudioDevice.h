#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>

namespace Window {

struct AudioFormat {
    int sampleRate = 48000;
    int channels = 2;
    int bufferFrames = 1024;
};

// The sound output: interleaved 32-bit float frames pulled from a mixer on SDL's audio thread.
// Machines without a sound card get SDL's dummy driver, which consumes the frames in real time
// without playing them, so the rest of the game runs the same.
class AudioDevice {
public:
    using Format = AudioFormat;
    // Fills the whole span (frames x channels samples); called on the audio thread.
    using Mixer = std::function<void(std::span<float> samples, int channels)>;

    // Null with an error line only when not even the dummy driver opens.
    static std::unique_ptr<AudioDevice> Open(const Format& format = {});
    ~AudioDevice();
    AudioDevice(const AudioDevice&) = delete;
    AudioDevice& operator=(const AudioDevice&) = delete;

    const std::string& driver() const { return driver_; }
    bool isDummy() const { return driver_ == "dummy"; }
    // What the device granted.
    int sampleRate() const { return sampleRate_; }
    int channels() const { return channels_; }

    // Silence without a mixer.
    void SetMixer(Mixer mixer);
    void SetPaused(bool paused);
    bool paused() const { return paused_; }
    // Frames handed to the device so far.
    std::uint64_t framesMixed() const { return frames_.load(); }

private:
    AudioDevice() = default;
    static void Callback(void* self, std::uint8_t* stream, int bytes);
    bool OpenDevice(const Format& format);

    std::uint32_t device_ = 0;
    std::string driver_;
    int sampleRate_ = 0;
    int channels_ = 0;
    bool paused_ = false;
    std::mutex mixerLock_;
    Mixer mixer_;
    std::atomic<std::uint64_t> frames_{0};
};

}  // namespace Window
