/*
 * Adds a menu button that flips the audio mute and shows the current state in its label. The flag
 * comes from the live audio manager, or from the stored last-launch value when there is none, and
 * a click writes back to the same place.
 */
#include "SoundButton.h"

#include "MatchUi.h"
#include "presentation/audio/AudioManager.h"
#include "presentation/audio/PlaySoundOnClick.h"

namespace Content::SoundButton {

namespace {

bool Muted() {
    const UniAudio::AudioManager* manager = UniAudio::AudioManager::Instance();
    return manager != nullptr ? manager->Mute() : UniAudio::AudioManager::LastLaunchMute();
}

// Reads the flag anew at each call, so a click must store the new value before asking for the
// label.
const char* LabelId() {
    return Muted() ? "Options_SoundOff" : "Options_SoundOn";
}

}  // namespace

void Add(Engine::World& world, Engine::Transform& panel, Engine::Vector2 anchorMin,
         Engine::Vector2 anchorMax) {
    Engine::UI::Button& button =
        MatchUi::AddButton(world, panel, "Menu_Sound", anchorMin, anchorMax, {});
    Engine::UI::Text* text = MatchUi::ButtonLabel(button);
    if (text == nullptr) {
        return;
    }
    MatchUi::Relabel(*text, LabelId());
    const Engine::Ref<Engine::UI::Text> labelRef(text);
    button.onClick().Add([labelRef] {
        const bool mute = !Muted();
        if (UniAudio::AudioManager* manager = UniAudio::AudioManager::Instance()) {
            manager->SetMute(mute);
        } else {
            UniAudio::AudioManager::SetLastLaunchMute(mute);
        }
        // The mute has already flipped by here, even if the label is gone.
        if (Engine::UI::Text* live = labelRef.get()) {
            MatchUi::Relabel(*live, LabelId());
        }
    });
}

}  // namespace Content::SoundButton
