/*
 * Connects outside signals to activators, animators and objects. A toggle drives an activator's
 * index, enable and animator state callbacks switch animators or report an animation's end, and a
 * language change picks which localized objects are visible. The components that subscribe to an
 * event also apply the current value themselves, since the event only tells of later changes.
 */
#include "presentation/activation/ActivatorDrivers.h"

#include <algorithm>

#include "presentation/Language.h"
#include "presentation/activation/Activator.h"
#include "presentation/activation/AnimatorControllers.h"

namespace UniActivation {

void ToggleButton_ControlActivator::OnCreate() {
    // A Toggle on the same object takes precedence over the one assigned in button.
    if (auto* own = sceneObject().GetComponent<Engine::UI::Toggle>()) {
        button = Engine::Ref<Engine::UI::Toggle>(own);
    }
    Engine::UI::Toggle* toggle = button.get();
    if (toggle == nullptr) {
        return;
    }
    // Kept apart from button, so that the token is later removed from the toggle it was added to.
    listened_ = button;
    token_ = toggle->onValueChanged().Add([this](bool isOn) { Apply(isOn); });
    Apply(toggle->isOn());
}

void ToggleButton_ControlActivator::OnDestroyed() {
    if (Engine::UI::Toggle* toggle = listened_.get()) {
        toggle->onValueChanged().Remove(token_);
    }
    listened_.Reset();
}

void ToggleButton_ControlActivator::Apply(bool isOn) {
    if (Activator* target = activator.get()) {
        target->SetSelectedIndex(isOn ? 1 : 0);
    }
}

void ActivateAnimatorOnEnable::OnEnable() {
    if (!animator.IsLive()) {
        animator = Engine::Ref<Engine::Animator>(sceneObject().GetComponent<Engine::Animator>());
    }
    if (Engine::Animator* a = animator.get()) {
        a->SetEnabled(true);
    }
}

void DeactivateAnimatorOnStateEnter::OnStateEnter(Engine::Animator& animator,
                                                  const Engine::AnimatorState&) {
    animator.SetEnabled(false);
}

void ActivationController_Animator_DeactivateAnimationEnd::OnStateEnter(
    Engine::Animator& animator, const Engine::AnimatorState&) {
    // The controller is looked up on the animator's own object; without one the state change has
    // no effect here.
    if (auto* controller = animator.sceneObject().GetComponent<ActivationController_Animator>()) {
        controller->DeactivateAnimationEnd();
    }
}

void LocalizedActivator::OnEnable() {
    languageChange_ = Engine::ScopedConnection<>(UniLocalisation::Language::onLanguageChange,
                                                 [this] { Apply(); });
    // Catches up with a language change that came while the component was disabled and not
    // subscribed.
    Apply();
}

void LocalizedActivator::OnDisable() {
    languageChange_.Disconnect();
}

void LocalizedActivator::Apply() {
    const UniLocalisation::Language* language = UniLocalisation::Language::Instance();
    // Without a Language instance the code is a fixed text that is compared with the items like
    // any other.
    const std::string code = language != nullptr ? language->SelectedLanguageCode() : "(null)";

    // Keyed by object identity: an object listed twice is counted once on each side.
    std::vector<Engine::Ref<Engine::SceneObject>> visible;
    std::vector<Engine::Ref<Engine::SceneObject>> hidden;
    auto add = [](std::vector<Engine::Ref<Engine::SceneObject>>& set,
                  const Engine::Ref<Engine::SceneObject>& object) {
        if (std::find(set.begin(), set.end(), object) == set.end()) {
            set.push_back(object);
        }
    };
    for (const LocalizedItem& item : _items) {
        if (!item._go.IsLive()) {
            continue;
        }
        add(item._languageCode == code ? visible : hidden, item._go);
    }
    if (_fallbackGo.IsLive()) {
        // The fallback shows only if no live item matched: with en for A, de for B and fallback C,
        // the code fr shows C and hides A and B.
        add(visible.empty() ? visible : hidden, _fallbackGo);
    }
    // Hiding comes first, so an object that is in both sets ends up visible. Switching starts only
    // after _items has been read, so code run by it cannot disturb that loop.
    for (const auto& object : hidden) {
        if (Engine::SceneObject* o = object.get()) {
            o->SetActive(false);
        }
    }
    for (const auto& object : visible) {
        if (Engine::SceneObject* o = object.get()) {
            o->SetActive(true);
        }
    }
}

}  // namespace UniActivation
