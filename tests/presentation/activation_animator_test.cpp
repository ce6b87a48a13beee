/*
 * Runs animator-backed activation controllers through simulated frames and checks that the
 * object's active flag, the animator and the end events move together. One fixture puts a
 * controller on the shared show/hide state machine, where triggers choose the state and a state
 * behaviour reports the end of the hide. The other plays one clip forwards or backwards through a
 * float speed parameter. Two further tests cover helpers that switch the animator itself on and
 * off. Frame counts are picked against the state lengths, so the two have to change together.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "activation_fixture.h"
#include "anim/Animator.h"
#include "presentation/activation/ActivatorDrivers.h"
#include "presentation/activation/AnimatorControllers.h"
#include "ui/CanvasGroup.h"

using namespace UniActivation;
using activationtest::ActivationTest;

namespace {

// ---- trigger-driven panels ----

class AnimatorPanelTest : public ActivationTest {
protected:
    AnimatorPanelTest() : panel(world.CreateObject("Panel")) {
        animator = &panel.AddComponent<Engine::Animator>();
        animator->SetController(ShowHideController());
    }
    ActivationController_Animator& Make(
        bool active, std::function<void(ActivationController_Animator&)> more = {}) {
        // Add holds the panel inactive while this lambda runs, so the fields are in place before
        // the controller's creation handler. `more` comes last and can override the values set
        // before it.
        return Add<ActivationController_Animator>(panel, [&](ActivationController_Animator& c) {
            c.active = active;
            c.useActiveTrigger = true;
            c.animator = animator;
            if (more) {
                more(c);
            }
        });
    }
    Engine::SceneObject& panel;
    Engine::Animator* animator = nullptr;
};

TEST_F(AnimatorPanelTest, ConfiguredHiddenPanelIsHiddenAtOnce) {
    // No frames run here: the first state is applied directly, without waiting for a hide
    // animation.
    Make(false);
    EXPECT_FALSE(panel.activeSelf());
}

TEST_F(AnimatorPanelTest, HidePlaysItsAnimationAndTheObjectGoesAtItsEnd) {
    auto& controller = Make(true);
    // 0.5 s in all: "Show" takes 0.2 s, then "Shown" has no exit transition and is held.
    Frames(25, 0.02f);
    ASSERT_EQ(animator->currentStateName(), "Shown");
    int ends = 0;
    controller.onDeactivationEnd.Add([&](ActivationControllerBase&) { ++ends; });

    controller.SetActive(false);
    // The trigger is still pending because no frame has run since the call; the animator takes it
    // up when it next updates.
    EXPECT_TRUE(animator->IsTriggerSet("deactive"));
    EXPECT_TRUE(panel.activeSelf());
    // 0.1 s is halfway through the 0.2 s "Hide". Ten more frames bring it to 0.3 s, past the entry
    // into "Hidden", whose behaviour reports the end and lets the object go.
    Frames(5, 0.02f);
    EXPECT_EQ(animator->currentStateName(), "Hide");
    EXPECT_TRUE(panel.activeSelf());
    Frames(10, 0.02f);
    EXPECT_FALSE(panel.activeSelf());
    EXPECT_EQ(ends, 1);

    // Shown again: the object first, and its animator starts over with the show.
    controller.SetActive(true);
    EXPECT_TRUE(panel.activeSelf());
    Frames(1, 0.02f);
    EXPECT_EQ(animator->currentStateName(), "Show");
}

TEST_F(AnimatorPanelTest, AnimatorCanBeDisabledAtTheEndOfTheHide) {
    // With object control off the panel stays active, so the end of the hide shows in the
    // animator's flag alone. The animator has to stay enabled until then, or "Hidden" would not be
    // reached.
    auto& controller = Make(true, [](ActivationController_Animator& c) {
        c.disableAnimatorOnDeactivation = true;
        c.controlObjectActivation = false;
    });
    Frames(25, 0.02f);
    controller.SetActive(false);
    EXPECT_TRUE(animator->enabled());
    Frames(15, 0.02f);
    EXPECT_FALSE(animator->enabled());
    EXPECT_TRUE(panel.activeSelf());
}

TEST_F(AnimatorPanelTest, WithoutARunningAnimatorTheObjectStaysUntilTheEndIsReported) {
    auto& controller = Make(true);
    // A disabled animator gets no trigger and does not enter "Hidden", so 0.6 s of frames change
    // nothing. The hide completes through the explicit DeactivateAnimationEnd call.
    animator->SetEnabled(false);
    controller.SetActive(false);
    EXPECT_FALSE(animator->IsTriggerSet("deactive"));
    Frames(30, 0.02f);
    EXPECT_TRUE(panel.activeSelf());
    controller.DeactivateAnimationEnd();
    EXPECT_FALSE(panel.activeSelf());
}

// ---- play and reverse ----

class PlayAndReverseTest : public ActivationTest {
protected:
    PlayAndReverseTest() : panel(world.CreateObject("Panel")) {
        group = &panel.AddComponent<Engine::UI::CanvasGroup>();
        animator = &panel.AddComponent<Engine::Animator>();
        Engine::AnimatorController fade;
        // Zero keeps the state still until the controller writes 1 or -1.
        fade.AddFloat("speed", 0.f);
        Engine::AnimationClip clip;
        // A linear curve over a 1 s state makes the alpha equal to the normalised time, so tests
        // can read the position from either. The clip refers to the group, which therefore has to
        // exist first.
        clip.Alpha(*group, Engine::Curve::Linear(0.f, 1.f));
        fade.AddState("Fade", 1.f, std::move(clip)).speedParameter = "speed";
        animator->SetController(std::move(fade));
        controller = &Add<ActivationController_Animator_PlayAndReverse>(
            panel, [&](ActivationController_Animator_PlayAndReverse& c) {
                c.active = false;
                c.animator = animator;
                c.stateName = "Fade";
            });
    }
    Engine::SceneObject& panel;
    Engine::UI::CanvasGroup* group = nullptr;
    Engine::Animator* animator = nullptr;
    ActivationController_Animator_PlayAndReverse* controller = nullptr;
};

TEST_F(PlayAndReverseTest, HiddenHalfWayPlaysBackFromWhereItIs) {
    ASSERT_FALSE(panel.activeSelf());
    controller->SetActive(true);
    EXPECT_TRUE(panel.activeSelf());
    EXPECT_FLOAT_EQ(animator->GetFloat("speed"), 1.f);
    // 25 frames of 0.02 s bring the 1 s fade to 0.5; ten frames backwards then give 0.5 - 0.2 =
    // 0.3. A hide that started over from the end would read 0.8 instead.
    Frames(25, 0.02f);
    EXPECT_NEAR(group->alpha(), 0.5f, 1e-4f);

    controller->SetActive(false);
    EXPECT_FLOAT_EQ(animator->GetFloat("speed"), -1.f);
    Frames(10, 0.02f);
    EXPECT_NEAR(animator->normalizedTime(), 0.3f, 1e-4f);
    EXPECT_NEAR(group->alpha(), 0.3f, 1e-4f);
    EXPECT_TRUE(panel.activeSelf());

    int ends = 0;
    controller->onDeactivationEnd.Add([&](ActivationControllerBase&) { ++ends; });
    // 0.32 s covers the remaining 0.3, so the clip runs back past its start, the end is reported
    // once and the animator is switched off along with the object.
    Frames(16, 0.02f);
    EXPECT_EQ(ends, 1);
    EXPECT_FALSE(panel.activeSelf());
    EXPECT_FALSE(animator->enabled());

    // Shown again after a full hide: forward from the start.
    controller->SetActive(true);
    EXPECT_TRUE(animator->isActiveAndEnabled());
    Frames(10, 0.02f);
    EXPECT_NEAR(group->alpha(), 0.2f, 1e-4f);
}

TEST_F(PlayAndReverseTest, ActivationEndsWhenTheShowReachesItsEnd) {
    controller->SetActive(true);
    EXPECT_TRUE(controller->ActivationInProgress());
    int ends = 0;
    controller->onActivationEnd.Add([&](ActivationControllerBase&) { ++ends; });
    // 0.9 s is short of the 1 s clip, and ten more frames make 1.1 s. The alpha holds at 1 beyond
    // the end.
    Frames(45, 0.02f);
    EXPECT_TRUE(controller->ActivationInProgress());
    Frames(10, 0.02f);
    EXPECT_FALSE(controller->ActivationInProgress());
    EXPECT_EQ(ends, 1);
    EXPECT_FLOAT_EQ(group->alpha(), 1.f);
}

TEST_F(PlayAndReverseTest, ReversedElementShowsByPlayingBackwards) {
    // Set before SetActive, which picks the direction: the show jumps to 1 and runs down, 1 - 10 *
    // 0.02 = 0.8.
    controller->reverse = true;
    controller->SetActive(true);
    EXPECT_FLOAT_EQ(animator->GetFloat("speed"), -1.f);
    EXPECT_FLOAT_EQ(animator->normalizedTime(), 1.f);
    Frames(10, 0.02f);
    EXPECT_NEAR(group->alpha(), 0.8f, 1e-4f);
}

// ---- enable flags ----

TEST_F(ActivationTest, ControlEnablePutsTheResetStateBackAndSwitchesTheAnimator) {
    auto& panel = world.CreateObject("Panel");
    auto& group = panel.AddComponent<Engine::UI::CanvasGroup>();
    auto& animator = panel.AddComponent<Engine::Animator>();
    Engine::AnimatorController controller;
    Engine::AnimationClip off;
    off.Alpha(group, Engine::Curve::Constant(0.f));
    // "Idle" has no clip, so the group keeps its alpha of 1 while this state is current.
    controller.AddState("Idle", 1.f);
    controller.AddState("Off", 1.f, std::move(off));
    animator.SetController(std::move(controller));
    auto& control = Add<ActivationController_Animator_ControlEnable>(
        "Control", [&](ActivationController_Animator_ControlEnable& c) {
            c.active = true;
            c.animator = &animator;
            c.resetOnDisable = true;
            c.resetState = "Off";
        });
    EXPECT_TRUE(animator.enabled());
    EXPECT_FLOAT_EQ(group.alpha(), 1.f);

    control.SetActive(false);
    // No frames run after SetActive(false), so the reset state must be both entered and written to
    // the group within that call.
    EXPECT_FALSE(animator.enabled());
    EXPECT_EQ(animator.currentStateName(), "Off");
    EXPECT_FLOAT_EQ(group.alpha(), 0.f);
    control.SetFirstActiveState(true);
    EXPECT_TRUE(animator.enabled());
}

TEST_F(ActivationTest, StateEnterDisablesTheAnimatorAndEnablingTheObjectRestartsIt) {
    auto& object = world.CreateObject("Blink");
    auto& animator = object.AddComponent<Engine::Animator>();
    Engine::AnimatorController controller;
    controller.AddState("Blink", 0.1f);
    controller.AddState("Rest", 1.f)
        .behaviours.push_back(std::make_shared<DeactivateAnimatorOnStateEnter>());
    controller.AddExitTransition("Blink", "Rest");
    animator.SetController(std::move(controller));
    object.AddComponent<ActivateAnimatorOnEnable>();

    // 0.2 s outlasts the 0.1 s "Blink"; entering "Rest" then runs the behaviour that disables the
    // animator.
    Frames(10, 0.02f);
    EXPECT_EQ(animator.currentStateName(), "Rest");
    EXPECT_FALSE(animator.enabled());

    // The animator is still disabled at this point; going off and on again is what makes
    // ActivateAnimatorOnEnable act.
    object.SetActive(false);
    object.SetActive(true);
    EXPECT_TRUE(animator.enabled());
}

}  // namespace
