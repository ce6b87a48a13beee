#pragma once

#include <memory>
#include <string>
#include <vector>

#include "anim/Animator.h"
#include "anim/AnimatorController.h"
#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Object.h"
#include "engine/SceneObject.h"
#include "ui/Toggle.h"

namespace UniActivation {

class Activator;

// Index 1 while the toggle of its own object is on, 0 while it is off.
class ToggleButton_ControlActivator : public Engine::Component {
public:
    Engine::Ref<Activator> activator;
    Engine::Ref<Engine::UI::Toggle> button;

    void OnCreate() override;
    void OnDestroyed() override;

private:
    void Apply(bool isOn);

    Engine::Ref<Engine::UI::Toggle> listened_;
    Engine::Event<bool>::Token token_ = 0;
};

// Enables its animator (its own object's when unset) each time it is enabled.
class ActivateAnimatorOnEnable : public Engine::Component {
public:
    Engine::Ref<Engine::Animator> animator;

    void OnEnable() override;
};

// State behaviour: disables the animator when its state is entered.
class DeactivateAnimatorOnStateEnter : public Engine::StateBehaviour {
public:
    void OnStateEnter(Engine::Animator& animator, const Engine::AnimatorState& state) override;
};

// State behaviour: reports the end of the hide animation to the ActivationController_Animator on
// the animator's object when its state is entered.
class ActivationController_Animator_DeactivateAnimationEnd : public Engine::StateBehaviour {
public:
    void OnStateEnter(Engine::Animator& animator, const Engine::AnimatorState& state) override;
};

// Shows the object that matches the selected language, or the fallback when none does.
class LocalizedActivator : public Engine::Component {
public:
    struct LocalizedItem {
        Engine::Ref<Engine::SceneObject> _go;
        std::string _languageCode;
    };

    Engine::Ref<Engine::SceneObject> _fallbackGo;
    std::vector<LocalizedItem> _items;

    void OnEnable() override;
    void OnDisable() override;
    void Apply();

private:
    Engine::ScopedConnection<> languageChange_;
};

}  // namespace UniActivation
