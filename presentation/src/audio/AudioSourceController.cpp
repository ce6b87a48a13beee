/*
 * Drives one audio source from its controller's values. OnLateFrame recomputes mute, volume and
 * pitch, so anything set on the source directly lasts only until then. The controller registers
 * with the AudioManager on creation if there is one, and keeps a play request made while the
 * source was inactive.
 */
#include "presentation/audio/AudioSourceController.h"

#include "engine/SceneObject.h"
#include "presentation/audio/AudioManager.h"

namespace UniAudio {

void AudioSourceController::OnCreate() {
    audioSource_ = sceneObject().GetComponent<Engine::AudioSource>();
    if (AudioManager* manager = AudioManager::Instance()) {
        manager->Register(*this);
        registered_ = true;
    }
}

void AudioSourceController::OnEnable() {
    Engine::AudioSource* source = audioSource_.get();
    // The source can still be disabled when the controller is enabled; the request then waits for
    // OnLateFrame.
    if (playWhenActive_ && source != nullptr && source->isActiveAndEnabled()) {
        playWhenActive_ = false;
        source->Play();
    }
}

void AudioSourceController::OnLateFrame() {
    Engine::AudioSource* source = audioSource_.get();
    if (source == nullptr) {
        return;
    }
    const AudioManager* manager = AudioManager::Instance();
    source->SetMute(manager != nullptr && manager->Mute());
    // The three factors multiply: 0.5, 0.8 and 0.5 give 0.2.
    source->SetVolume(volumeScale * animatedVolumePercent * notAnimatable.baseVolume);
    source->SetPitch(pitchScale * animatedPitchPercent * notAnimatable.basePitch);
    if (playWhenActive_ && source->isActiveAndEnabled()) {
        playWhenActive_ = false;
        source->Play();
    }
}

void AudioSourceController::OnDestroyed() {
    if (!registered_) {
        return;
    }
    if (AudioManager* manager = AudioManager::Instance()) {
        manager->Unregister(*this);
    }
}

}  // namespace UniAudio
