#pragma once

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Object.h"
#include "presentation/haptics/HapticFeedbackManager.h"
#include "ui/Button.h"
#include "ui/Toggle.h"

// Components that make user-interface controls vibrate, or edit the user's haptics setting.
namespace UniHapticFeedback {

// Every click of the button on its object plays `feedbackType`.
class ButtonHapticFeedback : public Engine::Component {
public:
    EHapticFeedbackType feedbackType = EHapticFeedbackType::SelectionChange;

    Engine::UI::Button* button() const { return button_.get(); }

    void OnCreate() override;
    void OnDestroyed() override;

private:
    Engine::Ref<Engine::UI::Button> button_;
    Engine::Event<>::Token token_ = 0;
};

// The toggle on its object plays `feedbackTypeOn` as it turns on, `feedbackTypeOff` as it turns
// off.
class ToggleButtonHapticFeedback : public Engine::Component {
public:
    EHapticFeedbackType feedbackTypeOn = EHapticFeedbackType::SelectionChange;
    EHapticFeedbackType feedbackTypeOff = EHapticFeedbackType::SelectionChange;

    void OnCreate() override;
    void OnDestroyed() override;

private:
    Engine::Ref<Engine::UI::Toggle> button_;
    Engine::Event<bool>::Token token_ = 0;
};

// The toggle on its object shows the user's haptics setting and changes it.
class ToggleEnableHapticFeedbackButton : public Engine::Component {
public:
    void OnCreate() override;
    void OnDestroyed() override;

private:
    Engine::Ref<Engine::UI::Toggle> button_;
    Engine::Event<bool>::Token token_ = 0;
};

// Removes haptic options from devices that cannot play haptics.
class DestroyWhenHapticNotSupported : public Engine::Component {
public:
    Engine::Ref<Engine::SceneObject> objectToDestroy;

    void OnFirstFrame() override;
};

}  // namespace UniHapticFeedback
