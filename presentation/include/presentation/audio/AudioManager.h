#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "audio/AudioClip.h"
#include "audio/AudioSource.h"
#include "engine/Component.h"
#include "engine/Object.h"
#include "presentation/audio/AudioSourceController.h"
#include "presentation/audio/SoundAsset.h"

namespace UniAudio {

// Plays sounds by asset or by name, on a named source or the first active default one, as
// one-shots or by setting a source's clip, and holds the mute flag, which is kept in the
// settings store ("Mute": 1 muted, 0 not) from one run to the next.
class AudioManager : public Engine::Component {
public:
    static constexpr std::string_view lastLaunchMuteSaveKey = "Mute";

    AudioManager() = default;
    AudioManager(std::vector<Engine::Ref<AudioSourceController>> defaults,
                 std::vector<Engine::Ref<SoundAsset>> sounds)
        : defaultSoundAudioSources(std::move(defaults)),
          soundAssetsCallableByName(std::move(sounds)) {}

    std::vector<Engine::Ref<AudioSourceController>> defaultSoundAudioSources;
    // Registered by their names when the manager starts.
    std::vector<Engine::Ref<SoundAsset>> soundAssetsCallableByName;

    static AudioManager* Instance() { return instance_.get(); }

    bool Mute() const { return mute_; }
    // Stored at once.
    void SetMute(bool value);
    static bool LastLaunchMute();
    static void SetLastLaunchMute(bool value);

    // The first default controller that is active and enabled; none with a warning.
    AudioSourceController* MainActiveAudioSourceController() const;
    // A name already registered is a configuration error (an error line; the first stays).
    void Register(AudioSourceController& controller);
    void Unregister(AudioSourceController& controller);
    // A sound registered after start-up (the start-up ones come from soundAssetsCallableByName).
    void RegisterSound(SoundAsset& asset);
    Sound* FindSound(std::string_view name) const;
    AudioSourceController* FindController(std::string_view name) const;

    void PlaySound(SoundAsset* asset, float volumeFactor = 1.f);
    void PlaySoundByName(std::string_view name, float volumeFactor = 1.f);
    void PlaySound(const SoundProperty& property, float volumeFactor = 1.f);
    void PlaySound(Sound& sound, float volumeFactor = 1.f);
    void PlaySound(const PlaySoundCommand& command, float volumeFactor = 1.f);
    // The sound's next command as a one-shot on `source` (a car's own source), whatever source
    // the command names.
    void PlaySoundOn(Sound& sound, Engine::AudioSource* source, float volumeFactor = 1.f);
    void SetAndPlaySound(AudioSourceController* controller, Engine::AudioClip* clip,
                         float volumeScale, bool loop, float pitch);

    // One-shots: nothing while muted.
    void PlayOneShot(Engine::AudioClip* clip, float volumeFactor = 1.f);
    void PlayOneShot(AudioSourceController* controller, Engine::AudioClip* clip,
                     float volumeFactor = 1.f);
    void PlayOneShot(Engine::AudioSource* source, Engine::AudioClip* clip,
                     float volumeFactor = 1.f);

    void OnCreate() override;
    void OnDestroyed() override;

private:
    static inline Engine::Ref<AudioManager> instance_;
    std::map<std::string, Engine::Ref<SoundAsset>, std::less<>> soundByName_;
    std::map<std::string, Engine::Ref<AudioSourceController>, std::less<>> audioSourceByNames_;
    bool mute_ = false;
};

}  // namespace UniAudio
