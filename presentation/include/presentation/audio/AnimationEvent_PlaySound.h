#pragma once

#include <string_view>

#include "anim/Animator.h"
#include "engine/Component.h"
#include "engine/Object.h"
#include "presentation/audio/SoundAsset.h"

namespace UniAudio {

enum class EPlayFilter : int { None = 0, DontPlayInReverse = 1, PlayOnlyInReverse = 2 };

// Plays a sound from an animation: once for every raise of the animated `playSound` flag, or
// from the animation's events through the play operations; the filter can keep it silent while
// the animation runs backwards (or forwards).
class AnimationEvent_PlaySound : public Engine::Component {
public:
    bool playSound = false;
    SoundProperty sound;
    EPlayFilter playFilter = EPlayFilter::None;
    Engine::Ref<Engine::Animator> animator;
    bool soundPlayed = false;

    void PlaySound();
    void PlaySoundByName(std::string_view name);
    // Objects that are not sound assets are ignored.
    void PlaySoundByAsset(Engine::Object* asset);
    // Whether the filter lets a sound play now.
    bool PlayAllowed() const;

    void OnCreate() override;
    void OnEnable() override;
    void OnFrame() override;
};

}  // namespace UniAudio
