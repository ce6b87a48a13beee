#include "SoundButton.h"

#include "MatchUi.h"
#include "presentation/LanguageDependent.h"
#include "presentation/audio/AudioManager.h"
#include "presentation/audio/PlaySoundOnClick.h"

namespace Content::SoundButton {

namespace {

bool Muted() {
    const UniAudio::AudioManager* manager = UniAudio::AudioManager::Instance();
    return manager != nullptr ? manager->Mute() : UniAudio::AudioManager::LastLaunchMute();
}

class SoundLabel : public UniLocalisation::LanguageDependent {
public:
    explicit SoundLabel(Engine::UI::Text& text) : text_(&text) {}
    void OnCreate() override { Refresh(); }

protected:
    void Localise() override {
        if (Engine::UI::Text* text = text_.get()) {
            text->SetText(MatchUi::Localised(Muted() ? "Options_SoundOff" : "Options_SoundOn"));
        }
    }

private:
    Engine::Ref<Engine::UI::Text> text_;
};

}  // namespace

void Add(Engine::World& world, Engine::Transform& panel, Engine::Vector2 anchorMin,
         Engine::Vector2 anchorMax) {
    Engine::UI::Button& button =
        MatchUi::AddButton(world, panel, "Menu_Sound", anchorMin, anchorMax, {});
    Engine::UI::Text* text = MatchUi::ButtonLabel(button);
    if (text == nullptr) {
        return;
    }
    auto& label = text->sceneObject().AddComponent<SoundLabel>(*text);
    const Engine::Ref<SoundLabel> labelRef(&label);
    button.onClick().Add([labelRef] {
        const bool mute = !Muted();
        if (UniAudio::AudioManager* manager = UniAudio::AudioManager::Instance()) {
            manager->SetMute(mute);
        } else {
            UniAudio::AudioManager::SetLastLaunchMute(mute);
        }
        if (SoundLabel* live = labelRef.get()) {
            live->Refresh();
        }
    });
}

}  // namespace Content::SoundButton
