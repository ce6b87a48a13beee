#pragma once

#include <string>

#include "engine/World.h"
#include "presentation/activation/Activator.h"
#include "presentation/activation/AnimatorControllers.h"

// Screens that fade: a full-screen root whose children fade in as it is shown and fade out before
// it goes, switched by an activator of the activation framework.
namespace Content::ScreenFade {

struct Options {
    float seconds = 0.2f;
    // Real time: a screen shown over a paused match (the menu) must still fade.
    bool unscaledTime = false;
};

using Controller = UniActivation::ActivationController_Animator_PlayAndReverse;

// The root `name` under `parent`, hidden until its controller is activated. While it fades out
// it takes no input, so a second press cannot reach a screen that is going.
Controller& CreateRoot(Engine::World& world, Engine::Transform& parent, const std::string& name,
                       Options options = {});

// An activator on its own object under `parent`, one group per controller in index order (a
// null controller makes an empty group). Its first index is given by whoever drives it.
UniActivation::Activator& CreateActivator(Engine::World& world, Engine::Transform& parent,
                                          const std::string& name,
                                          std::initializer_list<Controller*> groups);

}  // namespace Content::ScreenFade
