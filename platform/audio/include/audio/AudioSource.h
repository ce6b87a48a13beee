#pragma once

#include <cstdint>
#include <vector>

#include "audio/AudioClip.h"
#include "engine/Component.h"
#include "engine/Object.h"

namespace Engine {

class AudioSystem;

// Plays clips from its object. The playing state is kept on the main thread in game time (the
// same with or without a device); the mixer follows it from the snapshot the audio system hands
// over at the end of every frame. Disabling or destroying the source stops its sound.
class AudioSource : public Component {
public:
    AudioClip* clip() const { return clip_.get(); }
    // A new clip stops the current one.
    void SetClip(AudioClip* clip);
    float volume() const { return volume_; }
    void SetVolume(float value);
    // Playback rate: 2 plays an octave up in half the time.
    float pitch() const { return pitch_; }
    void SetPitch(float value);
    bool loop() const { return loop_; }
    void SetLoop(bool value) { loop_ = value; }
    bool mute() const { return mute_; }
    void SetMute(bool value) { mute_ = value; }
    bool playOnEnable() const { return playOnEnable_; }
    void SetPlayOnEnable(bool value) { playOnEnable_ = value; }
    // 0 plays flat (2D), 1 fully from the object's position relative to the listener.
    float spatialBlend() const { return spatialBlend_; }
    void SetSpatialBlend(float value);
    // Full volume up to minDistance, then falling as minDistance / distance, no further past
    // maxDistance.
    float minDistance() const { return minDistance_; }
    float maxDistance() const { return maxDistance_; }
    void SetDistances(float minDistance, float maxDistance);

    // Refused (nothing plays) while the source is not active and enabled or has no clip.
    void Play();
    void Stop();
    bool isPlaying() const { return playing_ || !shotsEnd_.empty(); }
    // Seconds into the clip.
    float time() const { return static_cast<float>(time_); }
    // Over whatever plays, at the source's gains and pitch times `volumeScale`.
    void PlayOneShot(AudioClip* clip, float volumeScale = 1.f);

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroyed() override;

private:
    friend class AudioSystem;
    struct PendingShot {
        Audio::ClipPtr clip;
        float volume = 1.f;
    };

    // The audio system's step at the end of a frame: `seconds` of game time passed.
    void Advance(double seconds);

    Ref<AudioClip> clip_;
    float volume_ = 1.f;
    float pitch_ = 1.f;
    bool loop_ = false;
    bool mute_ = false;
    bool playOnEnable_ = false;
    float spatialBlend_ = 0.f;
    float minDistance_ = 1.f;
    float maxDistance_ = 500.f;
    bool playing_ = false;
    double time_ = 0;
    std::uint32_t serial_ = 0;
    std::vector<PendingShot> pendingShots_;
    // Seconds left of each one-shot (for isPlaying).
    std::vector<double> shotsEnd_;
};

}  // namespace Engine
