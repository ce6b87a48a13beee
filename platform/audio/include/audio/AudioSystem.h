#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "audio/AudioSource.h"
#include "audio/Mixer.h"
#include "engine/Vector.h"
#include "engine/World.h"

namespace Engine {

// The audio of one world. At the end of every frame it advances the sources by the frame's game
// time and hands the mixer a snapshot of them, heard from the listener: the main camera. The
// mixer then runs on the device's thread; while a capture is on (Audio::StartCapture) it runs on
// the main thread instead, game frame by game frame, and the device only plays what it made.
// Without a device or a capture nothing is mixed at all (headless runs keep the same state).
class AudioSystem : public WorldSystem {
public:
    explicit AudioSystem(World& world);
    ~AudioSystem() override;
    AudioSystem(const AudioSystem&) = delete;
    AudioSystem& operator=(const AudioSystem&) = delete;

    // Added on first use.
    static AudioSystem& Of(World& world);
    static AudioSystem* Find(const World& world);

    void Render() override;

    // What the output device calls on its own thread for `samples` interleaved frames of
    // `channels`; it keeps the mixer alive as long as it is held.
    using DevicePull = std::function<void(std::span<float> samples, int channels)>;
    DevicePull DeviceFeed() const;
    // Set while a device pulls from DeviceFeed.
    void SetDeviceAttached(bool attached);
    bool deviceAttached() const { return deviceAttached_; }

    // Live sources that played or were enabled.
    std::size_t sourceCount() const;
    // Frames mixed on the main thread so far (captures).
    std::uint64_t framesMixed() const { return framesMixed_; }

    // Left and right gains of a source heard from a listener at `position` whose right is
    // `right` (volume, spatial blend, distance and pan; mute not counted).
    static void Gains(const AudioSource& source, bool hasListener, const Vector3& position,
                      const Vector3& right, float& left, float& rightGain);

private:
    friend class AudioSource;
    struct Output;

    void Register(AudioSource& source);
    void Unregister(AudioSource& source);

    World& world_;
    std::shared_ptr<Output> output_;
    std::vector<Ref<AudioSource>> sources_;
    bool deviceAttached_ = false;
    double carry_ = 0;
    std::uint64_t framesMixed_ = 0;
    std::vector<float> block_;
};

namespace Audio {

// Every frame mixed from now on, by any world, goes to this 16-bit stereo WAV at the mix rate;
// the mixing then follows game time, so a capture is the same on every run. False with an error
// line when the file cannot be written.
bool StartCapture(const std::filesystem::path& path);
// Completes the file; false when none was open or it could not be finished.
bool StopCapture();
bool Capturing();
std::uint64_t CapturedFrames();

}  // namespace Audio

}  // namespace Engine
