/*
 * Carries sound from the sources of a world to the mixer, the output device and an optional
 * capture file. Render takes a snapshot of the sources, advances them and submits it. The samples
 * are then made by the device thread in Pull or, while capturing, by Render itself, which writes
 * them to the file and queues them for the device. Output is the state both threads touch, shared
 * by pointer so that a device callback can outlive the system. The capture file is shared by all
 * worlds.
 */
#include "audio/AudioSystem.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <deque>
#include <fstream>
#include <mutex>

#include "engine/Log.h"
#include "engine/SceneObject.h"
#include "engine/Transform.h"
#include "render/Camera.h"

namespace Engine {

namespace {

// A quarter of a second: more than that waiting for the device means the game runs ahead of it,
// and the oldest frames go.
constexpr std::size_t kMaxQueuedFrames = Audio::kMixRate / 4;

struct CaptureFile {
    std::ofstream out;
    std::filesystem::path path;
    std::uint64_t frames = 0;
};
CaptureFile& Capture() {
    static CaptureFile capture;
    return capture;
}

// Lowest byte first whatever the machine's own order, as WAV needs: 0x0102 in 2 bytes is written
// as 02 01.
void WriteLe(std::ofstream& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out.put(static_cast<char>((value >> (8 * i)) & 0xFFu));
    }
}

// Writes 44 bytes whatever the frame count, so StopCapture can write it again over the first one.
// The 36 counts what lies between the RIFF size field and the samples: 4 bytes for WAVE, 24 for
// the format chunk and 8 for the head of the data chunk.
void WriteHeader(std::ofstream& out, std::uint64_t frames) {
    const auto dataBytes = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(frames * Audio::kMixChannels * 2, 0xFFFFFFF0u));
    out.write("RIFF", 4);
    WriteLe(out, 36 + dataBytes, 4);
    out.write("WAVEfmt ", 8);
    WriteLe(out, 16, 4);
    WriteLe(out, 1, 2);
    WriteLe(out, Audio::kMixChannels, 2);
    WriteLe(out, Audio::kMixRate, 4);
    WriteLe(out, Audio::kMixRate * Audio::kMixChannels * 2, 4);
    WriteLe(out, Audio::kMixChannels * 2, 2);
    WriteLe(out, 16, 2);
    out.write("data", 4);
    WriteLe(out, dataBytes, 4);
}

void CaptureFrames(std::span<const float> samples) {
    CaptureFile& capture = Capture();
    if (!capture.out.is_open()) {
        return;
    }
    // 1 becomes 32767 and -1 becomes -32767; clamping first keeps the result inside 16 bits.
    for (float s : samples) {
        const auto value =
            static_cast<std::int16_t>(std::lround(std::clamp(s, -1.f, 1.f) * 32767.f));
        WriteLe(capture.out, static_cast<std::uint16_t>(value), 2);
    }
    capture.frames += samples.size() / Audio::kMixChannels;
}

}  // namespace

struct AudioSystem::Output {
    Audio::Mixer mixer;
    // Held while mixing: the thread that mixes changes when a capture starts or stops.
    std::mutex renderLock;
    // Written by Render on the main thread and read by Pull on the device's. True makes Pull take
    // from the queue, false makes it mix on demand.
    std::atomic<bool> gameClocked{false};
    std::mutex queueLock;
    std::deque<float> queue;
    std::vector<float> scratch;

    // The device's thread.
    void Pull(std::span<float> out, int channels) {
        channels = std::max(channels, 1);
        const std::size_t frames = out.size() / static_cast<std::size_t>(channels);
        scratch.resize(frames * Audio::kMixChannels);
        if (gameClocked.load()) {
            std::lock_guard guard(queueLock);
            const std::size_t take = std::min(scratch.size(), queue.size());
            std::copy_n(queue.begin(), take, scratch.begin());
            queue.erase(queue.begin(), queue.begin() + static_cast<std::ptrdiff_t>(take));
            // A short queue is made up with silence: 300 frames queued for a request of 512 leave
            // 212 silent.
            std::fill(scratch.begin() + static_cast<std::ptrdiff_t>(take), scratch.end(), 0.f);
        } else {
            std::lock_guard guard(renderLock);
            mixer.Render(scratch);
        }
        for (std::size_t f = 0; f < frames; ++f) {
            float* frame = out.data() + f * static_cast<std::size_t>(channels);
            const float l = scratch[f * 2];
            const float r = scratch[f * 2 + 1];
            if (channels == 1) {
                // Averaged and not added, so mono stays within the range of the two channels.
                frame[0] = 0.5f * (l + r);
                continue;
            }
            frame[0] = l;
            frame[1] = r;
            for (int c = 2; c < channels; ++c) {
                frame[c] = 0.f;
            }
        }
    }

    // The main thread, while the mixing follows game time.
    void Queue(std::span<const float> samples) {
        std::lock_guard guard(queueLock);
        queue.insert(queue.end(), samples.begin(), samples.end());
        const std::size_t max = kMaxQueuedFrames * Audio::kMixChannels;
        // The cap is 12000 frames, or 24000 samples. Blocks hold whole stereo frames, so dropping
        // the excess from the front does not swap left and right.
        if (queue.size() > max) {
            queue.erase(queue.begin(),
                        queue.begin() + static_cast<std::ptrdiff_t>(queue.size() - max));
        }
    }
};

AudioSystem::AudioSystem(World& world) : world_(world), output_(std::make_shared<Output>()) {}

AudioSystem::~AudioSystem() = default;

AudioSystem& AudioSystem::Of(World& world) {
    if (AudioSystem* system = world.GetSystem<AudioSystem>()) {
        return *system;
    }
    return world.AddSystem<AudioSystem>(world);
}

AudioSystem* AudioSystem::Find(const World& world) {
    return world.GetSystem<AudioSystem>();
}

AudioSystem::DevicePull AudioSystem::DeviceFeed() const {
    // The callback holds this pointer and not `this`, so it stays usable after the system is
    // destroyed.
    std::shared_ptr<Output> output = output_;
    return [output](std::span<float> samples, int channels) { output->Pull(samples, channels); };
}

void AudioSystem::SetDeviceAttached(bool attached) {
    deviceAttached_ = attached;
}

std::size_t AudioSystem::sourceCount() const {
    return static_cast<std::size_t>(
        std::count_if(sources_.begin(), sources_.end(), [](const auto& s) { return s.IsLive(); }));
}

void AudioSystem::Register(AudioSource& source) {
    const Ref<AudioSource> ref(&source);
    // OnEnable, Play and PlayOneShot all register, so a source can come here many times. Listed
    // twice, it would be advanced twice a frame.
    if (std::find(sources_.begin(), sources_.end(), ref) == sources_.end()) {
        sources_.push_back(ref);
    }
}

void AudioSystem::Unregister(AudioSource& source) {
    const Ref<AudioSource> ref(&source);
    std::erase(sources_, ref);
}

void AudioSystem::Gains(const AudioSource& source, bool hasListener, const Vector3& position,
                        const Vector3& right, float& left, float& rightGain) {
    const float blend = hasListener ? source.spatialBlend() : 0.f;
    float attenuation = 1.f;
    float pan = 0.f;
    if (blend > 0.f) {
        const Vector3 offset = source.transform().position() - position;
        const float distance = offset.Magnitude();
        const float clamped = std::clamp(distance, source.minDistance(), source.maxDistance());
        // With a minimum distance of 1, a source 4 away gets 0.25; at blend 0.5 the volume is then
        // scaled by 0.5 + 0.5 * 0.25 = 0.625.
        attenuation = source.minDistance() / clamped;
        // At the listener's own position there is no direction, so the sound stays centred.
        // Straight to the right at blend 0.5, pan is 0.5: the left gain is halved and the right
        // one is not reduced.
        if (distance > 1e-4f) {
            pan = std::clamp(Vector3::Dot(offset / distance, right), -1.f, 1.f) * blend;
        }
    }
    const float volume = source.volume() * (1.f - blend + blend * attenuation);
    // A balance rather than a constant-power law: a centred 2D sound keeps its full volume.
    left = volume * std::min(1.f, 1.f - pan);
    rightGain = volume * std::min(1.f, 1.f + pan);
}

void AudioSystem::Render() {
    const double seconds = std::max(0.f, world_.clock().frameDeltaTime);
    // Dead references must go first, because the loop below dereferences each entry.
    std::erase_if(sources_, [](const Ref<AudioSource>& ref) { return !ref.IsLive(); });

    Vector3 listener;
    Vector3 right = Vector3::right();
    const Camera* camera = Camera::Main(world_);
    if (camera != nullptr) {
        listener = camera->transform().position();
        right = camera->transform().right();
    }
    const bool capturing = Audio::Capturing();
    const bool mixing = capturing || deviceAttached_;
    Audio::Snapshot snapshot;
    for (const Ref<AudioSource>& ref : sources_) {
        AudioSource& source = *ref;
        if (mixing) {
            Audio::SourceState state;
            state.id = source.GetInstanceId();
            const AudioClip* clip = source.clip();
            state.clip = clip != nullptr ? clip->data() : nullptr;
            state.playing = source.playing_ && state.clip != nullptr;
            state.loop = source.loop_;
            state.playSerial = source.serial_;
            state.startFrame = source.time_ * Audio::kMixRate;
            state.pitch = source.pitch_;
            Gains(source, camera != nullptr, listener, right, state.left, state.right);
            if (source.mute_) {
                state.left = 0.f;
                state.right = 0.f;
            }
            snapshot.sources.push_back(std::move(state));
            for (AudioSource::PendingShot& shot : source.pendingShots_) {
                // The state was moved from above, but its id is a plain integer and keeps its
                // value.
                snapshot.oneShots.push_back({state.id, std::move(shot.clip), shot.volume});
            }
        }
        // Cleared even when nothing is mixed; otherwise shots would pile up and sound late once a
        // device is attached.
        source.pendingShots_.clear();
        // Comes after the snapshot, so a clip played this frame is handed over at its start.
        source.Advance(seconds);
    }
    if (!mixing) {
        return;
    }
    Output& output = *output_;
    output.mixer.Submit(std::move(snapshot));
    output.gameClocked = capturing;
    if (!capturing) {
        carry_ = 0;
        return;
    }
    // Only whole frames can be mixed, so the fraction is carried over. At 144 game frames a second
    // each one owes about 333.33, which comes out as 333, 333 and 334.
    carry_ += seconds * Audio::kMixRate;
    const auto frames = static_cast<std::size_t>(carry_);
    carry_ -= static_cast<double>(frames);
    if (frames == 0) {
        return;
    }
    block_.resize(frames * Audio::kMixChannels);
    {
        std::lock_guard guard(output.renderLock);
        output.mixer.Render(block_);
    }
    framesMixed_ += frames;
    CaptureFrames(block_);
    if (deviceAttached_) {
        output.Queue(block_);
    }
}

namespace Audio {

bool StartCapture(const std::filesystem::path& path) {
    StopCapture();
    CaptureFile& capture = Capture();
    capture.out.open(path, std::ios::binary | std::ios::trunc);
    if (!capture.out) {
        Log::Error("Audio: cannot write the capture " + path.string());
        capture.out = {};
        return false;
    }
    capture.path = path;
    capture.frames = 0;
    // Holds the place with a size of 0; StopCapture writes the real one once it is known.
    WriteHeader(capture.out, 0);
    return true;
}

bool StopCapture() {
    CaptureFile& capture = Capture();
    if (!capture.out.is_open()) {
        return false;
    }
    capture.out.seekp(0);
    WriteHeader(capture.out, capture.frames);
    capture.out.close();
    // Stream errors stay set, so this also reports a write that failed during the capture.
    const bool ok = !capture.out.fail();
    if (!ok) {
        Log::Error("Audio: the capture " + capture.path.string() + " could not be completed");
    }
    capture.out = {};
    return ok;
}

bool Capturing() {
    return Capture().out.is_open();
}

// Still readable after StopCapture, until the next capture starts again at 0.
std::uint64_t CapturedFrames() {
    return Capture().frames;
}

}  // namespace Audio

}  // namespace Engine
