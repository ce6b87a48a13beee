/*
 * Exercises touch buttons at three levels: a `Button` driven directly, a controller that turns
 * simulated fingers into presses, and the helpers around them. Button tests call `Press`,
 * `Release`, `Cancel` and `Step` by hand and compare event counts. Controller tests feed finger
 * lists with `Touches`, which also runs a frame, and then read the button and the controller, so
 * the order of those calls is the scenario itself. Finger ids tie one call to the next: the same
 * id with a new phase is the same finger. The last tests cover the stick, update order, layers,
 * the singleton rule, the multi-value map and density conversion.
 */
#include <gtest/gtest.h>

#include <vector>

#include "TouchFixture.h"
#include "input/MultiValueDictionary.h"
#include "input/TouchButtonController_Stick.h"
#include "input/TouchControllerScheduler.h"
#include "input/TouchLayer.h"
#include "input/TouchUsageManager.h"
#include "input/TouchUtility.h"
#include "render/Screen.h"

using namespace UniButton;
using Engine::TouchPhase;
using Controller = TouchButtonController;

namespace {

// ---- Button alone ----

class ButtonTest : public InputTesting::TouchTest {};

// Each call is repeated on purpose: a release or cancel of a button that is already up must raise
// no second event, just like a second press.
TEST_F(ButtonTest, ClickAndToggleSequences) {
    Counts counts;
    Button& click = NewButton("Click", counts);
    click.Press();
    click.Press();  // pressed: nothing
    EXPECT_TRUE(click.Pressed());
    EXPECT_EQ(counts.down, 1);
    click.Release();
    click.Release();
    EXPECT_EQ(counts.click, 1);
    EXPECT_EQ(counts.up, 1);
    // This press ends by `Cancel`, so the click count stays at the 1 earned above while the cancel
    // count rises.
    click.Press();
    click.Cancel();
    click.Cancel();
    EXPECT_EQ(counts.click, 1);
    EXPECT_EQ(counts.cancel, 1);
    EXPECT_FALSE(click.Pressed());

    Counts toggleCounts;
    Button& toggle = NewButton("Toggle", toggleCounts);
    toggle.buttonType = Button::EButtonType::ToggleButton;
    std::vector<bool> toggles;
    // Records the state passed with each change. `Press` gives true, the second `Press` false,
    // `Toggle()` flips back to true and `Toggle(false)` switches off, which is the list compared
    // at the end.
    toggle.onToggle.Add([&toggles](bool on) { toggles.push_back(on); });
    toggle.Press();
    toggle.Release();  // ignored by toggles
    EXPECT_TRUE(toggle.Pressed());
    toggle.Press();
    EXPECT_FALSE(toggle.Pressed());
    toggle.Toggle();
    toggle.Toggle(false);
    EXPECT_EQ(toggles, (std::vector<bool>{true, false, true, false}));
    EXPECT_EQ(toggleCounts.click, 0);
}

TEST_F(ButtonTest, HeldRepeatButtonClicksAtTheDelayThenEveryPeriodAndOnRelease) {
    Counts counts;
    Button& button = NewButton("Repeat", counts);
    button.repeat.repeatButton = true;
    std::vector<float> clicks;
    // Hand-driven clock. It is advanced before each `Step`, so a click raised inside that step is
    // stamped with the time at the step's end.
    float now = 0.f;
    button.onClick.Add([&] { clicks.push_back(now); });
    button.Press();
    constexpr float step = 0.01f;
    // Stops shortly after 0.35 s, so the three clicks due at 0.25, 0.30 and 0.35 have happened but
    // the one due at 0.40 has not.
    while (now < 0.36f) {
        now += step;
        button.Step(step);
    }
    // Must be an ASSERT, because the lines below index the vector and would read past its end if
    // clicks were missing.
    ASSERT_EQ(clicks.size(), 3u);
    // A click can land up to one step after its due time; the extra tenth of a step absorbs
    // rounding in the accumulated float time.
    EXPECT_NEAR(clicks[0], 0.25f, step * 1.1f);
    EXPECT_NEAR(clicks[1], 0.30f, step * 1.1f);
    EXPECT_NEAR(clicks[2], 0.35f, step * 1.1f);
    EXPECT_TRUE(button.Pressed());
    // Clicks made by repeating do not use up the one for letting go, so the release brings the
    // count from 3 to 4.
    button.Release();
    EXPECT_EQ(clicks.size(), 4u);

    // The repeat flag, still set from the last update, makes the next press wait one period.
    button.repeat.repeating = true;
    button.Press();
    // 0.05 s is the repeat period, the gap between the clicks at 0.25 and 0.30, and not the longer
    // first delay of 0.25 s.
    EXPECT_FLOAT_EQ(button.repeat.pressedTimeRemainingBeforeNextRepeat, 0.05f);
}

TEST_F(ButtonTest, HoldOnceAndCancelOnHold) {
    Counts counts;
    Button& button = NewButton("Hold", counts);
    button.Press();
    // Thirty steps of 0.02 s give the 0.6 s expected from `PressedTime`. Steps go on after the
    // hold is reached, which proves that the hold event is raised once per press and leaves the
    // button down.
    for (int i = 0; i < 30; ++i) {
        button.Step(0.02f);
    }
    EXPECT_EQ(counts.hold, 1);
    EXPECT_TRUE(button.hold.IsHeld());
    EXPECT_TRUE(button.Pressed());
    EXPECT_NEAR(button.PressedTime(), 0.6f, 1e-4f);
    button.Release();
    EXPECT_FALSE(button.hold.IsHeld());

    Counts cancelCounts;
    Button& cancelling = NewButton("CancelOnHold", cancelCounts);
    cancelling.cancel.onHold = true;
    cancelling.repeat.repeatButton = true;
    // Moves the first repeat to 0.5 s, reached at the 25th step of 0.02 s, so that the hold and
    // the repeat compete and the cancel has to win over the click.
    cancelling.repeat.firstRepeatButtonDelay = 0.5f;
    std::vector<const char*> order;
    cancelling.onStateChange.Add(
        [&order](Button&, bool cancel) { order.push_back(cancel ? "cancel" : "change"); });
    cancelling.onHold.Add([&order] { order.push_back("hold"); });
    cancelling.Press();
    // Drops whatever the press itself recorded, so the list holds only what happens from here on.
    order.clear();
    for (int i = 0; i < 30; ++i) {
        cancelling.Step(0.02f);
    }
    EXPECT_FALSE(cancelling.Pressed());
    EXPECT_EQ(cancelCounts.click, 0);  // not even by the repeat that fell due at once
    EXPECT_EQ(order, (std::vector<const char*>{"cancel", "hold"}));
}

TEST_F(ButtonTest, DisablingCancelsOnlyWhenAsked) {
    Counts counts;
    Button& button = NewButton("B", counts);
    int enables = 0;
    // Added after the button was built, so the count covers only the `SetEnabled(true)` below.
    button.onEnable.Add([&enables] { ++enables; });
    button.Press();
    button.SetEnabled(false);
    EXPECT_TRUE(button.Pressed());
    button.SetEnabled(true);
    EXPECT_EQ(enables, 1);
    // Set while the button is still down from the first press: the same press survives one
    // disabling and is cancelled by the next, so the flag alone makes the difference.
    button.cancel.onDisable = true;
    button.SetEnabled(false);
    EXPECT_FALSE(button.Pressed());
    EXPECT_EQ(counts.cancel, 1);
    EXPECT_EQ(counts.click, 0);
}

// ---- the controller ----

class ControllerTest : public InputTesting::TouchTest {
protected:
    // Creates the shared registry of used touches before a test body adds any controller. It is
    // also the first instance that the singleton test relies on.
    ControllerTest() { world.CreateObject("Usage").AddComponent<TouchUsageManager>(); }
};

TEST_F(ControllerTest, DefaultsPressInsideClickInsideCancelOutside) {
    Counts counts;
    Button& button = NewButton("B", counts);
    Controller& controller = NewController("C", button);
    // Gives the new controller one frame without touches before the first finger lands.
    Frames(1);
    Touches({T(1, inside, TouchPhase::Began)});
    EXPECT_TRUE(button.Pressed());
    EXPECT_TRUE(controller.IsTouched());
    Touches({T(1, inside2, TouchPhase::Moved)});
    EXPECT_EQ(controller.CurrentTouchPosition(), inside2);
    // The finger moved between two points inside the zone, so lifting it there still counts as a
    // click.
    Touches({T(1, inside2, TouchPhase::Ended)});
    EXPECT_EQ(counts.click, 1);
    EXPECT_FALSE(button.Pressed());

    Touches({T(2, inside, TouchPhase::Began)});
    Touches({T(2, outside, TouchPhase::Moved)});
    EXPECT_TRUE(button.Pressed());  // only the release counts
    Touches({T(2, outside, TouchPhase::Ended)});
    EXPECT_EQ(counts.click, 1);
    EXPECT_EQ(counts.cancel, 1);

    // Starting outside every zone does nothing; nor does a finger that slides in.
    Touches({T(3, outside, TouchPhase::Began)});
    Touches({T(3, inside, TouchPhase::Moved)});
    EXPECT_FALSE(controller.IsTouched());
    Touches({T(3, inside, TouchPhase::Ended)});
    // Two presses in all, from fingers 1 and 2; finger 3 slid in from outside and added none.
    EXPECT_EQ(counts.down, 2);
}

TEST_F(ControllerTest, ExclusiveTouchesAreNotSharedAndSharedOnesAre) {
    Counts a;
    Counts b;
    Button& first = NewButton("A", a);
    Button& second = NewButton("B", b);
    Controller& one = NewController("One", first);
    Controller& two = NewController("Two", second);
    Frames(1);
    Touches({T(1, inside, TouchPhase::Began)});
    // Exactly one of the two must be pressed. Which one gets the finger is left open, so the test
    // does not depend on the order in which the controllers run.
    EXPECT_NE(first.Pressed(), second.Pressed());
    EXPECT_TRUE(TouchUsageManager::IsTouchUsedExclusively(1));
    // A second finger goes to the free controller; the busy one takes no other touch.
    Touches({T(1, inside, TouchPhase::Stationary), T(2, inside2, TouchPhase::Began)});
    EXPECT_TRUE(first.Pressed());
    EXPECT_TRUE(second.Pressed());
    EXPECT_NE(one.CurrentTouchIndex(), two.CurrentTouchIndex());
    Touches({T(1, inside, TouchPhase::Ended), T(2, inside2, TouchPhase::Ended)});
    // The exclusive claim must end with the touch, or the id would stay blocked for the other
    // controllers.
    EXPECT_FALSE(TouchUsageManager::IsTouchUsedExclusively(1));

    // Changed while no finger is down, so the next touch is handled under the shared mode from its
    // start.
    one.touchUsageMode = Controller::ETouchUsageMode::DontUseTouchExclusively;
    two.touchUsageMode = Controller::ETouchUsageMode::DontUseTouchExclusively;
    Touches({T(3, inside, TouchPhase::Began)});
    EXPECT_TRUE(first.Pressed());
    EXPECT_TRUE(second.Pressed());
    EXPECT_EQ(one.CurrentTouchIndex(), 3);
    EXPECT_EQ(two.CurrentTouchIndex(), 3);
}

// Three controllers share one finger, with the caller at order 5 between a lower one at 0 and a
// higher one at 9. The caller finishes first, and each case states which of the others must then
// be cancelled. Cancelling lesser priorities, for example, hits order 0 and spares order 9.
TEST_F(ControllerTest, ASuccessfulReleaseCancelsTheOthersOnTheTouch) {
    struct Case {
        Controller::EOtherTouchCancelMode mode;
        int lowerOrder;
        bool lowerCancelled;
        bool higherCancelled;
    };
    const Case cases[] = {
        {Controller::EOtherTouchCancelMode::DontCancel, 0, false, false},
        {Controller::EOtherTouchCancelMode::CancelAllOtherTouchesOnRelease, 0, true, true},
        {Controller::EOtherTouchCancelMode::CancelLesserPriorityTouchOnRelease, 0, true, false},
    };
    // Every case gets its own finger id, so nothing remembered about an earlier touch can affect
    // it.
    int finger = 10;
    for (const Case& c : cases) {
        Counts main;
        Counts low;
        Counts high;
        Button& mainButton = NewButton("Main", main);
        Button& lowButton = NewButton("Low", low);
        Button& highButton = NewButton("High", high);
        Controller& caller = NewController("Caller", mainButton);
        Controller& lower = NewController("Lower", lowButton);
        Controller& higher = NewController("Higher", highButton);
        for (Controller* each : {&caller, &lower, &higher}) {
            // With exclusive use only one of the three could take the finger, and there would be
            // nobody left to cancel.
            each->touchUsageMode = Controller::ETouchUsageMode::DontUseTouchExclusively;
        }
        caller.otherTouchCancelMode = c.mode;
        caller.SetTouchSortingOrder(5);
        lower.SetTouchSortingOrder(c.lowerOrder);
        higher.SetTouchSortingOrder(9);
        // Both others stay on the touch after it ends: they never end on a release.
        lower.touchEndMode = Controller::ETouchEndMode::EndOnHold;
        higher.touchEndMode = Controller::ETouchEndMode::EndOnHold;
        // Far longer than the few frames held below, so neither of the others can complete by
        // itself; a cancel seen before the lift must come from the caller.
        lower.hold.minimumHoldDuration = 100.f;
        higher.hold.minimumHoldDuration = 100.f;
        caller.touchEndMode = Controller::ETouchEndMode::EndOnHold;
        // Lets the caller complete its click while the finger is still down. The lift would cancel
        // the other two as unfinished holds, so the counts have to be read before it.
        caller.hold.minimumHoldDuration = 0.05f;
        Frames(1);
        Touches({T(finger, inside, TouchPhase::Began)});
        ASSERT_TRUE(lowButton.Pressed());
        Hold(5, {T(finger, inside, TouchPhase::Stationary)});
        // The streamed mode value identifies the failing case in the test output.
        EXPECT_EQ(main.click, 1) << static_cast<int>(c.mode);
        EXPECT_EQ(low.cancel, c.lowerCancelled ? 1 : 0) << static_cast<int>(c.mode);
        EXPECT_EQ(high.cancel, c.higherCancelled ? 1 : 0) << static_cast<int>(c.mode);
        Touches({T(finger, inside, TouchPhase::Ended)});
        for (Controller* each : {&caller, &lower, &higher}) {
            // Controllers left over from this case would take part in the next one, as all of them
            // are touched at the same point. They are destroyed, and a frame is run, before new
            // ones are built.
            Engine::Destroy(&each->sceneObject());
        }
        Frames(1);
        ++finger;
    }
}

TEST_F(ControllerTest, ATouchTransfersToAnotherFreeFingerWhenItLifts) {
    Counts counts;
    Button& button = NewButton("B", counts);
    Controller& controller = NewController("C", button);
    Frames(1);
    Touches({T(1, inside, TouchPhase::Began)});
    Touches({T(1, inside, TouchPhase::Stationary), T(2, inside2, TouchPhase::Began)});
    // Finger 1 lifts while finger 2 is already resting in the zone. The controller moves to finger
    // 2 with the button still down, and the exclusive claim moves from id 1 to id 2.
    Touches({T(1, inside, TouchPhase::Ended), T(2, inside2, TouchPhase::Stationary)});
    EXPECT_TRUE(button.Pressed());
    EXPECT_EQ(controller.CurrentTouchIndex(), 2);
    // A transfer is neither a click nor a cancel; the click comes when finger 2 lifts.
    EXPECT_EQ(counts.click + counts.cancel, 0);
    EXPECT_TRUE(TouchUsageManager::IsTouchUsedExclusively(2));
    EXPECT_FALSE(TouchUsageManager::IsTouchUsedExclusively(1));
    Touches({T(2, inside2, TouchPhase::Ended)});
    EXPECT_EQ(counts.click, 1);

    // Without transfer the lift ends the press.
    controller.touchTransfertMode = Controller::ETouchTransfertMode::DontTransfertTouch;
    Touches({T(3, inside, TouchPhase::Began)});
    Touches({T(3, inside, TouchPhase::Stationary), T(4, inside2, TouchPhase::Began)});
    Touches({T(3, inside, TouchPhase::Ended), T(4, inside2, TouchPhase::Stationary)});
    EXPECT_FALSE(button.Pressed());
    // One click from finger 2 above and one from finger 3, which lifted inside the zone. The
    // resting finger 4 does not keep the press alive.
    EXPECT_EQ(counts.click, 2);
}

TEST_F(ControllerTest, CancelWhenCursorOutOfZoneUnlessAnotherFingerTakesOver) {
    Counts counts;
    Button& button = NewButton("B", counts);
    Controller& controller = NewController("C", button);
    controller.touchCancelationMode = Controller::ETouchCancelationMode::CancelWhenCursorOutOfZone;
    Frames(1);
    Touches({T(1, inside, TouchPhase::Began)});
    // In this mode the move itself cancels, without waiting for the lift as the default does.
    Touches({T(1, outside, TouchPhase::Moved)});
    EXPECT_FALSE(button.Pressed());
    EXPECT_EQ(counts.cancel, 1);
    Touches({T(1, outside, TouchPhase::Ended)});

    Touches({T(2, inside, TouchPhase::Began)});
    Touches({T(2, inside, TouchPhase::Stationary), T(3, inside2, TouchPhase::Began)});
    Touches({T(2, outside, TouchPhase::Moved), T(3, inside2, TouchPhase::Stationary)});
    // The free finger held inside takes over: no cancel, no click.
    EXPECT_TRUE(button.Pressed());
    EXPECT_EQ(controller.CurrentTouchIndex(), 3);
    // Still the one cancel from finger 1; its later lift and the takeover by finger 3 added none.
    EXPECT_EQ(counts.cancel, 1);
    EXPECT_EQ(counts.click, 0);
}

TEST_F(ControllerTest, TwoTapsNeededWithinTheRemanence) {
    Counts counts;
    Button& button = NewButton("B", counts);
    Controller& controller = NewController("C", button);
    controller.clickCountRules.numberOfClickNeeded = 2;
    Frames(1);
    // The first tap is only counted. The button goes down when the second finger lands, and
    // lifting that finger gives one click for the two taps.
    Touches({T(1, inside, TouchPhase::Began)});
    EXPECT_FALSE(button.Pressed());
    Touches({T(1, inside, TouchPhase::Ended)});
    Touches({T(2, inside, TouchPhase::Began)});
    EXPECT_TRUE(button.Pressed());
    Touches({T(2, inside, TouchPhase::Ended)});
    EXPECT_EQ(counts.click, 1);

    // Slower than 0.1 s: the second tap counts as a first one.
    Frames(10);
    Touches({T(3, inside, TouchPhase::Began)});
    Touches({T(3, inside, TouchPhase::Ended)});
    // Eight frames without any finger outlast the 0.1 s during which a tap is remembered, so the
    // count starts again at one.
    Hold(8, {});
    Touches({T(4, inside, TouchPhase::Began)});
    EXPECT_FALSE(button.Pressed());
}

TEST_F(ControllerTest, DontNeedToTapTakesASlidingFingerOneFrameLate) {
    Counts counts;
    Button& button = NewButton("B", counts);
    Controller& controller = NewController("C", button);
    controller.touchStartMode = Controller::ETouchStartMode::DontNeedToTap;
    Frames(1);
    Touches({T(1, outside, TouchPhase::Began)});
    Touches({T(1, inside, TouchPhase::Moved)});
    EXPECT_TRUE(button.Pressed());
    Touches({T(1, inside, TouchPhase::Ended)});
    // A finger that lands directly in the zone is not taken in the frame where it begins, but in
    // the next one. The finger above had begun a frame earlier, outside, so it pressed as soon as
    // it slid in.
    Touches({T(2, inside, TouchPhase::Began)});
    EXPECT_FALSE(button.Pressed());
    Touches({T(2, inside, TouchPhase::Stationary)});
    EXPECT_TRUE(button.Pressed());
}

TEST_F(ControllerTest, EndOnHoldClicksWhileDownAndAnEarlyLiftCancels) {
    Counts counts;
    Button& button = NewButton("B", counts);
    Controller& controller = NewController("C", button);
    controller.touchEndMode = Controller::ETouchEndMode::EndOnHold;
    Frames(1);
    Touches({T(1, inside, TouchPhase::Began)});
    // Brackets the default hold time: no click after 24 held frames, one click by the 27th.
    Hold(24, {T(1, inside, TouchPhase::Stationary)});
    EXPECT_EQ(counts.click, 0);
    Hold(3, {T(1, inside, TouchPhase::Stationary)});
    EXPECT_EQ(counts.click, 1);
    EXPECT_FALSE(controller.IsTouched());
    // The click has already ended the touch, so this lift must add nothing; the counts below
    // confirm it.
    Touches({T(1, inside, TouchPhase::Ended)});

    Touches({T(2, inside, TouchPhase::Began)});
    Hold(5, {T(2, inside, TouchPhase::Stationary)});
    // Lifting after five frames is too early for the hold, so it cancels even though the finger is
    // inside the zone.
    Touches({T(2, inside, TouchPhase::Ended)});
    EXPECT_EQ(counts.click, 1);
    EXPECT_EQ(counts.cancel, 1);
}

TEST_F(ControllerTest, SwipeEndsAndCancels) {
    // Pixels per centimetre, since an inch is 2.54 cm. At 96 dpi this is about 37.8 pixels, which
    // would put `far` about 121 pixels to the right of the start.
    const float cm = Engine::Screen::dpi() / 2.54f;
    const Engine::Vector2 far = inside + Engine::Vector2{3.2f * cm, 0.f};
    struct Case {
        Controller::ETouchEndMode end;
        Controller::ETouchCancelationMode cancel;
        int clicksOnSwipe;  // one pass after the swipe is seen
        int cancelsOnSwipe;
        int clicksOnEarlyLift;
    };
    const Case cases[] = {
        {Controller::ETouchEndMode::EndOnSwipe,
         Controller::ETouchCancelationMode::CancelWhenReleaseOutOfZone, 1, 0, 0},
        {Controller::ETouchEndMode::EndOnSwipeOrOnRelease,
         Controller::ETouchCancelationMode::CancelWhenReleaseOutOfZone, 1, 0, 1},
        {Controller::ETouchEndMode::EndOnRelease,
         Controller::ETouchCancelationMode::CancelWhenSwiped, 0, 1, 1},
    };
    int finger = 1;
    for (const Case& c : cases) {
        Counts counts;
        Button& button = NewButton("B", counts);
        Controller& controller = NewController("C", button, false);
        controller.touchEndMode = c.end;
        controller.touchCancelationMode = c.cancel;
        std::vector<bool> swipes;
        controller.onSwipe.Add([&swipes](bool on) { swipes.push_back(on); });
        Frames(1);
        Touches({T(finger, inside, TouchPhase::Began)});
        // The swipe is detected in this frame but acted on in the next, so the button is still
        // down here and the counts are checked after one more frame.
        Touches({T(finger, far, TouchPhase::Moved)});
        EXPECT_TRUE(controller.IsSwiping());
        EXPECT_TRUE(button.Pressed());
        Touches({T(finger, far, TouchPhase::Stationary)});
        EXPECT_EQ(counts.click, c.clicksOnSwipe) << static_cast<int>(c.end);
        EXPECT_EQ(counts.cancel, c.cancelsOnSwipe) << static_cast<int>(c.end);
        EXPECT_FALSE(button.Pressed());
        // Whether the swipe ends the press or cancels it, the listener hears true when it starts
        // and false when the touch is dropped.
        EXPECT_EQ(swipes, (std::vector<bool>{true, false}));
        Touches({T(finger, far, TouchPhase::Ended)});
        ++finger;

        // Lifting before any swipe.
        Touches({T(finger, inside, TouchPhase::Began)});
        Touches({T(finger, inside, TouchPhase::Ended)});
        // Counts add up over both fingers of a case. `EndOnSwipeOrOnRelease` gives 1 for the swipe
        // plus 1 for the early lift, while `EndOnSwipe` stays at 1 because a lift without a swipe
        // does not click.
        EXPECT_EQ(counts.click, c.clicksOnSwipe + c.clicksOnEarlyLift) << static_cast<int>(c.end);
        ++finger;
        // Destroyed while `swipes` still exists, because the listener holds a reference to that
        // local vector.
        Engine::Destroy(&controller.sceneObject());
        Frames(1);
    }
}

TEST_F(ControllerTest, ToggleButtonUnderAController) {
    Counts counts;
    Button& button = NewButton("B", counts);
    button.buttonType = Button::EButtonType::ToggleButton;
    NewController("C", button);
    Frames(1);
    // A toggle changes when the finger lands and ignores the lift, so the first tap leaves it on
    // and the second leaves it off.
    Touches({T(1, inside, TouchPhase::Began)});
    Touches({T(1, inside, TouchPhase::Ended)});
    EXPECT_TRUE(button.Pressed());
    Touches({T(2, inside, TouchPhase::Began)});
    Touches({T(2, inside, TouchPhase::Ended)});
    EXPECT_FALSE(button.Pressed());
    // A cancelled touch that switched it on switches it off again.
    Touches({T(3, inside, TouchPhase::Began)});
    EXPECT_TRUE(button.Pressed());
    Touches({T(3, outside, TouchPhase::Moved)});
    Touches({T(3, outside, TouchPhase::Ended)});
    EXPECT_FALSE(button.Pressed());
}

TEST_F(ControllerTest, DisablingTheControllerOrItsButtonCancels) {
    Counts counts;
    Button& button = NewButton("B", counts);
    Controller& controller = NewController("C", button);
    Frames(1);
    Touches({T(1, inside, TouchPhase::Began)});
    // Takes effect at once: the press is cancelled and the finger given up before another frame
    // runs.
    controller.SetEnabled(false);
    EXPECT_FALSE(button.Pressed());
    EXPECT_EQ(counts.cancel, 1);
    EXPECT_FALSE(TouchUsageManager::IsTouchUsedExclusively(1));
    controller.SetEnabled(true);
    Touches({T(1, inside, TouchPhase::Ended)});
    Touches({T(2, inside, TouchPhase::Began)});
    ASSERT_TRUE(button.Pressed());
    button.SetEnabled(false);
    // The controller needs a frame to react to its disabled button. `cancel.onDisable` is not set
    // here, so the cancel comes from the controller.
    Touches({T(2, inside, TouchPhase::Stationary)});
    EXPECT_FALSE(button.Pressed());
    EXPECT_EQ(counts.cancel, 2);
    EXPECT_EQ(counts.click, 0);
    button.SetEnabled(true);
    Touches({T(2, inside, TouchPhase::Ended)});
    Touches({T(3, inside, TouchPhase::Began)});
    EXPECT_TRUE(button.Pressed());
}

TEST_F(ControllerTest, ControllerWithoutButtonStillFollowsAndSwipes) {
    // No button and no zone are given, so a finger at `outside` is accepted, and `buttonEnabled`
    // reports true although there is no button to ask.
    auto& controller = world.CreateObject("C").AddComponent<Controller>();
    int afterUpdates = 0;
    controller.afterUpdate.Add([&afterUpdates] { ++afterUpdates; });
    Frames(1);
    Touches({T(1, outside, TouchPhase::Began)});
    EXPECT_TRUE(controller.IsTouched());
    EXPECT_TRUE(controller.buttonEnabled());
    Touches({T(1, outside + Engine::Vector2{200.f, 0.f}, TouchPhase::Moved)});
    EXPECT_TRUE(controller.IsSwiping());
    // One update for the empty frame and one for each of the two touch frames.
    EXPECT_EQ(afterUpdates, 3);
}

TEST_F(ControllerTest, MouseButtonsCountAsTouches) {
    Counts counts;
    Button& button = NewButton("B", counts);
    NewController("C", button);
    Frames(1);
    // Mouse state goes in through `feed`, ahead of the frame that should see it. The position is
    // set once and stays inside the zone for the later button changes, so the release clicks.
    feed.Add([this] {
        Engine::Input::SetMousePosition(inside);
        Engine::Input::SetMouseButton(0, true);
    });
    Frames(1);
    EXPECT_TRUE(button.Pressed());
    feed.Add([] { Engine::Input::SetMouseButton(0, false); });
    Frames(1);
    EXPECT_EQ(counts.click, 1);
    // The right button is not in the filter.
    feed.Add([] { Engine::Input::SetMouseButton(1, true); });
    Frames(1);
    EXPECT_FALSE(button.Pressed());
}

TEST_F(ControllerTest, ForceStartTouchTakesAFingerAnywhereAndCancelsItsOtherUsers) {
    Counts a;
    Counts b;
    Button& first = NewButton("A", a);
    Button& second = NewButton("B", b);
    NewController("One", first);
    Controller& forced = NewController("Forced", second);
    Frames(1);
    Touches({T(1, inside, TouchPhase::Began)});
    // The rest needs this finger to be held by the first controller, so the test stops here if it
    // is not.
    ASSERT_TRUE(first.Pressed());
    std::vector<bool> swipes;
    forced.onSwipe.Add([&swipes](bool on) { swipes.push_back(on); });
    // Works immediately, without a frame in between: the second button goes down, the first is
    // cancelled despite its exclusive claim, and the swipe listener is told true.
    forced.ForceStartTouch(1, true);
    EXPECT_TRUE(second.Pressed());
    EXPECT_FALSE(first.Pressed());
    EXPECT_EQ(a.cancel, 1);
    EXPECT_EQ(swipes, (std::vector<bool>{true}));
    // A finger that is not there starts nothing.
    Counts c;
    Button& third = NewButton("C", c);
    Controller& other = NewController("Other", third);
    // No finger with id 42 was ever fed, so the controller must stay untouched.
    other.ForceStartTouch(42, false);
    EXPECT_FALSE(other.IsTouched());
    forced.onSwipe.Clear();  // `swipes` goes before the world
}

// ---- stick, scheduler, layers, registry ----

TEST_F(ControllerTest, StickWithinAndBeyondItsAmplitude) {
    Counts counts;
    Button& button = NewButton("B", counts);
    Controller& controller = NewController("C", button, false);
    auto& stick =
        world.CreateObject("Stick").AddComponent<TouchButtonController_Stick>(&controller);
    const float cm = TouchUtility::CentimetersToPixel();
    Frames(1);
    Touches({T(1, inside, TouchPhase::Began)});
    Touches({T(1, inside + Engine::Vector2{cm, 0.f}, TouchPhase::Moved)});
    // Called by hand after each touch frame, so the stick reads the controller's latest finger
    // position.
    stick.UpdateStick();
    // One centimetre gives half deflection, which makes the full amplitude 2 cm.
    EXPECT_NEAR(stick.Stick().x, 0.5f, 1e-3f);
    EXPECT_NEAR(stick.Stick().y, 0.f, 1e-3f);
    // At 4 cm the value stops at 1, and the start point is dragged along to 4 - 2 = 2 cm from
    // where the finger landed, so moving back responds at once.
    Touches({T(1, inside + Engine::Vector2{4.f * cm, 0.f}, TouchPhase::Moved)});
    stick.UpdateStick();
    EXPECT_NEAR(stick.Stick().x, 1.f, 1e-3f);
    // Pulled to 2 cm behind the finger.
    EXPECT_NEAR(controller.StartTouchPosition().x, inside.x + 2.f * cm, 1e-2f);
    Touches({T(1, inside, TouchPhase::Ended)});
    stick.UpdateStick();
    EXPECT_EQ(stick.Stick(), Engine::Vector2{});
}

TEST_F(ControllerTest, SchedulerRunsControllersByLayerThenOrder) {
    auto& scheduler = world.CreateObject("Scheduler").AddComponent<TouchControllerScheduler>();
    TouchLayer::AddLayerOnTop("Game");
    TouchLayer::AddLayerOnTop("Menu");
    std::vector<std::string> order;
    // `order` is captured by reference because all listeners share it, and `name` by value because
    // it is a parameter that is gone once this lambda returns.
    auto add = [&](const char* name, const std::string& layer, int sortingOrder) {
        auto& controller = world.CreateObject(name).AddComponent<Controller>();
        controller.SetTouchSortingLayerName(layer);
        controller.SetTouchSortingOrder(sortingOrder);
        controller.afterUpdate.Add([&order, name] { order.emplace_back(name); });
        return &controller;
    };
    add("GameLow", "Game", 0);
    add("MenuLow", "Menu", 0);
    add("GameHigh", "Game", 3);
    Controller* none = add("NoLayer", "Nowhere", 99);
    EXPECT_EQ(none->TouchSortingLayerID(), -1);
    // In this first frame the scheduler takes over the controllers. Its run order is discarded
    // below, and the next frame is the one compared.
    Frames(1);
    EXPECT_TRUE(none->manageByScheduler());
    order.clear();
    Frames(1);
    // The layer decides before the sorting order: `MenuLow` with 0 runs ahead of `GameHigh` with
    // 3. An unknown layer has id -1, so `NoLayer` comes last despite its 99. The exact list also
    // shows that each controller updates once per frame.
    EXPECT_EQ(order, (std::vector<std::string>{"MenuLow", "GameHigh", "GameLow", "NoLayer"}));
    EXPECT_FALSE(scheduler.isSortingDirty());

    // Removing a layer moves the ones above it down.
    TouchLayer::RemoveLayer("Game");
    EXPECT_EQ(TouchLayer::TouchLayerNameToID("Menu"), 0);
    EXPECT_EQ(TouchLayer::TouchLayerIDToName(1), "");
    EXPECT_EQ(TouchLayer::TouchLayerIDToName(-1), "");
    TouchLayer::AddLayerOnTop("Menu");
    // Adding a name that already exists leaves it where it was and creates no second entry.
    EXPECT_EQ(TouchLayer::TouchLayerNameToID("Menu"), 0);
}

TEST_F(ControllerTest, SecondSingletonsWarnAndGo) {
    // Held through a `Ref` so that the test can still ask whether the object is alive after it has
    // been destroyed.
    const Engine::Ref<Engine::SceneObject> twin(world.CreateObject("Twin"));
    twin->AddComponent<TouchUsageManager>();
    Frames(1);
    EXPECT_TRUE(
        log().Contains(Engine::LogType::Warning, "A singleton can only be instantiated once!"));
    // The whole object carrying the second instance goes, not just the component, while the
    // instance made by the fixture stays registered.
    EXPECT_FALSE(twin.IsLive());
    EXPECT_NE(TouchUsageManager::Instance(), nullptr);
}

TEST(MultiValueDictionaryTest, KeysLiveWhileTheirSetIsNotEmpty) {
    MultiValueDictionary<int, int> map;
    map.Add(1, 10);
    map.Add(1, 11);
    map.Add(2, 20);
    EXPECT_TRUE(map.ContainsValue(1, 11));
    map.Remove(1, 10);
    map.RemoveWhere(1, [](int v) { return v == 11; });
    // Removing 10 and then 11 empties the set, and the key goes with it, so the lookup gives a
    // null pointer. Passing true as the second argument yields an empty set instead.
    EXPECT_EQ(map.GetValues(1), nullptr);
    EXPECT_TRUE(map.GetValues(1, true).empty());
    MultiValueDictionary<int, int> other;
    other.Add(2, 21);
    map.Merge(other);
    // Merging joins the sets of a shared key: 20 from this map and 21 from the other.
    EXPECT_EQ(map.GetValues(2)->size(), 2u);
}

TEST(TouchUtilityTest, DensityConversions) {
    const float dpi = TouchUtility::DPI();
    EXPECT_GT(dpi, 0.f);
    // The two factors must be reciprocals, so a length converted to pixels and back keeps its
    // value within float rounding.
    EXPECT_NEAR(TouchUtility::PixelToCentimeter() * TouchUtility::CentimetersToPixel(), 1.f, 1e-5f);
    EXPECT_NEAR(TouchUtility::CentimetersToPixel(), dpi / 2.54f, 1e-4f);
}

}  // namespace
