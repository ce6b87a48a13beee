/*
 * Turns decoded sound into a clip asset at the mix rate; Load reads a file and passes the result
 * on to Create.
 */
#include "audio/AudioClip.h"

#include "engine/Log.h"

namespace Engine {

AudioClip::AudioClip(std::string name, Audio::ClipPtr data, int sourceRate)
    : name_(std::move(name)), data_(std::move(data)), sourceRate_(sourceRate) {}

AudioClip* AudioClip::Create(World& world, std::string name, const Audio::Pcm& pcm) {
    Audio::ClipPtr data = Audio::Resample(pcm, Audio::kMixRate);
    if (!data) {
        Log::Error("Audio: the sound " + name + " has no samples");
        return nullptr;
    }
    return &world.CreateAsset<AudioClip>(std::move(name), std::move(data), pcm.sampleRate);
}

AudioClip* AudioClip::Load(World& world, const std::filesystem::path& path) {
    std::optional<Audio::Pcm> pcm = Audio::LoadWav(path);
    if (!pcm) {
        return nullptr;
    }
    return Create(world, path.stem().string(), *pcm);
}

// The samples are already resampled, so the mix rate divides and not the file's own: 96000 frames
// last 2 s.
float AudioClip::length() const {
    return static_cast<float>(samples()) / static_cast<float>(Audio::kMixRate);
}

}  // namespace Engine
