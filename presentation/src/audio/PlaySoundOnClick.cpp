#include "presentation/audio/PlaySoundOnClick.h"

#include "engine/Log.h"
#include "engine/SceneObject.h"
#include "presentation/audio/AudioManager.h"

namespace UniAudio {

void PlaySoundOnClick::OnCreate() {
    Engine::UI::Button* button = sceneObject().GetComponent<Engine::UI::Button>();
    if (button == nullptr) {
        return;
    }
    button_ = Engine::Ref<Engine::UI::Button>(button);
    const Engine::Ref<PlaySoundOnClick> self(this);
    token_ = button->onClick().Add([self] {
        if (PlaySoundOnClick* me = self.get()) {
            me->Play();
        }
    });
}

void PlaySoundOnClick::OnDestroyed() {
    if (Engine::UI::Button* button = button_.get()) {
        button->onClick().Remove(token_);
    }
}

void PlaySoundOnClick::Play() {
    if (!sound.Valid()) {
        Engine::Log::Warning("Sound not valid : " + sound.ToString() + " Played by " +
                             Engine::ToString(this));
        return;
    }
    if (AudioManager* manager = AudioManager::Instance()) {
        manager->PlaySound(sound, 1.f);
    }
}

}  // namespace UniAudio
