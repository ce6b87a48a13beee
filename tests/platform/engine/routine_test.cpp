/*
 * Checks when coroutines started on a component run, wait, resume and stop. The components'
 * routines append a line with the frame count, or set a flag, at each point of interest, and the
 * tests advance the world with Frames and compare what was recorded. Starting a routine runs it at
 * once up to its first wait, before any frame passes. The later tests cover the ways a routine
 * ends early and how one routine waits for another.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/World.h"
#include "testing/WorldFixture.h"

using namespace Engine;

namespace {

// Holds the routine bodies used by most tests here. They share `steps`, so its order shows how
// several routines interleave.
class Host : public Component {
public:
    std::vector<std::string> steps;

    // Records before it waits, so with n = 2 started at frame 0 it gives "frame 0", "frame 1" and
    // then "done 2".
    Routine Frames(int n) {
        for (int i = 0; i < n; ++i) {
            steps.push_back("frame " + std::to_string(Time::frameCount()));
            co_await WaitFrame{};
        }
        steps.push_back("done " + std::to_string(Time::frameCount()));
    }
    Routine Seconds(float s) {
        co_await WaitSeconds{s};
        steps.push_back("after seconds at frame " + std::to_string(Time::frameCount()));
    }
    Routine RealSeconds(float s) {
        co_await WaitRealSeconds{s};
        steps.push_back("after real seconds at frame " + std::to_string(Time::frameCount()));
    }
    // Takes a pointer so that the test can flip the flag later. The flag has to outlive the wait.
    Routine Until(const bool* flag) {
        co_await WaitUntil{[flag] { return *flag; }};
        steps.push_back("until at frame " + std::to_string(Time::frameCount()));
    }
    Routine EndOfFrame() {
        co_await WaitEndOfFrame{};
        steps.push_back("end of frame " + std::to_string(Time::frameCount()));
    }
    Routine Child() {
        steps.push_back("child start");
        co_await WaitFrame{};
        steps.push_back("child end");
    }
    Routine Parent() {
        steps.push_back("parent start");
        co_await Child();
        steps.push_back("parent after child at frame " + std::to_string(Time::frameCount()));
    }
    // Ends without ever waiting. The co_return is what makes this body a coroutine.
    Routine Immediate() {
        steps.push_back("immediate");
        co_return;
    }
    Routine ParentOfImmediate() {
        co_await Immediate();
        steps.push_back("parent went on at frame " + std::to_string(Time::frameCount()));
    }
    // Never ends by itself, so a tick that stops coming means that something stopped it.
    Routine Forever() {
        for (;;) {
            steps.push_back("tick");
            co_await WaitFrame{};
        }
    }
};

using Lines = std::vector<std::string>;

class RoutineTest : public Testing::WorldTest {
protected:
    // `world` belongs to the base class and so exists before this member is initialised.
    Host& host = world.CreateObject("Host").AddComponent<Host>();
};

TEST_F(RoutineTest, RunsAtOnceToItsFirstWaitThenOncePerFrame) {
    host.StartRoutine(host.Frames(2));
    EXPECT_EQ(host.steps, (Lines{"frame 0"}));
    // One frame more than needed, to show that a finished routine adds nothing.
    Frames(3);
    EXPECT_EQ(host.steps, (Lines{"frame 0", "frame 1", "done 2"}));
}

TEST_F(RoutineTest, WaitKinds) {
    bool flag = false;
    // At half speed 0.1 real seconds take 0.1 / 0.02 = 5 frames and 0.1 game seconds take 0.1 /
    // 0.01 = 10. The flag is set after frame 4 and noticed in frame 5. Routines resuming in the
    // same frame do so here in the order they were started.
    Time::SetTimeScale(0.5f);
    host.StartRoutine(host.Seconds(0.1f));      // 0.01 game seconds per frame
    host.StartRoutine(host.RealSeconds(0.1f));  // 0.02 real seconds per frame
    host.StartRoutine(host.Until(&flag));
    Frames(4);
    flag = true;
    Frames(8);
    // The scale is static state, so it is set back before the check.
    Time::SetTimeScale(1.f);
    EXPECT_EQ(host.steps, (Lines{"after real seconds at frame 5", "until at frame 5",
                                 "after seconds at frame 10"}));
}

TEST_F(RoutineTest, EndOfFrameResumesInTheSameFrameAfterUpdates) {
    host.StartRoutine(host.EndOfFrame());
    EXPECT_TRUE(host.steps.empty());
    Frames(1);
    EXPECT_EQ(host.steps, (Lines{"end of frame 1"}));
}

TEST_F(RoutineTest, AwaitingAChildRunsItNowAndResumesWhenItEnds) {
    host.StartRoutine(host.Parent());
    EXPECT_EQ(host.steps, (Lines{"parent start", "child start"}));
    // The child ends in frame 1 and the parent goes on in that same frame, without losing one.
    Frames(1);
    EXPECT_EQ(host.steps,
              (Lines{"parent start", "child start", "child end", "parent after child at frame 1"}));
    host.steps.clear();
    // A child that never waits lets its parent run on inside StartRoutine, so the frame count is
    // still 1.
    host.StartRoutine(host.ParentOfImmediate());
    EXPECT_EQ(host.steps, (Lines{"immediate", "parent went on at frame 1"}));
}

TEST_F(RoutineTest, StoppedByDeactivationButNotByDisabling) {
    auto handle = host.StartRoutine(host.Forever());
    host.SetEnabled(false);
    Frames(2);
    // One tick at the start and one for each of two frames: disabling the component does not pause
    // its routine.
    EXPECT_EQ(host.steps.size(), 3u);
    EXPECT_TRUE(handle.IsRunning());
    host.SetEnabled(true);
    host.sceneObject().SetActive(false);
    EXPECT_FALSE(handle.IsRunning());
    Frames(2);
    EXPECT_EQ(host.steps.size(), 3u);
    // Activating the object again does not revive the stopped routine.
    host.sceneObject().SetActive(true);
    Frames(2);
    EXPECT_EQ(host.steps.size(), 3u);
}

TEST_F(RoutineTest, StartingOnAnInactiveObjectIsRefused) {
    host.sceneObject().SetActive(false);
    auto handle = host.StartRoutine(host.Forever());
    EXPECT_FALSE(handle.IsRunning());
    // Forever ticks before its first wait, so an empty list proves that the body was not entered
    // at all.
    EXPECT_TRUE(host.steps.empty());
    EXPECT_TRUE(log().Contains(LogType::Error, "StartRoutine: scene object 'Host' is inactive"));
}

TEST_F(RoutineTest, StoppingAParentStopsItsChild) {
    auto handle = host.StartRoutine(host.Parent());
    // The parent is suspended inside Child here. A child left running would add "child end" in the
    // next frame.
    host.StopRoutine(handle);
    Frames(2);
    EXPECT_EQ(host.steps, (Lines{"parent start", "child start"}));
}

// Destroys its own object in the middle of a routine. Run still gets to its second wait, because
// destruction is put off until the frame ends.
class SelfDestroyer : public Component {
public:
    int after = 0;
    Routine Run() {
        co_await WaitFrame{};
        Engine::Destroy(&sceneObject());
        co_await WaitFrame{};
        ++after;  // never reached: the object is gone at the end of the frame
    }
};

TEST_F(RoutineTest, DestroyingTheOwnerFromInsideItsRoutineIsSafe) {
    auto& d = world.CreateObject("D").AddComponent<SelfDestroyer>();
    // `d` dangles once the object is destroyed, so the test asks the Ref instead.
    Ref<SelfDestroyer> ref(d);
    d.StartRoutine(d.Run());
    Frames(3);
    EXPECT_FALSE(ref.IsLive());
}

// Waits on a handle instead of a child call. `other` must be set before Run is started, since Run
// awaits it at once.
class WaitsForOther : public Component {
public:
    RoutineHandle other;
    bool resumed = false;
    Routine Run() {
        co_await other;
        resumed = true;
    }
};

TEST_F(RoutineTest, AwaitingAHandleOfAnotherComponentsRoutine) {
    // Frames(2) ends in frame 2, so the waiter must still be suspended after frame 1 and resume
    // within frame 2.
    auto otherHandle = host.StartRoutine(host.Frames(2));
    auto& w = world.CreateObject("W").AddComponent<WaitsForOther>();
    w.other = otherHandle;
    w.StartRoutine(w.Run());
    Frames(1);
    EXPECT_FALSE(w.resumed);
    Frames(1);
    EXPECT_TRUE(w.resumed);
}

}  // namespace
