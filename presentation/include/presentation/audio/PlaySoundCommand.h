#pragma once

#include <string>

#include "audio/AudioClip.h"
#include "engine/Object.h"
#include "presentation/audio/SoundLayer.h"

namespace UniAudio {

class SoundAsset;

// One way of playing a clip: how loud, on which source, looping or not, at which pitch, under
// which layer, and the sound asset to ask instead when there is no clip.
struct PlaySoundCommand {
    Engine::Ref<Engine::AudioClip> audioClip;
    float volume = 1.f;
    bool setAndPlay = false;
    std::string audioSourceName;
    bool loop = false;
    float pitch = 1.f;
    Engine::Ref<SoundLayer> soundlayer;
    Engine::Ref<SoundAsset> fallbackSoundAsset;

    // Back to the defaults, without clip and fallback; the layer stays.
    void Clear();
    // The volume times the layer's.
    float Volume() const;
};

}  // namespace UniAudio
