/*
 * Lets an animation trigger sounds, either through a flag polled in OnFrame, which plays once each
 * time it is raised, or through direct calls that use the configured sound, a name or an asset.
 * All these paths are gated by PlayAllowed, which checks the animator's speed against the filter,
 * and end in the AudioManager.
 */
#include "presentation/audio/AnimationEvent_PlaySound.h"

#include "engine/SceneObject.h"
#include "presentation/audio/AudioManager.h"

namespace UniAudio {

void AnimationEvent_PlaySound::OnCreate() {
    if (!animator.IsLive()) {
        animator = Engine::Ref<Engine::Animator>(sceneObject().GetComponent<Engine::Animator>());
    }
}

void AnimationEvent_PlaySound::OnEnable() {
    playSound = false;
    soundPlayed = false;
}

bool AnimationEvent_PlaySound::PlayAllowed() const {
    if (playFilter == EPlayFilter::None) {
        return true;
    }
    const Engine::Animator* current = animator.get();
    // Without an animator nothing runs in either direction: forwards is assumed.
    const float speed = current != nullptr ? current->currentSpeed() : 1.f;
    // A speed of exactly 0 passes both filters.
    return playFilter == EPlayFilter::DontPlayInReverse ? speed >= 0.f : speed <= 0.f;
}

void AnimationEvent_PlaySound::OnFrame() {
    if (!playSound) {
        soundPlayed = false;
        return;
    }
    // A refusal by the filter leaves soundPlayed false, so the sound can still start on a later
    // frame while the flag stays up.
    if (!soundPlayed && PlayAllowed()) {
        soundPlayed = true;
        if (AudioManager* manager = AudioManager::Instance()) {
            manager->PlaySound(sound, 1.f);
        }
    }
}

void AnimationEvent_PlaySound::PlaySound() {
    AudioManager* manager = AudioManager::Instance();
    if (manager != nullptr && PlayAllowed()) {
        manager->PlaySound(sound, 1.f);
    }
}

void AnimationEvent_PlaySound::PlaySoundByName(std::string_view name) {
    AudioManager* manager = AudioManager::Instance();
    if (manager != nullptr && PlayAllowed()) {
        manager->PlaySoundByName(name, 1.f);
    }
}

void AnimationEvent_PlaySound::PlaySoundByAsset(Engine::Object* asset) {
    // The cast yields null for a null asset or one of another type, and the call then does
    // nothing.
    auto* sound = dynamic_cast<SoundAsset*>(asset);
    AudioManager* manager = AudioManager::Instance();
    if (sound != nullptr && manager != nullptr && PlayAllowed()) {
        manager->PlaySound(sound, 1.f);
    }
}

}  // namespace UniAudio
