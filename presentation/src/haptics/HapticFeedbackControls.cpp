/*
 * Ties UI controls to haptic feedback. Two of the components find the button or toggle on their
 * own scene object in OnCreate, subscribe a callback that plays an effect, and keep the token so
 * OnDestroyed can take that same callback off. A third binds a toggle to the user's saved haptics
 * choice, and the last removes an object when haptics are unavailable.
 */
#include "presentation/haptics/HapticFeedbackControls.h"

#include "engine/SceneObject.h"
#include "engine/World.h"

namespace UniHapticFeedback {

void ButtonHapticFeedback::OnCreate() {
    button_ = Engine::Ref<Engine::UI::Button>(sceneObject().GetComponent<Engine::UI::Button>());
    if (Engine::UI::Button* button = button_.get()) {
        token_ = button->onClick().Add(
            [this] { HapticFeedbackManager::TriggerHapticFeedback(feedbackType); });
    }
}

void ButtonHapticFeedback::OnDestroyed() {
    // The callback captures this, so it has to be removed before the component goes; if the button
    // is gone or was never found, there is nothing to remove.
    if (Engine::UI::Button* button = button_.get()) {
        button->onClick().Remove(token_);
    }
}

void ToggleButtonHapticFeedback::OnCreate() {
    button_ = Engine::Ref<Engine::UI::Toggle>(sceneObject().GetComponent<Engine::UI::Toggle>());
    if (Engine::UI::Toggle* toggle = button_.get()) {
        token_ = toggle->onValueChanged().Add([this](bool on) {
            HapticFeedbackManager::TriggerHapticFeedback(on ? feedbackTypeOn : feedbackTypeOff);
        });
    }
}

void ToggleButtonHapticFeedback::OnDestroyed() {
    if (Engine::UI::Toggle* toggle = button_.get()) {
        toggle->onValueChanged().Remove(token_);
    }
}

void ToggleEnableHapticFeedbackButton::OnCreate() {
    button_ = Engine::Ref<Engine::UI::Toggle>(sceneObject().GetComponent<Engine::UI::Toggle>());
    if (Engine::UI::Toggle* toggle = button_.get()) {
        // Show the saved choice before subscribing and without notifying, so that setting up the
        // toggle does not count as the user changing it.
        toggle->SetIsOnWithoutNotify(HapticFeedbackManager::UserHapticFeedbackEnable());
        token_ = toggle->onValueChanged().Add(
            [](bool on) { HapticFeedbackManager::SetUserHapticFeedbackEnable(on); });
    }
}

void ToggleEnableHapticFeedbackButton::OnDestroyed() {
    if (Engine::UI::Toggle* toggle = button_.get()) {
        toggle->onValueChanged().Remove(token_);
    }
}

// The manager registers itself in OnCreate, so the question waits until the first frame. No
// manager counts as no support.
void DestroyWhenHapticNotSupported::OnFirstFrame() {
    Engine::SceneObject* target = objectToDestroy.get();
    const HapticFeedbackManager* manager = HapticFeedbackManager::Instance();
    if (target != nullptr && (manager == nullptr || !manager->HapticFeedbackSupported())) {
        // At the end of the frame: the engine is walking this frame's objects.
        Engine::Destroy(target);
    }
}

}  // namespace UniHapticFeedback
