#pragma once

#include <filesystem>
#include <string>

#include "audio/Mixer.h"
#include "audio/Wav.h"
#include "engine/Object.h"
#include "engine/World.h"

namespace Engine {

// Decoded sound, resampled to the mix rate when made. An asset of the world.
class AudioClip : public Object {
public:
    AudioClip(std::string name, Audio::ClipPtr data, int sourceRate);

    // Null (with an error line for the file) when the sound cannot be used.
    static AudioClip* Create(World& world, std::string name, const Audio::Pcm& pcm);
    static AudioClip* Load(World& world, const std::filesystem::path& path);

    const std::string& Name() const override { return name_; }
    const Audio::ClipPtr& data() const { return data_; }
    // Seconds at pitch 1.
    float length() const;
    std::size_t samples() const { return data_ ? data_->frames() : 0; }
    int channels() const { return data_ ? data_->channels : 0; }
    // The rate of the decoded file.
    int frequency() const { return sourceRate_; }

private:
    std::string name_;
    Audio::ClipPtr data_;
    int sourceRate_ = 0;
};

}  // namespace Engine
