/*
 * Plays the configured sound when a button on the same scene object is clicked. OnCreate
 * subscribes to whichever of the two button kinds are present, and OnDestroyed removes those
 * subscriptions again.
 */
#include "presentation/audio/PlaySoundOnClick.h"

#include "engine/Log.h"
#include "engine/SceneObject.h"
#include "presentation/audio/AudioManager.h"

namespace UniAudio {

void PlaySoundOnClick::OnCreate() {
    // The handler captures a Ref instead of a plain pointer, so a click that arrives after this
    // component is gone finds null and does nothing.
    const Engine::Ref<PlaySoundOnClick> self(this);
    const auto play = [self] {
        if (PlaySoundOnClick* me = self.get()) {
            me->Play();
        }
    };
    if (Engine::UI::Button* button = sceneObject().GetComponent<Engine::UI::Button>()) {
        button_ = Engine::Ref<Engine::UI::Button>(button);
        token_ = button->onClick().Add(play);
    }
    if (UniButton::Button* button = sceneObject().GetComponent<UniButton::Button>()) {
        uniButton_ = Engine::Ref<UniButton::Button>(button);
        uniToken_ = button->onClick.Add(play);
    }
}

void PlaySoundOnClick::OnDestroyed() {
    // Either button may have been destroyed first; the token is only handed back to one that is
    // still live.
    if (Engine::UI::Button* button = button_.get()) {
        button->onClick().Remove(token_);
    }
    if (UniButton::Button* button = uniButton_.get()) {
        button->onClick.Remove(uniToken_);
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
