#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "anim/Animator.h"
#include "engine/Settings.h"
#include "engine/World.h"
#include "presentation/activation/ActivationControllerBase.h"
#include "presentation/activation/Activator.h"
#include "presentation/activation/ActivatorDrivers.h"
#include "testing/WorldFixture.h"

namespace activationtest {

// A controller that shows and hides its own object and writes down what it was asked.
class RecordingController : public UniActivation::ActivationControllerBase {
public:
    std::vector<std::string> calls;

    void Clear() { calls.clear(); }

protected:
    void OnSetFirstActiveState() override {
        calls.push_back(active ? "first on" : "first off");
        sceneObject().SetActive(active);
    }
    void OnActiveChange() override {
        calls.push_back(active ? "on" : "off");
        sceneObject().SetActive(active);
    }
};

// A world over a fresh in-memory settings store, with builders that configure components before
// their creation handler runs, as a scene would.
class ActivationTest : public Testing::WorldTest {
protected:
    ActivationTest() { Engine::Settings::Close(); }
    ~ActivationTest() override { Engine::Settings::Close(); }

    template <class T>
    T& Add(Engine::SceneObject& object, const std::function<void(T&)>& configure = {}) {
        const bool wasActive = object.activeSelf();
        object.SetActive(false);
        T& component = object.template AddComponent<T>();
        if (configure) {
            configure(component);
        }
        object.SetActive(wasActive);
        return component;
    }
    template <class T>
    T& Add(const std::string& name, const std::function<void(T&)>& configure = {}) {
        return Add<T>(world.CreateObject(name), configure);
    }

    RecordingController& Controller(const std::string& name, bool active, float activeDelay = 0,
                                    float deactiveDelay = 0) {
        return Add<RecordingController>(name, [&](RecordingController& c) {
            c.active = active;
            c.activeDelay = activeDelay;
            c.deactiveDelay = deactiveDelay;
        });
    }

    // An activator with one group per list of controllers, starting at `index`.
    UniActivation::Activator& ActivatorOf(
        const std::vector<std::vector<UniActivation::ActivationControllerBase*>>& groups,
        int index = 0) {
        return Add<UniActivation::Activator>("Activator", [&](UniActivation::Activator& a) {
            a.SetInitialIndex(index);
            for (const auto& controllers : groups) {
                UniActivation::ActivationGroup group;
                for (auto* c : controllers) {
                    group.activationControllers.emplace_back(c);
                }
                a.activationGroups.push_back(group);
            }
        });
    }

    // "Show" (default, so it plays whenever the animator starts) -> "Shown"; "Hide" on
    // "deactive" from anywhere -> "Hidden"; "Show" on "active" from "Hidden". Each state 0.2 s.
    // Entering "Hidden" reports the end of the hide to the animator controller on the same
    // object.
    static Engine::AnimatorController ShowHideController() {
        Engine::AnimatorController controller;
        controller.AddTrigger("active").AddTrigger("deactive");
        controller.AddState("Show", 0.2f);
        controller.AddState("Shown", 0.2f);
        controller.AddState("Hide", 0.2f);
        controller.AddState("Hidden", 0.2f)
            .behaviours.push_back(
                std::make_shared<
                    UniActivation::ActivationController_Animator_DeactivateAnimationEnd>());
        controller.AddExitTransition("Show", "Shown");
        controller.AddTransition("", "deactive", "Hide");
        controller.AddExitTransition("Hide", "Hidden");
        controller.AddTransition("Hidden", "active", "Show");
        return controller;
    }
};

}  // namespace activationtest
