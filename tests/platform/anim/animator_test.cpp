/*
 * Tests the animator that runs a state machine over UI properties, and the shine effect that
 * sweeps over an image. The fixture builds one panel and a three-state controller that fades,
 * slides and scales it, with a journal noting each state entered and left. Most tests call Update
 * by hand, so that normalised times can be computed exactly; others run whole frames to cover time
 * scale, disabling and drawing. Times are fractions of a state's duration, so 0.25 s in a 0.5 s
 * state is 0.5.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "anim/Animator.h"
#include "anim/ShineEffect.h"
#include "engine/Log.h"
#include "engine/Time.h"
#include "testing/WorldFixture.h"
#include "ui/Canvas.h"
#include "ui/CanvasGroup.h"
#include "ui/DrawList.h"
#include "ui/Image.h"
#include "ui/UIRect.h"

using namespace Engine;

namespace {

// All states of a controller write to the same list, so the journal shows the order of exits and
// entries across states, not just within one.
class Journal : public StateBehaviour {
public:
    explicit Journal(std::vector<std::string>& lines) : lines_(lines) {}
    void OnStateEnter(Animator&, const AnimatorState& state) override {
        lines_.push_back("enter " + state.name);
    }
    void OnStateExit(Animator&, const AnimatorState& state) override {
        lines_.push_back("exit " + state.name);
    }

private:
    std::vector<std::string>& lines_;
};

class AnimatorTest : public Testing::WorldTest {
protected:
    AnimatorTest()
        : canvas(UI::CreateCanvasObject(world)),
          panel(UI::CreateUIObject(canvas, "Panel")),
          group(panel.AddComponent<UI::CanvasGroup>()),
          rect(*panel.GetComponent<UI::UIRect>()) {
        // The size on which the scale curve works: a scale of 0.5 gives 100 by 50.
        rect.SetSizeDelta({200.f, 100.f});
    }

    // Hidden (0.5 s) -> Show (0.5 s, played by "speed") -> Shown, and "hide" from anywhere.
    AnimatorController PanelController() {
        // The first state added is the default one. Shown has no clip, so the panel keeps the pose
        // that Show ended with.
        AnimatorController controller;
        controller.AddFloat("speed", 1.f).AddTrigger("show").AddTrigger("hide");
        AnimationClip hidden;
        hidden.Alpha(group, Curve::Constant(0.f));
        // Each reference returned by AddState is finished with before the next state is added, so
        // nothing relies on it staying valid afterwards.
        AnimatorState& h = controller.AddState("Hidden", 0.5f, std::move(hidden));
        h.behaviours.push_back(std::make_shared<Journal>(journal));
        AnimationClip show;
        show.Alpha(group, Curve::Linear(0.f, 1.f))
            .Position(rect, Curve::Linear(-300.f, 0.f), Curve{})
            .Scale(rect, Curve{{0.f, 0.5f}, {1.f, 1.f}});
        AnimatorState& s = controller.AddState("Show", 0.5f, std::move(show));
        s.speedParameter = "speed";
        s.behaviours.push_back(std::make_shared<Journal>(journal));
        AnimatorState& shown = controller.AddState("Shown", 1.f);
        shown.behaviours.push_back(std::make_shared<Journal>(journal));
        controller.AddTransition("Hidden", "show", "Show");
        controller.AddExitTransition("Show", "Shown");
        controller.AddTransition("", "hide", "Hidden");
        return controller;
    }

    // SetController enters the default state and writes its pose at once, so the journal already
    // holds "enter Hidden" when this returns.
    Animator& MakeAnimator() {
        Animator& animator = panel.AddComponent<Animator>();
        animator.SetController(PanelController());
        return animator;
    }

    // Members are initialised in this order, and each later one is built from an earlier one: the
    // panel needs the canvas, the group and the rect need the panel. Reordering them would break
    // the constructor.
    SceneObject& canvas;
    SceneObject& panel;
    UI::CanvasGroup& group;
    UI::UIRect& rect;
    std::vector<std::string> journal;
};

TEST_F(AnimatorTest, EntersTheDefaultStateAndWritesItsPose) {
    Animator& animator = MakeAnimator();
    EXPECT_TRUE(animator.isInitialized());
    EXPECT_EQ(animator.currentStateName(), "Hidden");
    EXPECT_EQ(journal, (std::vector<std::string>{"enter Hidden"}));
    EXPECT_FLOAT_EQ(group.alpha(), 0.f);
}

TEST_F(AnimatorTest, AnimatorWithoutControllerOrOnInactiveObjectIsNotInitialised) {
    SceneObject& other = world.CreateObject("Other");
    other.SetActive(false);
    Animator& animator = other.AddComponent<Animator>();
    animator.SetController(PanelController());
    // The controller is kept while the object is inactive, but the state machine starts only on
    // activation.
    EXPECT_FALSE(animator.isInitialized());
    other.SetActive(true);
    EXPECT_TRUE(animator.isInitialized());

    Animator& empty = world.CreateObject("Empty").AddComponent<Animator>();
    EXPECT_FALSE(empty.isInitialized());
    // Without a controller there is nothing to play; the call logs an error and returns.
    empty.Play("Show");
    EXPECT_TRUE(log().ContainsSubstring(LogType::Error, "is not initialised"));
}

TEST_F(AnimatorTest, ClipFollowsNormalisedTimeAndHoldsAtTheEnd) {
    Animator& animator = MakeAnimator();
    animator.Play("Show", 0, 0.f);
    struct Case {
        float dt;
        float time;
        float alpha;
        float x;
        float width;
    };
    // 0.5 s state: 0.125 s is a quarter.
    const Case cases[] = {{0.f, 0.f, 0.f, -300.f, 100.f},
                          {0.125f, 0.25f, 0.25f, -225.f, 125.f},
                          {0.125f, 0.5f, 0.5f, -150.f, 150.f}};
    for (const Case& c : cases) {
        animator.Update(c.dt);
        EXPECT_FLOAT_EQ(animator.normalizedTime(), c.time);
        EXPECT_FLOAT_EQ(group.alpha(), c.alpha);
        EXPECT_FLOAT_EQ(rect.anchoredPosition().x, c.x);
        EXPECT_FLOAT_EQ(rect.sizeDelta().x, c.width);
        EXPECT_FLOAT_EQ(rect.sizeDelta().y, c.width / 2.f);
    }
}

TEST_F(AnimatorTest, SpeedParameterScalesAndReversesAndBackwardsStopsAtZero) {
    Animator& animator = MakeAnimator();
    animator.Play("Show", 0, 0.5f);
    animator.SetFloat("speed", 2.f);
    EXPECT_FLOAT_EQ(animator.currentSpeed(), 2.f);
    // 0.05 s at speed 2 is 0.1 s of a 0.5 s state, so the time goes from 0.5 to 0.7.
    animator.Update(0.05f);
    EXPECT_FLOAT_EQ(animator.normalizedTime(), 0.7f);

    animator.SetFloat("speed", -1.f);
    animator.Update(0.1f);
    EXPECT_FLOAT_EQ(animator.normalizedTime(), 0.5f);
    // Far more than is left to play backwards: the time stops at 0 and the state is not left.
    animator.Update(10.f);
    EXPECT_FLOAT_EQ(animator.normalizedTime(), 0.f);
    EXPECT_EQ(animator.currentStateName(), "Show");
    EXPECT_FLOAT_EQ(group.alpha(), 0.f);

    animator.SetFloat("speed", 0.f);
    animator.Update(1.f);
    EXPECT_FLOAT_EQ(animator.normalizedTime(), 0.f);
}

TEST_F(AnimatorTest, TriggersTakeTheirTransitionAndEndTransitionsFollow) {
    Animator& animator = MakeAnimator();
    animator.SetTrigger("show");
    EXPECT_TRUE(animator.IsTriggerSet("show"));
    // One Update both takes the transition and spends its time in the new state: 0.25 s of 0.5 s
    // gives 0.5. The trigger is cleared by the transition that used it.
    animator.Update(0.25f);
    EXPECT_EQ(animator.currentStateName(), "Show");
    EXPECT_FALSE(animator.IsTriggerSet("show"));
    EXPECT_FLOAT_EQ(animator.normalizedTime(), 0.5f);

    // No transition from Show uses "show": it stays set until one does.
    animator.SetTrigger("show");
    // Brings Show to its end, so its exit transition fires without a trigger.
    animator.Update(0.25f);
    EXPECT_EQ(animator.currentStateName(), "Shown");
    EXPECT_TRUE(animator.IsTriggerSet("show"));
    animator.ResetTrigger("show");
    EXPECT_FALSE(animator.IsTriggerSet("show"));

    animator.SetTrigger("hide");
    // Triggers are looked at even when no time passes. The transition from any state applies here,
    // as Shown has none of its own for "hide".
    animator.Update(0.f);
    EXPECT_EQ(animator.currentStateName(), "Hidden");
    EXPECT_EQ(journal,
              (std::vector<std::string>{"enter Hidden", "exit Hidden", "enter Show", "exit Show",
                                        "enter Shown", "exit Shown", "enter Hidden"}));
}

TEST_F(AnimatorTest, BackwardsPlayDoesNotTakeTheEndTransition) {
    Animator& animator = MakeAnimator();
    // Starts at the very end, where playing forwards would leave for Shown. With a negative speed
    // the time drops by 0.1 / 0.5 = 0.2 to 0.8 and the state stays.
    animator.Play("Show", 0, 1.f);
    animator.SetFloat("speed", -1.f);
    animator.Update(0.1f);
    EXPECT_EQ(animator.currentStateName(), "Show");
    EXPECT_FLOAT_EQ(animator.normalizedTime(), 0.8f);
}

TEST_F(AnimatorTest, PlayReentersAndKeepsTimeWhenAsked) {
    Animator& animator = MakeAnimator();
    animator.Play("Show", 0, 0.4f);
    // An empty name means the current state. The time is kept, yet the state is still left and
    // entered again, so its behaviours run.
    animator.Play("", 0, Animator::kKeepTime);
    EXPECT_FLOAT_EQ(animator.normalizedTime(), 0.4f);
    EXPECT_EQ(journal, (std::vector<std::string>{"enter Hidden", "exit Hidden", "enter Show",
                                                 "exit Show", "enter Show"}));
    // A start time beyond the end of a state that does not loop is clamped to 1.
    animator.Play("Shown", 0, 3.f);
    EXPECT_FLOAT_EQ(animator.normalizedTime(), 1.f);
}

TEST_F(AnimatorTest, LoopingStateWrapsItsPose) {
    AnimatorController controller;
    AnimationClip pulse;
    pulse.Alpha(group, Curve::Linear(0.f, 1.f));
    controller.AddState("Pulse", 1.f, std::move(pulse)).loop = true;
    Animator& animator = panel.AddComponent<Animator>();
    animator.SetController(std::move(controller));
    animator.Update(1.25f);
    // The reported time keeps counting whole rounds; only the fraction, 0.25, is used to sample
    // the clip.
    EXPECT_FLOAT_EQ(animator.normalizedTime(), 1.25f);
    EXPECT_FLOAT_EQ(group.alpha(), 0.25f);
}

TEST_F(AnimatorTest, RefusesUnknownStatesLayersAndParameters) {
    Animator& animator = MakeAnimator();
    animator.Play("Nowhere");
    animator.Play("Show", 1, 0.f);
    // A NaN time has to be refused, because once stored it would carry through every later time
    // sum and into the pose.
    animator.Play("Show", 0, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(animator.currentStateName(), "Hidden");
    EXPECT_TRUE(log().Contains(LogType::Error, "Animator.Play: 'Panel' has no state 'Nowhere'"));
    EXPECT_TRUE(log().Contains(LogType::Error, "Animator.Play: 'Panel' has no layer 1"));
    EXPECT_TRUE(log().ContainsSubstring(LogType::Error, "not a number"));

    animator.SetFloat("speeed", 3.f);
    animator.SetTrigger("shw");
    EXPECT_TRUE(
        log().Contains(LogType::Warning, "Animator.SetFloat: 'Panel' has no float 'speeed'"));
    EXPECT_TRUE(
        log().Contains(LogType::Warning, "Animator.SetTrigger: 'Panel' has no trigger 'shw'"));
    // The misspelt names changed nothing: the real parameter still has its default.
    EXPECT_FLOAT_EQ(animator.GetFloat("speed"), 1.f);
}

TEST_F(AnimatorTest, DestroyedTargetReadsAsNotLiveAndIsSkipped) {
    SceneObject& badge = UI::CreateUIObject(panel, "Badge");
    auto& badgeGroup = badge.AddComponent<UI::CanvasGroup>();
    AnimatorController controller;
    AnimationClip clip;
    clip.Alpha(badgeGroup, Curve::Linear(0.f, 1.f)).Alpha(group, Curve::Linear(1.f, 0.f));
    controller.AddState("Fade", 1.f, std::move(clip));
    Animator& animator = panel.AddComponent<Animator>();
    animator.SetController(std::move(controller));
    // Tracks keep the order in which they were added, so index 0 is the badge's and index 1 the
    // panel's.
    const auto& tracks = animator.controller().states()[0].clip.tracks();
    EXPECT_TRUE(tracks[0].IsLive());

    world.DestroyImmediate(badge);
    EXPECT_FALSE(tracks[0].IsLive());
    EXPECT_FALSE(tracks[0].target().IsLive());
    // The dead track is skipped and does not end the pass, so the panel's fade after it still
    // reaches 0.5.
    animator.Update(0.5f);
    EXPECT_FLOAT_EQ(group.alpha(), 0.5f);
}

TEST_F(AnimatorTest, AdvancesWithScaledGameTimeWhileEnabledOnAnActiveObject) {
    Animator& animator = MakeAnimator();
    animator.Play("Show", 0, 0.f);
    Time::SetTimeScale(0.5f);
    // 5 frames * 0.02 s * scale 0.5 = 0.05 s, a tenth of the state.
    Frames(5, 0.02f);  // 0.05 s of game time on a 0.5 s state
    EXPECT_NEAR(animator.normalizedTime(), 0.1f, 1e-5f);
    Time::SetTimeScale(0.f);
    Frames(5, 0.02f);
    EXPECT_NEAR(animator.normalizedTime(), 0.1f, 1e-5f);
    // The time scale is global, so it is put back for the tests that follow.
    Time::SetTimeScale(1.f);
}

TEST_F(AnimatorTest, WithUnscaledTimeItPlaysOnWhileTheGameIsPaused) {
    Animator& animator = MakeAnimator();
    animator.useUnscaledTime = true;
    animator.Play("Show", 0, 0.f);
    Time::SetTimeScale(0.f);
    Frames(5, 0.02f);  // 0.1 s of real time on a 0.5 s state
    EXPECT_NEAR(animator.normalizedTime(), 0.2f, 1e-5f);
    EXPECT_NEAR(group.alpha(), 0.2f, 1e-5f);
    Time::SetTimeScale(1.f);
}

TEST_F(AnimatorTest, EnabledAgainItStartsOverUnlessItKeepsItsState) {
    for (const bool keep : {false, true}) {
        // Each round gets a new animator, destroyed at the end of the round, so the second does
        // not inherit state or parameters from the first.
        Animator& animator = MakeAnimator();
        animator.keepStateOnDisable = keep;
        animator.Play("Show", 0, 0.5f);
        animator.SetFloat("speed", 3.f);
        // Set without an Update after it, so the trigger is still pending when the panel is
        // disabled.
        animator.SetTrigger("hide");
        // Drops the entries from the setup, so what is left shows whether enabling entered a state
        // anew.
        journal.clear();

        panel.SetActive(false);
        Frames(3, 0.02f);
        // Frames that pass while the panel is inactive do not move the time.
        EXPECT_FLOAT_EQ(animator.normalizedTime(), 0.5f) << keep;
        panel.SetActive(true);
        // Without keeping, enabling goes back to the default state, default parameters and no
        // triggers, and logs an entry. With keeping, all of it survives and no behaviour runs.
        EXPECT_EQ(animator.currentStateName(), keep ? "Show" : "Hidden") << keep;
        EXPECT_FLOAT_EQ(animator.normalizedTime(), keep ? 0.5f : 0.f) << keep;
        EXPECT_FLOAT_EQ(animator.GetFloat("speed"), keep ? 3.f : 1.f) << keep;
        EXPECT_EQ(animator.IsTriggerSet("hide"), keep) << keep;
        EXPECT_EQ(journal.empty(), keep) << keep;
        world.DestroyImmediate(animator);
    }
}

TEST_F(AnimatorTest, EnterHookMayDisableTheAnimator) {
    class Disable : public StateBehaviour {
        void OnStateEnter(Animator& animator, const AnimatorState&) override {
            animator.SetEnabled(false);
        }
    };
    AnimatorController controller = PanelController();
    // Index 2 is Shown, the third state added.
    controller.states()[2].behaviours.push_back(std::make_shared<Disable>());
    Animator& animator = panel.AddComponent<Animator>();
    animator.SetController(std::move(controller));
    // A tenth of 0.5 s is left, 0.05 s, so Shown is entered on the third frame. Its hook then
    // disables the animator from inside the animator's own update, which must finish cleanly in
    // the new state.
    animator.Play("Show", 0, 0.9f);
    Frames(10, 0.02f);
    EXPECT_EQ(animator.currentStateName(), "Shown");
    EXPECT_FALSE(animator.enabled());
}

TEST_F(AnimatorTest, PanelFadesAndSlidesInWhatTheWindowDraws) {
    auto& image = panel.AddComponent<UI::Image>();
    Animator& animator = MakeAnimator();
    animator.SetTrigger("show");
    // Returns the image's entry by copy, as the list is a temporary. A default item, whose element
    // is empty, stands for "not drawn".
    auto drawn = [&] {
        for (const UI::DrawItem& item : UI::CollectDrawList(world)) {
            if (item.element.get() == &image) {
                return item;
            }
        }
        return UI::DrawItem{};
    };
    EXPECT_TRUE(drawn().element.IsEmpty());  // alpha 0 is not drawn
    // 13 * 0.02 s = 0.26 s, or 0.52 of the state, which the tolerance of 0.03 allows for.
    Frames(13, 0.02f);
    const UI::DrawItem half = drawn();
    ASSERT_FALSE(half.element.IsEmpty());
    EXPECT_NEAR(half.alpha, 0.5f, 0.03f);
    // Another 0.4 s takes it past the end of Show into Shown, where the final alpha, size and
    // position remain.
    Frames(20, 0.02f);
    const UI::DrawItem shown = drawn();
    EXPECT_FLOAT_EQ(shown.alpha, 1.f);
    EXPECT_GT(shown.rect.width, half.rect.width);
    EXPECT_NE(shown.rect.x, half.rect.x);
}

class ShineEffectTest : public AnimatorTest {};

TEST_F(ShineEffectTest, SweepsOverItsDurationLiftingTheImageAndRestoresIt) {
    auto& image = panel.AddComponent<UI::Image>();
    const Color base{0.2f, 0.4f, 0.6f, 0.8f};
    image.SetColor(base);
    auto& shine = panel.AddComponent<ShineEffect>();
    // At 0.02 s a frame, 10 frames are half of this duration, where the intensity peaks at the
    // effect's brightness.
    shine.duration = 0.4f;
    shine.Play();
    EXPECT_TRUE(shine.isPlaying());
    Frames(10, 0.02f);  // half-way
    EXPECT_NEAR(shine.location(), 0.5f, 1e-4f);
    EXPECT_NEAR(shine.intensity(), shine.brightness, 1e-4f);
    EXPECT_GT(image.color().r, base.r);
    EXPECT_FLOAT_EQ(image.color().a, base.a);

    // Played again mid-sweep: from the beginning, and the colour it restores is the original.
    shine.Play();
    EXPECT_FLOAT_EQ(shine.location(), 0.f);
    // 0.42 s, just over the duration, so the sweep has ended and put the colour back.
    Frames(21, 0.02f);
    EXPECT_FALSE(shine.isPlaying());
    EXPECT_EQ(image.color(), base);
}

}  // namespace
