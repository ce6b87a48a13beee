#include "GameSounds.h"

#include "audio/AudioSource.h"
#include "presentation/audio/AudioManager.h"
#include "presentation/audio/AudioSourceController.h"
#include "presentation/audio/SoundLibrary.h"

namespace Content::GameSounds {

void CreateAudioManager(Engine::World& world) {
    Engine::SceneObject& object = world.CreateObject("AudioManager");
    const UniAudio::SoundLibrary library =
        UniAudio::LoadSoundLibrary(world, UniAudio::DefaultSoundLibraryPath());
    Engine::SceneObject& flat = world.CreateObject("UI", &object.transform());
    flat.AddComponent<Engine::AudioSource>();
    auto& controller = flat.AddComponent<UniAudio::AudioSourceController>();
    object.AddComponent<UniAudio::AudioManager>(
        std::vector<Engine::Ref<UniAudio::AudioSourceController>>{&controller}, library.sounds);
}

}  // namespace Content::GameSounds
