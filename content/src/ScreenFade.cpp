/*
 * Builds full-screen roots whose opacity is driven by a single animation state, and the activators
 * that switch between them by index. A root carries a canvas group, an animator, the controller
 * that plays the fade, and a small component that copies the controller's active flag to the
 * group. Both factory functions assemble their object while it is inactive and activate it last,
 * so its components start with their fields already filled.
 */
#include "ScreenFade.h"

#include <utility>

#include "anim/AnimationClip.h"
#include "anim/Animator.h"
#include "anim/AnimatorController.h"
#include "ui/CanvasGroup.h"
#include "ui/UIRect.h"

namespace Content::ScreenFade {

namespace {

// The root's own group follows the controller: interactable once shown, locked while it goes.
class FadeLock : public Engine::Component {
public:
    FadeLock(Engine::UI::CanvasGroup& group, Controller& controller)
        : group_(&group), controller_(&controller) {}

    void OnCreate() override {
        if (Controller* controller = controller_.get()) {
            // The subscription lives as long as change_ does; assigning an empty connection in
            // OnDestroyed ends it, so the captured this is not used afterwards.
            change_ = Engine::ScopedConnection<UniActivation::ActivationControllerBase&>(
                controller->onActiveChange, [this](UniActivation::ActivationControllerBase& c) {
                    if (Engine::UI::CanvasGroup* group = group_.get()) {
                        group->SetInteractable(c.Active());
                    }
                });
        }
    }
    void OnDestroyed() override { change_ = {}; }

private:
    Engine::Ref<Engine::UI::CanvasGroup> group_;
    Engine::Ref<Controller> controller_;
    Engine::ScopedConnection<UniActivation::ActivationControllerBase&> change_;
};

}  // namespace

Controller& CreateRoot(Engine::World& world, Engine::Transform& parent, const std::string& name,
                       Options options) {
    Engine::SceneObject& root = world.CreateObject(name, &parent);
    root.AddComponent<Engine::UI::UIRect>().Stretch();
    // The controller applies its configured state when created: configure everything first.
    root.SetActive(false);
    auto& group = root.AddComponent<Engine::UI::CanvasGroup>();
    group.SetAlpha(0.f);
    auto& animator = root.AddComponent<Engine::Animator>();
    animator.useUnscaledTime = options.unscaledTime;
    Engine::AnimatorController fade;
    fade.AddFloat("speed", 0.f);
    Engine::AnimationClip clip;
    clip.Alpha(group, Engine::Curve::Linear(0.f, 1.f));
    // The clip takes alpha from 0 to 1 over options.seconds. Its speed comes from the "speed"
    // parameter, which starts at 0, so the fade rests at alpha 0 until that parameter is changed.
    fade.AddState("Fade", options.seconds, std::move(clip)).speedParameter = "speed";
    animator.SetController(std::move(fade));
    auto& controller = root.AddComponent<Controller>();
    controller.active = false;
    controller.animator = Engine::Ref<Engine::Animator>(&animator);
    // Must equal the state name added to the animator above.
    controller.stateName = "Fade";
    root.AddComponent<FadeLock>(group, controller);
    root.SetActive(true);
    return controller;
}

UniActivation::Activator& CreateActivator(Engine::World& world, Engine::Transform& parent,
                                          const std::string& name,
                                          std::initializer_list<Controller*> groups) {
    Engine::SceneObject& object = world.CreateObject(name, &parent);
    object.SetActive(false);
    auto& activator = object.AddComponent<UniActivation::Activator>();
    for (Controller* controller : groups) {
        UniActivation::ActivationGroup group;
        // The group is pushed even when it stays empty, so later indices do not shift: {nullptr,
        // &screen} puts the screen at index 1.
        if (controller != nullptr) {
            group.activationControllers.emplace_back(controller);
        }
        activator.activationGroups.push_back(std::move(group));
    }
    object.SetActive(true);
    return activator;
}

}  // namespace Content::ScreenFade
