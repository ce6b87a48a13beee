#pragma once

#include "audio/AudioSource.h"
#include "engine/Component.h"
#include "engine/Object.h"

namespace UniAudio {

// Drives the engine audio source of its object: every late frame the source takes the audio
// manager's mute, a volume of volumeScale × animatedVolumePercent × baseVolume and a pitch of
// pitchScale × animatedPitchPercent × basePitch. The animated values belong to animations, the
// scales to the audio manager. Registered with the manager under its object's name.
class AudioSourceController : public Engine::Component {
public:
    struct NotAnimatable {
        float baseVolume = 1.f;
        float basePitch = 1.f;
    };

    NotAnimatable notAnimatable;
    float animatedVolumePercent = 1.f;
    float animatedPitchPercent = 1.f;
    float volumeScale = 1.f;
    float pitchScale = 1.f;

    Engine::AudioSource* audioSource() const { return audioSource_.get(); }
    // Plays as soon as the source is active and enabled.
    void PlayWhenActive() { playWhenActive_ = true; }

    void OnCreate() override;
    void OnEnable() override;
    void OnLateFrame() override;
    void OnDestroyed() override;

private:
    Engine::Ref<Engine::AudioSource> audioSource_;
    bool playWhenActive_ = false;
    bool registered_ = false;
};

}  // namespace UniAudio
