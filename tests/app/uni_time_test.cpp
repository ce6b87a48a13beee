/*
 * Drives the game clock through its static calls in a fresh world per test. Pause pushes a name
 * onto a stack or takes one off; the last name in the stack is the current one, and the engine's
 * time scale stays at 0 until the stack is empty. The tests compare that stack, the time scale and
 * the values raised through onPause after a series of calls. Later tests step frames to check the
 * delta time, then cover the single instance, its destruction and a world that quits.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/UniTime.h"
#include "engine/Log.h"
#include "engine/SceneObject.h"
#include "engine/Time.h"
#include "testing/WorldFixture.h"

namespace {

using Clock = UniTime::UniTime;

// The game clock of a fresh world, and every onPause it raises.
class UniTimeTest : public Testing::WorldTest {
protected:
    UniTimeTest() : raised_(Clock::onPause, [this](bool paused) { raised.push_back(paused); }) {}

    std::vector<bool> raised;
    // Declared after the list, so the list exists before the handler is connected and outlives the
    // connection.
    Engine::ScopedConnection<bool> raised_;
};

TEST_F(UniTimeTest, NestedPausesHoldUntilTheLastNameIsReleased) {
    Clock::Pause("A", true);
    Clock::Pause("B", true);
    EXPECT_EQ(raised, (std::vector<bool>{true, true}));
    EXPECT_TRUE(Clock::IsTheCurrentPauseName("B"));

    // A lies below B in the stack, so taking it out leaves B as the current name.
    Clock::Pause("A", false);
    EXPECT_TRUE(Clock::Paused());
    EXPECT_TRUE(Clock::IsTheCurrentPauseName("B"));
    EXPECT_FALSE(Clock::IsTheCurrentPauseName("A"));
    EXPECT_EQ(Engine::Time::timeScale(), 0.f);
    // Released while another holds the clock: told again that it is still paused.
    EXPECT_EQ(raised, (std::vector<bool>{true, true, true}));

    Clock::Pause("B", false);
    EXPECT_FALSE(Clock::Paused());
    EXPECT_FALSE(Clock::IsTheCurrentPauseName("B"));
    EXPECT_EQ(Engine::Time::timeScale(), 1.f);
    EXPECT_EQ(raised, (std::vector<bool>{true, true, true, false}));
}

TEST_F(UniTimeTest, ReleasingANameNeverPushedRaisesNothing) {
    Clock::Pause("A", true);
    raised.clear();
    Clock::Pause("Never", false);
    EXPECT_TRUE(raised.empty());
    EXPECT_TRUE(Clock::IsTheCurrentPauseName("A"));

    Clock::Pause("A", false);
    raised.clear();
    // Nothing left to release: the clock stays running and nobody is told.
    Clock::Pause("A", false);
    EXPECT_TRUE(raised.empty());
    EXPECT_FALSE(Clock::Paused());
    EXPECT_EQ(Engine::Time::timeScale(), 1.f);
}

TEST_F(UniTimeTest, TheSameNameMovesToTheTopUnlessStacked) {
    Clock* clock = Clock::Instance();
    ASSERT_NE(clock, nullptr);
    // The stack goes from A to A, B; pushing A again takes it out of the bottom and puts it on
    // top, giving B, A.
    Clock::Pause("A", true);
    Clock::Pause("B", true);
    Clock::Pause("A", true);
    EXPECT_EQ(clock->pauseNamesStack, (std::vector<std::string>{"B", "A"}));
    EXPECT_TRUE(Clock::ContainsTheCurrentPauseName({"X", "A"}));
    EXPECT_FALSE(Clock::ContainsTheCurrentPauseName({"B"}));

    // Stacked, one release takes one of the two away.
    Clock::Pause("A", true, true);
    EXPECT_EQ(clock->pauseNamesStack, (std::vector<std::string>{"B", "A", "A"}));
    // From B, A, A this leaves B and one A, so the clock is still held by A after B is released
    // too.
    Clock::Pause("A", false);
    Clock::Pause("B", false);
    EXPECT_TRUE(Clock::Paused());
    EXPECT_TRUE(Clock::IsTheCurrentPauseName("A"));
    Clock::Pause("A", false);
    EXPECT_FALSE(Clock::Paused());
}

TEST_F(UniTimeTest, PausedPropertyUsesTheDefaultName) {
    Clock::SetPaused(true);
    EXPECT_TRUE(Clock::Paused());
    EXPECT_TRUE(Clock::IsTheCurrentPauseName(Clock::mc_oDefaultPauseName));
    Clock::SetPaused(false);
    EXPECT_FALSE(Clock::Paused());
    EXPECT_EQ(raised, (std::vector<bool>{true, false}));
}

TEST_F(UniTimeTest, ALongFrameIsCappedAtTheMaximum) {
    Clock* clock = Clock::Instance();
    ASSERT_NE(clock, nullptr);
    // The engine's own cap is raised above the 0.5 frame, so the cut to 0.1 can only come from the
    // clock.
    world.clock().maximumDeltaTime = 1.f;
    Frames(1, 0.5f);
    EXPECT_FLOAT_EQ(clock->deltaTime, 0.1f);
    Frames(1, 0.05f);
    EXPECT_FLOAT_EQ(clock->deltaTime, 0.05f);
}

TEST_F(UniTimeTest, WhileFrozenDeltaTimeIsTheRealFrameTime) {
    Clock::Instance();
    Frames(1, 0.02f);
    EXPECT_FLOAT_EQ(Clock::DeltaTime(), 0.02f);

    Clock::Pause("Menu", true);
    Frames(1, 0.03f);
    // With the scale at 0 the engine reports no time passing, so code that must move during a
    // pause has to ask the clock instead.
    EXPECT_EQ(Engine::Time::deltaTime(), 0.f);
    EXPECT_FLOAT_EQ(Clock::DeltaTime(), 0.03f);
    // Something else resetting the scale does not start the clock again.
    Engine::Time::SetTimeScale(1.f);
    Frames(2, 0.03f);
    EXPECT_EQ(Engine::Time::timeScale(), 0.f);

    Clock::Pause("Menu", false);
    Frames(1, 0.02f);
    EXPECT_FLOAT_EQ(Clock::DeltaTime(), 0.02f);
}

TEST_F(UniTimeTest, ASecondClockRemovesItselfWithTheWarning) {
    Clock* first = Clock::Instance();
    ASSERT_NE(first, nullptr);
    Engine::SceneObject& twin = world.CreateObject("Twin");
    twin.AddComponent<Clock>();
    EXPECT_TRUE(
        log().Contains(Engine::LogType::Warning, "A singleton can only be instantiated once!"));
    Frames(1);
    EXPECT_EQ(world.Find("Twin"), nullptr);
    EXPECT_EQ(Clock::Instance(), first);
}

TEST_F(UniTimeTest, DestroyingTheClockRestartsTime) {
    Clock::Pause("Menu", true);
    ASSERT_EQ(Engine::Time::timeScale(), 0.f);
    // The clock goes while Menu still holds it; without the reset to 1 the world would stay frozen
    // with no name left to release.
    Engine::DestroyImmediate(&Clock::Instance()->sceneObject());
    EXPECT_EQ(Engine::Time::timeScale(), 1.f);
    EXPECT_EQ(Clock::InstanceDoNotCreate(), nullptr);
    // Made again on demand, running.
    EXPECT_FALSE(Clock::Paused());
    EXPECT_NE(Clock::InstanceDoNotCreate(), nullptr);
}

// Uses its own world rather than the fixture's, because it quits it. The log capture is declared
// first and so also covers the teardown of the world.
TEST(UniTimeQuitTest, NoClockIsMadeForAWorldThatQuits) {
    Engine::ScopedLogCapture quiet;
    Engine::World world;
    // The clock has to exist before Quit so that the refusal afterwards is about quitting, not
    // about a clock that was never asked for.
    Clock::Instance();
    world.Quit();
    EXPECT_TRUE(Clock::ms_bApplicationEnd);
    EXPECT_EQ(Clock::Instance(), nullptr);
    EXPECT_FALSE(Clock::Paused());
}

}  // namespace
