#pragma once

#include <string>

#include "engine/Object.h"
#include "presentation/audio/Sound.h"

namespace UniAudio {

// A sound as content; the asset's name is the sound's name for lookups by name.
class SoundAsset : public Engine::Object {
public:
    explicit SoundAsset(std::string name) : name_(std::move(name)) {}
    const std::string& Name() const override { return name_; }
    virtual Sound& sound() = 0;

private:
    std::string name_;
};

class SoundSequenceAsset : public SoundAsset {
public:
    using SoundAsset::SoundAsset;
    Sound& sound() override { return soundSequence; }

    SoundSequence soundSequence;
};

enum class EPropertyType : int { Asset = 0, ByName = 1 };

// Which sound a button or an animation plays: an asset, or a name the audio manager knows.
struct SoundProperty {
    EPropertyType type = EPropertyType::Asset;
    Engine::Ref<SoundAsset> soundAsset;
    std::string soundName;

    static SoundProperty ByName(std::string name) {
        return {EPropertyType::ByName, {}, std::move(name)};
    }
    static SoundProperty Asset(SoundAsset* asset) { return {EPropertyType::Asset, asset, {}}; }

    bool Valid() const { return type == EPropertyType::ByName || soundAsset.IsLive(); }
    std::string ToString() const;
};

}  // namespace UniAudio
