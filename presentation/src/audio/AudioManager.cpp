/*
 * Routes sound requests to audio sources. A name, asset or property is resolved to a Sound, the
 * sound yields its next PlaySoundCommand, and the command is played as a one-shot or by taking
 * over a controller's source. One live instance holds the name tables for sounds and controllers
 * and the mute flag, which is kept in the settings between launches. Where no controller is named
 * or found, the first active one in defaultSoundAudioSources is used.
 */
#include "presentation/audio/AudioManager.h"

#include "engine/Log.h"
#include "engine/SceneObject.h"
#include "engine/Settings.h"
#include "engine/World.h"

namespace UniAudio {

void AudioManager::OnCreate() {
    // A second manager destroys its whole scene object and returns before it touches the tables or
    // the mute setting.
    if (AudioManager* first = instance_.get(); first != nullptr && first != this) {
        Engine::Log::Error("A singleton can only be instantiated once!");
        world().Destroy(sceneObject());
        return;
    }
    instance_ = Engine::Ref<AudioManager>(this);
    for (const Engine::Ref<SoundAsset>& asset : soundAssetsCallableByName) {
        if (SoundAsset* live = asset.get()) {
            RegisterSound(*live);
        }
    }
    // Controllers made before the manager could not register themselves.
    for (const Engine::Ref<AudioSourceController>& ref : defaultSoundAudioSources) {
        if (AudioSourceController* controller = ref.get()) {
            Register(*controller);
        }
    }
    mute_ = LastLaunchMute();
    SetLastLaunchMute(mute_);
}

void AudioManager::OnDestroyed() {
    // A rejected second manager also passes through here and must not clear the reference to the
    // one that stayed.
    if (instance_.get() == this) {
        instance_ = {};
    }
}

void AudioManager::SetMute(bool value) {
    mute_ = value;
    SetLastLaunchMute(value);
}

bool AudioManager::LastLaunchMute() {
    return Engine::Settings::GetInt(lastLaunchMuteSaveKey, 0) == 1;
}

void AudioManager::SetLastLaunchMute(bool value) {
    Engine::Settings::SetInt(lastLaunchMuteSaveKey, value ? 1 : 0);
}

AudioSourceController* AudioManager::MainActiveAudioSourceController() const {
    // List order is priority: the first live controller that is active and enabled wins.
    for (const Engine::Ref<AudioSourceController>& ref : defaultSoundAudioSources) {
        if (AudioSourceController* controller = ref.get();
            controller != nullptr && controller->isActiveAndEnabled()) {
            return controller;
        }
    }
    Engine::Log::Warning("No Audio Source Controller Available!");
    return nullptr;
}

void AudioManager::Register(AudioSourceController& controller) {
    const std::string& name = controller.sceneObject().name();
    // try_emplace leaves an existing entry untouched so that its holder can be examined. Another
    // live controller keeps the name; a dead reference, or the same controller registering again,
    // falls through to the assignment below.
    auto [it, added] = audioSourceByNames_.try_emplace(name, &controller);
    if (!added && it->second.IsLive() && it->second.get() != &controller) {
        Engine::Log::Error("AudioManager: two audio source controllers are named '" + name +
                           "'; the first is kept");
        return;
    }
    it->second = Engine::Ref<AudioSourceController>(&controller);
}

void AudioManager::Unregister(AudioSourceController& controller) {
    const auto it = audioSourceByNames_.find(controller.sceneObject().name());
    // A controller that was refused for a duplicate name finds the other's entry here and has to
    // leave it in place.
    if (it != audioSourceByNames_.end() && it->second.get() == &controller) {
        audioSourceByNames_.erase(it);
    }
}

void AudioManager::RegisterSound(SoundAsset& asset) {
    // Follows the same rule as Register: the first live holder keeps the name, a dead one is
    // replaced.
    auto [it, added] = soundByName_.try_emplace(asset.Name(), &asset);
    if (!added && it->second.IsLive() && it->second.get() != &asset) {
        Engine::Log::Error("AudioManager: two sounds are named '" + asset.Name() +
                           "'; the first is kept");
        return;
    }
    it->second = Engine::Ref<SoundAsset>(&asset);
}

Sound* AudioManager::FindSound(std::string_view name) const {
    const auto it = soundByName_.find(name);
    // An asset that has since been destroyed counts as not found.
    SoundAsset* asset = it != soundByName_.end() ? it->second.get() : nullptr;
    return asset != nullptr ? &asset->sound() : nullptr;
}

AudioSourceController* AudioManager::FindController(std::string_view name) const {
    const auto it = audioSourceByNames_.find(name);
    return it != audioSourceByNames_.end() ? it->second.get() : nullptr;
}

void AudioManager::PlaySound(SoundAsset* asset, float volumeFactor) {
    if (asset == nullptr) {
        Engine::Log::Warning("SoundAsset null");
        return;
    }
    PlaySound(asset->sound(), volumeFactor);
}

void AudioManager::PlaySoundByName(std::string_view name, float volumeFactor) {
    Sound* sound = FindSound(name);
    if (sound == nullptr) {
        Engine::Log::Warning("Sound not found : " + std::string(name));
        return;
    }
    PlaySound(*sound, volumeFactor);
}

void AudioManager::PlaySound(const SoundProperty& property, float volumeFactor) {
    if (property.type == EPropertyType::ByName) {
        PlaySoundByName(property.soundName, volumeFactor);
    } else {
        PlaySound(property.soundAsset.get(), volumeFactor);
    }
}

void AudioManager::PlaySound(Sound& sound, float volumeFactor) {
    // Asking for the command advances a sequence even while muted, since mute is only looked at
    // further down.
    PlaySound(sound.NextPlaySoundCommand(), volumeFactor);
}

void AudioManager::PlaySound(const PlaySoundCommand& command, float volumeFactor) {
    // The command's volume already includes its layers: 0.5 on a layer of 0.8 is 0.4, and a
    // volumeFactor of 0.5 makes it 0.2.
    const float volume = command.Volume();
    AudioSourceController* controller = nullptr;
    if (!command.audioSourceName.empty()) {
        controller = FindController(command.audioSourceName);
        // An unknown name does not drop the sound: the controller stays null, and the play methods
        // then choose the main one.
        if (controller == nullptr) {
            Engine::Log::Warning("Audio source controller : " + command.audioSourceName +
                                 " not found.");
        }
    }
    if (command.setAndPlay) {
        SetAndPlaySound(controller, command.audioClip.get(), volume * volumeFactor, command.loop,
                        command.pitch);
    } else {
        PlayOneShot(controller, command.audioClip.get(), volume * volumeFactor);
    }
}

void AudioManager::PlaySoundOn(Sound& sound, Engine::AudioSource* source, float volumeFactor) {
    const PlaySoundCommand& command = sound.NextPlaySoundCommand();
    // Only clip and volume are used here; the command's pitch, loop, setAndPlay and source name
    // have no effect on this path.
    PlayOneShot(source, command.audioClip.get(), command.Volume() * volumeFactor);
}

// Takes over the controller's source with a new clip, loop and scales, where a one-shot leaves
// these alone. Mute does not stop it: the source is started muted, so a loop can be heard once
// mute is lifted.
void AudioManager::SetAndPlaySound(AudioSourceController* controller, Engine::AudioClip* clip,
                                   float volumeScale, bool loop, float pitch) {
    if (controller == nullptr) {
        controller = MainActiveAudioSourceController();
    }
    Engine::AudioSource* source = controller != nullptr ? controller->audioSource() : nullptr;
    if (source == nullptr) {
        return;
    }
    source->SetClip(clip);
    source->SetLoop(loop);
    // The scales must be stored on the controller, because its OnLateFrame recomputes the source's
    // volume and pitch from them; values set on the source alone would be overwritten.
    controller->volumeScale = volumeScale;
    controller->pitchScale = pitch;
    if (source->isActiveAndEnabled()) {
        // The controller's scales reach the source at the end of the frame; the first samples
        // must not be heard at the old ones.
        source->SetVolume(volumeScale * controller->animatedVolumePercent *
                          controller->notAnimatable.baseVolume);
        source->SetPitch(pitch * controller->animatedPitchPercent *
                         controller->notAnimatable.basePitch);
        source->SetMute(mute_);
        source->Play();
    } else {
        // The controller holds the request and starts the source from OnEnable or OnLateFrame once
        // it is active.
        controller->PlayWhenActive();
    }
}

void AudioManager::PlayOneShot(Engine::AudioClip* clip, float volumeFactor) {
    // The cast selects the controller overload; a bare nullptr would fit the AudioSource one
    // equally well.
    PlayOneShot(static_cast<AudioSourceController*>(nullptr), clip, volumeFactor);
}

void AudioManager::PlayOneShot(AudioSourceController* controller, Engine::AudioClip* clip,
                               float volumeFactor) {
    // Tested before the search for a controller, so that a muted game does not log the warning
    // about none being available.
    if (mute_) {
        return;
    }
    if (controller == nullptr) {
        controller = MainActiveAudioSourceController();
    }
    PlayOneShot(controller != nullptr ? controller->audioSource() : nullptr, clip, volumeFactor);
}

void AudioManager::PlayOneShot(Engine::AudioSource* source, Engine::AudioClip* clip,
                               float volumeFactor) {
    if (mute_) {
        return;
    }
    // Also reached when a controller was chosen but has no source, so the main one stands in for
    // that case too.
    if (source == nullptr) {
        AudioSourceController* main = MainActiveAudioSourceController();
        source = main != nullptr ? main->audioSource() : nullptr;
    }
    if (source == nullptr || !source->isActiveAndEnabled() || clip == nullptr) {
        return;
    }
    source->PlayOneShot(clip, volumeFactor);
}

}  // namespace UniAudio
