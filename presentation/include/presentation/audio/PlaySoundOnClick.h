#pragma once

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Object.h"
#include "input/Button.h"
#include "presentation/audio/SoundAsset.h"
#include "ui/Button.h"

namespace UniAudio {

// Plays its sound when the button of its own object is clicked: a UI button, or a logical one
// that touches, keys or code press.
class PlaySoundOnClick : public Engine::Component {
public:
    PlaySoundOnClick() = default;
    explicit PlaySoundOnClick(SoundProperty sound) : sound(std::move(sound)) {}

    SoundProperty sound;

    void OnCreate() override;
    void OnDestroyed() override;
    void Play();

private:
    Engine::Ref<Engine::UI::Button> button_;
    Engine::Event<>::Token token_ = 0;
    Engine::Ref<UniButton::Button> uniButton_;
    Engine::Event<>::Token uniToken_ = 0;
};

}  // namespace UniAudio
