/*
 * Exercises single controllers, the groups and activators that switch them, and the hubs, links
 * and slaves that tie them together. Recording controllers list their on and off calls, so many
 * tests clear what creation added and then compare the list. An activator's index change turns the
 * old group off, sparing what the new group also contains, and turns the new group on. Delays run
 * on simulated time: a test steps a number of frames of a given length to land just before or just
 * after the due moment.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "activation_fixture.h"
#include "anim/Animator.h"
#include "engine/Time.h"
#include "presentation/activation/ActivationControllerHub.h"
#include "presentation/activation/ActivationControllerLinks.h"
#include "presentation/activation/ActivationGroup.h"
#include "presentation/activation/Activator.h"
#include "presentation/activation/AnimatorControllers.h"

using namespace UniActivation;
using activationtest::ActivationTest;
using activationtest::RecordingController;
using Calls = std::vector<std::string>;

namespace {

// ---- one controller ----

TEST_F(ActivationTest, ConfiguredStateIsAppliedAsARuntimeChangeWhenCreated) {
    RecordingController& on = Controller("On", true);
    RecordingController& off = Controller("Off", false);
    EXPECT_EQ(on.calls, Calls{"on"});
    EXPECT_EQ(off.calls, Calls{"off"});
    // Creation goes through the runtime path, recorded as "on" rather than "first on", and leaves
    // the activation in progress until something reports its end.
    EXPECT_FALSE(on.FirstActive());
    EXPECT_TRUE(on.ActivationInProgress());
    EXPECT_FALSE(off.sceneObject().activeSelf());

    // The same state again changes nothing now that the first change is behind.
    on.SetActive(true);
    EXPECT_EQ(on.calls, Calls{"on"});
}

TEST_F(ActivationTest, FirstStateIsImmediateAndLeavesTheFirstFlag) {
    RecordingController& c = Add<RecordingController>("C", [](RecordingController& r) {
        r.active = true;
        r.deactiveDelay = 5.f;
    });
    int notified = 0;
    // Subscribed after creation, so the initial "on" is not counted and the single notification
    // belongs to the first-state call.
    c.onActiveChange.Add([&](ActivationControllerBase&) { ++notified; });
    c.SetFirstActiveState(false);
    EXPECT_EQ(c.calls, (Calls{"on", "first off"}));
    EXPECT_FALSE(c.Active());
    EXPECT_EQ(notified, 1);
    // The 5 s deactivation delay was bypassed, not merely started: the controller is already off
    // and nothing is left waiting.
    EXPECT_FALSE(c.HasPendingDeactivation());
}

TEST_F(ActivationTest, DelaysCountScaledGameTime) {
    RecordingController& c = Controller("C", false, 0.5f, 0.f);
    c.Clear();
    c.SetActive(true);
    EXPECT_TRUE(c.HasPendingActivation());
    EXPECT_FALSE(c.Active());

    // The scale is global, so it has to go back to 1 before the delay can run. The 100 frames add
    // up to 2 s, four times the delay, and still must not fire it.
    Engine::Time::SetTimeScale(0.f);
    Frames(100, 0.02f);
    EXPECT_TRUE(c.calls.empty());

    Engine::Time::SetTimeScale(1.f);
    // 24 frames make 0.48 s, just short of the 0.5 s delay; the next two reach 0.52 s. Stopping on
    // either side of frame 25 keeps float rounding from deciding the result.
    Frames(24, 0.02f);
    EXPECT_TRUE(c.calls.empty());
    Frames(2, 0.02f);
    EXPECT_EQ(c.calls, Calls{"on"});
    EXPECT_TRUE(c.Active());
}

TEST_F(ActivationTest, ARepeatedRequestRestartsItsDelayButLeavesTheOtherDirection) {
    RecordingController& c = Controller("C", true, 0.4f, 0.2f);
    // Half a second lets anything from creation settle before the recorded calls are cleared.
    Frames(25, 0.02f);
    c.Clear();

    // Timeline from here: off is requested at 0 s and due at 0.2 s, on is requested at 0.1 s and
    // due at 0.5 s. At 0.22 s only the off has happened. The second on request comes at 0.32 s and
    // moves the due time to 0.72 s.
    c.SetActive(false);  // due in 0.2 s
    Frames(5, 0.02f);
    c.SetActive(true);  // due in 0.4 s; the deactivation stays pending
    Frames(6, 0.02f);
    EXPECT_EQ(c.calls, Calls{"off"});
    c.SetActive(false);  // already off: nothing is requested
    Frames(5, 0.02f);
    c.SetActive(true);  // restarts: due 0.4 s from now
    Frames(15, 0.02f);
    // Now at 0.62 s, past the first request's 0.5 s, so that request was replaced rather than kept
    // beside the new one.
    EXPECT_EQ(c.calls, Calls{"off"});
    // Reaches 0.74 s, just past the restarted due time, and the activation is recorded once.
    Frames(6, 0.02f);
    EXPECT_EQ(c.calls, (Calls{"off", "on"}));
}

TEST_F(ActivationTest, DelayedActivationHappensWhileTheControllerObjectIsHidden) {
    RecordingController& c = Controller("C", false, 0.1f);
    // The point of the test: the object is inactive, so the delay cannot depend on updates that
    // only an active object receives.
    ASSERT_FALSE(c.sceneObject().activeSelf());
    c.SetActive(true);
    Frames(6, 0.02f);
    EXPECT_TRUE(c.Active());
    EXPECT_TRUE(c.sceneObject().activeSelf());
}

TEST_F(ActivationTest, PendingChangeOfADestroyedControllerIsDropped) {
    RecordingController& c = Controller("C", false, 0.1f);
    c.SetActive(true);
    // The controller reference is dead after this. The frames that follow pass the 0.1 s due time,
    // when a leftover timer would reach for the destroyed controller.
    world.DestroyImmediate(c.sceneObject());
    Frames(10, 0.02f);
    EXPECT_TRUE(log().Lines(Engine::LogType::Error).empty());
}

// ---- groups and activators ----

TEST_F(ActivationTest, SwitchingMenuToPlayKeepsTheSharedController) {
    RecordingController& title = Controller("Title", true);
    RecordingController& hud = Controller("Hud", false);
    RecordingController& background = Controller("Background", true);
    Activator& screens = ActivatorOf({{&title, &background}, {&hud, &background}}, 0);
    // Creation recorded a call on these three; clearing them lets the checks below see just the
    // switch.
    for (auto* c : {&title, &hud, &background}) {
        c->Clear();
    }

    screens.SetSelectedIndex(1);
    EXPECT_EQ(screens.SelectedIndex(), 1);
    EXPECT_EQ(hud.calls, Calls{"on"});
    EXPECT_EQ(title.calls, Calls{"off"});
    // An empty list is stricter than checking that it is active: it also rules out a quick off and
    // on, which would restart a shared panel's transition.
    EXPECT_TRUE(background.calls.empty());
    EXPECT_TRUE(background.Active());

    // Selecting the current index again is a no-op, so Hud's list does not grow.
    screens.SetSelectedIndex(1);
    EXPECT_EQ(hud.calls, Calls{"on"});
}

TEST_F(ActivationTest, FirstActiveStateHidesTheOthersAtOnceWithoutDelays) {
    RecordingController& menu = Controller("Menu", true, 0.f, 1.f);
    RecordingController& play = Controller("Play", false);
    Activator& screens = ActivatorOf({{&menu}, {&play}}, 0);
    menu.Clear();

    screens.SetFirstActiveState(1);
    // The call is recorded as a first state, and Menu's 1 s deactivation delay is skipped.
    EXPECT_EQ(menu.calls, Calls{"first off"});
    EXPECT_FALSE(menu.sceneObject().activeSelf());
    EXPECT_FALSE(menu.HasPendingDeactivation());
    EXPECT_TRUE(play.Active());
}

TEST_F(ActivationTest, AnIndexPastTheGroupsHidesThemAllAndIsStored) {
    RecordingController& a = Controller("A", true);
    RecordingController& b = Controller("B", false);
    Activator& activator = ActivatorOf({{&a}, {&b}}, 0);

    // From index 0, the request for 5 clamps to 1, which differs from the current index, so the
    // switch goes ahead. The raw 5 is stored and no group is shown.
    activator.SetSelectedIndex(5);
    EXPECT_EQ(activator.SelectedIndex(), 5);
    EXPECT_FALSE(a.Active());
    EXPECT_FALSE(b.Active());

    activator.SetSelectedIndex(1);
    EXPECT_EQ(activator.SelectedIndex(), 1);
    EXPECT_FALSE(a.Active());
    EXPECT_TRUE(b.Active());

    // Clamped to the last group, 7 is where the activator already is.
    activator.SetSelectedIndex(7);
    // The stored value is still 1, not 7: when the clamped request equals the current index, the
    // call changes nothing. The result of an index past the end therefore depends on where the
    // activator stood.
    EXPECT_EQ(activator.SelectedIndex(), 1);
    EXPECT_TRUE(b.Active());
}

TEST_F(ActivationTest, GroupSwitchesObjectsComponentsAndTheirOppositesButNotWhatTheSelectedUses) {
    auto& shared = world.CreateObject("Shared");
    auto& menuOnly = world.CreateObject("MenuOnly");
    auto& playOnly = world.CreateObject("PlayOnly");
    auto& hiddenInMenu = world.CreateObject("HiddenInMenu");
    auto& menuComponent = Add<RecordingController>("MenuComponent");
    auto& sharedComponent = Add<RecordingController>("SharedComponent");
    ActivationGroup menu;
    menu.sceneObjects = {&shared, &menuOnly};
    menu.components = {&menuComponent, &sharedComponent};
    menu.sceneObjectsToDeactivate = {&hiddenInMenu};
    ActivationGroup play;
    play.sceneObjects = {&shared, &playOnly};
    play.components = {&sharedComponent};

    // Objects and components in the group go on, while those listed for deactivation go the
    // opposite way.
    menu.Activate(true, nullptr, false);
    EXPECT_TRUE(shared.activeSelf());
    EXPECT_TRUE(menuOnly.activeSelf());
    EXPECT_FALSE(hiddenInMenu.activeSelf());
    EXPECT_TRUE(menuComponent.enabled());

    // The second argument is the group about to be shown. Whatever it contains is spared, so the
    // shared object and component stay on while the menu's own ones go off.
    menu.Activate(false, &play, false);
    EXPECT_TRUE(shared.activeSelf());
    EXPECT_FALSE(menuOnly.activeSelf());
    EXPECT_TRUE(hiddenInMenu.activeSelf());
    EXPECT_FALSE(menuComponent.enabled());
    EXPECT_TRUE(sharedComponent.enabled());

    // With no next group nothing is spared, and the shared entries are switched off as well.
    menu.Activate(false, nullptr, false);
    EXPECT_FALSE(shared.activeSelf());
    EXPECT_FALSE(sharedComponent.enabled());
    EXPECT_TRUE(menu.Contains(shared));
    EXPECT_FALSE(menu.Contains(playOnly));
    // The cast makes this a lookup of a plain component, which is how the group lists it.
    EXPECT_TRUE(play.Contains(static_cast<Engine::Component&>(sharedComponent)));
}

TEST_F(ActivationTest, ForceActiveAndForceReset) {
    RecordingController& a = Controller("A", true);
    RecordingController& b = Controller("B", false);
    Activator& activator = ActivatorOf({{&a}, {&b}}, 0);
    a.Clear();

    // Shows group 1 on top of the selected group without hiding that one, so both are active.
    activator.ForceActive(1);
    EXPECT_TRUE(a.Active());
    EXPECT_TRUE(b.Active());
    // There is no group 4, and the call has to be harmless.
    activator.ForceActive(4);

    activator.ForceReset();
    // The selected group is also turned off and then on again, rather than left as it was. That is
    // how a reset clears what was forced on beside it.
    EXPECT_EQ(a.calls, (Calls{"off", "on"}));
    EXPECT_TRUE(a.Active());
    EXPECT_FALSE(b.Active());
}

TEST_F(ActivationTest, StoredIndexIsClampedWhenCreatedAndGroupsAreLeftAlone) {
    RecordingController& a = Controller("A", false);
    RecordingController& b = Controller("B", false);
    Activator& activator = ActivatorOf({{&a}, {&b}}, 9);
    EXPECT_EQ(activator.SelectedIndex(), 1);
    // Creation corrects the stored index but does not apply it: group 1 is selected while its
    // controller remains off.
    EXPECT_FALSE(b.Active());
}

TEST_F(ActivationTest, AnimatedIndexFollowsAnAnimationEveryLateFrame) {
    RecordingController& a = Controller("A", true);
    RecordingController& b = Controller("B", false);
    RecordingController& c = Controller("C", false);
    Activator& activator = ActivatorOf({{&a}, {&b}, {&c}}, 0);
    activator.animateIndex = true;

    Engine::AnimatorController steps;
    Engine::AnimationClip clip;
    // The clip writes the float through a reference to the activator. Ending at 2.99 keeps the
    // value below 3, which would point past the last of the three groups.
    clip.Custom(
        Engine::Ref<Engine::Object>(&activator), "animatedIndex", Engine::Curve::Linear(0.f, 2.99f),
        [](Engine::Object& target, float v) { static_cast<Activator&>(target).animatedIndex = v; });
    steps.AddState("Steps", 1.f, std::move(clip));
    auto& animator = activator.sceneObject().AddComponent<Engine::Animator>();
    animator.SetController(std::move(steps));

    Frames(20, 0.02f);  // 0.4 s: animated index about 1.2
    EXPECT_EQ(activator.SelectedIndex(), 1);
    EXPECT_TRUE(b.Active());
    EXPECT_FALSE(a.Active());
    // At 0.8 s the curve is near 2.4, which selects index 2.
    Frames(20, 0.02f);
    EXPECT_EQ(activator.SelectedIndex(), 2);
    EXPECT_TRUE(c.Active());
}

// ---- hubs, links and slaves ----

class HubTest : public ActivationTest {
protected:
    // A child panel that shows and hides through the animator on its own object.
    ActivationController_Animator& AnimatedChild(Engine::SceneObject& parent,
                                                 const std::string& name) {
        // The animator comes first because the controller's setup callback stores a pointer to it.
        auto& object = world.CreateObject(name, &parent.transform());
        auto& animator = object.AddComponent<Engine::Animator>();
        animator.SetController(ShowHideController());
        return Add<ActivationController_Animator>(object, [&](ActivationController_Animator& c) {
            c.active = true;
            c.useActiveTrigger = true;
            c.animator = &animator;
        });
    }
};

TEST_F(HubTest, HubTurnsItsObjectOffOnlyAfterEveryChildEndedItsHide) {
    auto& hubObject = world.CreateObject("Hub");
    auto& fast = AnimatedChild(hubObject, "Fast");
    auto& slow = AnimatedChild(hubObject, "Slow");
    // Set after creation, since the helper takes no delay; it counts from the hide request below.
    slow.deactiveDelay = 0.3f;
    auto& hub = Add<ActivationControllerHub>(hubObject, [&](ActivationControllerHub& h) {
        h.active = true;
        h.controllers = {&fast, &slow};
    });
    // Creating the hub also tells the child who its hub is, the link needed for a child's end to
    // be reported back.
    EXPECT_EQ(fast.Hub(), &hub);
    Frames(30, 0.02f);  // both shown

    hub.SetActive(false);
    EXPECT_EQ(hub.ActivatedChildrenCount(), 2);
    // 15 frames are 0.3 s, about when the slow child's delay runs out, so its hide animation still
    // lies ahead.
    Frames(15, 0.02f);  // the fast child is hidden by now, the slow one still hiding
    EXPECT_FALSE(fast.sceneObject().activeSelf());
    EXPECT_TRUE(slow.sceneObject().activeSelf());
    EXPECT_EQ(hub.ActivatedChildrenCount(), 1);
    // The hub's object must stay on here. The slow child sits under it, and turning the parent off
    // would cut its hide short.
    EXPECT_TRUE(hubObject.activeSelf());

    Frames(30, 0.02f);
    EXPECT_FALSE(slow.sceneObject().activeSelf());
    EXPECT_EQ(hub.ActivatedChildrenCount(), 0);
    EXPECT_FALSE(hubObject.activeSelf());

    // Shown again: the hub's object first, then the children.
    hub.SetActive(true);
    EXPECT_TRUE(hubObject.activeSelf());
    EXPECT_TRUE(fast.sceneObject().activeSelf());
    EXPECT_TRUE(slow.sceneObject().activeSelf());
}

TEST_F(HubTest, FirstStateOfAHubSwitchesItsObjectAndChildrenAtOnce) {
    auto& hubObject = world.CreateObject("Hub");
    auto& child = AnimatedChild(hubObject, "Child");
    auto& hub = Add<ActivationControllerHub>(hubObject, [&](ActivationControllerHub& h) {
        h.active = true;
        // The null entry must be skipped, both when switching and when counting.
        h.controllers = {&child, nullptr};
    });
    hub.SetFirstActiveState(false);
    EXPECT_FALSE(hubObject.activeSelf());
    EXPECT_FALSE(child.sceneObject().activeSelf());
    // The child is hidden, yet the count stays at 1: the immediate path does not go through the
    // end reports that lower it. Do not read this count as the number of visible children.
    EXPECT_EQ(hub.ActivatedChildrenCount(), 1);
}

TEST_F(ActivationTest, LinkGivesTheSlaveTheMastersIndex) {
    RecordingController& a = Controller("A", true);
    RecordingController& b = Controller("B", false);
    RecordingController& x = Controller("X", true);
    RecordingController& y = Controller("Y", false);
    Activator& master = ActivatorOf({{&a}, {&b}}, 0);
    Activator& slave = ActivatorOf({{&x}, {&y}}, 0);
    auto& link = Add<ActivationController_Activator_Link>(
        "Link", [&](ActivationController_Activator_Link& l) {
            l.active = true;
            l.activator_master = &master;
            l.activator_slave = &slave;
        });
    master.SetSelectedIndex(1);
    // Moving the master alone does not move the slave. The copy happens when the link itself
    // changes state, here by being turned off.
    EXPECT_EQ(slave.SelectedIndex(), 0);
    link.SetActive(false);
    EXPECT_EQ(slave.SelectedIndex(), 1);
    EXPECT_TRUE(y.Active());
}

TEST_F(ActivationTest, SlaveStaysWhileItsMasterIsStillAnimatingIn) {
    RecordingController& master = Controller("Master", true);
    auto& slave = Add<ActivationController_Animator_Slave>(
        "Slave", [&](ActivationController_Animator_Slave& s) {
            s.active = true;
            s.master = &master;
        });
    // Without an activation in progress the slave would hide straight away and the waiting case
    // would not be tested.
    ASSERT_TRUE(master.ActivationInProgress());
    slave.SetActive(false);
    EXPECT_TRUE(slave.sceneObject().activeSelf());

    // The held-back hide is carried out inside this call; no frame is needed.
    master.NotifyRuntimeActivationEnd();
    EXPECT_FALSE(slave.sceneObject().activeSelf());

    slave.SetActive(true);
    EXPECT_TRUE(slave.sceneObject().activeSelf());
    // The master's activation has ended, so the same request now takes effect at once.
    slave.SetActive(false);
    EXPECT_FALSE(slave.sceneObject().activeSelf());

    // The master going first leaves nothing behind to call.
    world.DestroyImmediate(master.sceneObject());
    world.DestroyImmediate(slave.sceneObject());
}

}  // namespace
