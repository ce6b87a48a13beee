/*
 * Checks the easing curves as plain functions, then position tweens driven by the frames of a test
 * world. Each TweenTest starts with one UI rect at anchored position zero, puts a tween on it,
 * runs frames and reads the position back through At. Delay, ease and callback are set right after
 * the tween is made, before any frame runs. The expected numbers rest on frames of 0.02 s, so 25
 * frames are half a second.
 */
#include <gtest/gtest.h>

#include <string>

#include "UiFixture.h"
#include "ui/Tween.h"
#include "ui/UIRect.h"

namespace {

using Engine::Vector2;
using Engine::UI::Ease;
using Engine::UI::Evaluate;

TEST(EaseTest, EveryCurveStartsAtZeroEndsAtOneAndIsClamped) {
    // The list is written by hand, so a new curve is covered only once it is added here.
    const Ease all[] = {Ease::Linear,  Ease::InQuad,   Ease::OutQuad,    Ease::InOutQuad,
                        Ease::InCubic, Ease::OutCubic, Ease::InOutCubic, Ease::InSine,
                        Ease::OutSine, Ease::InOutSine};
    for (const Ease ease : all) {
        SCOPED_TRACE(std::string(Engine::UI::EaseName(ease)));
        EXPECT_FLOAT_EQ(Evaluate(ease, 0.f), 0.f);
        EXPECT_FLOAT_EQ(Evaluate(ease, 1.f), 1.f);
        EXPECT_FLOAT_EQ(Evaluate(ease, -2.f), 0.f);
        EXPECT_FLOAT_EQ(Evaluate(ease, 3.f), 1.f);
        EXPECT_EQ(Engine::UI::EaseFromName(Engine::UI::EaseName(ease)), ease);
    }
}

TEST(EaseTest, MidpointsAndQuarters) {
    struct Case {
        Ease ease;
        float t;
        float expected;
    };
    // The in-out curves all give 0.5 in the middle, so quarter points are needed to tell them
    // apart. InOutQuad at 0.25 gives 2 * 0.25 * 0.25 = 0.125, and at 0.75 the mirrored 1 - 0.125 =
    // 0.875.
    const Case cases[] = {
        {Ease::Linear, 0.5f, 0.5f},
        {Ease::InQuad, 0.5f, 0.25f},
        {Ease::OutQuad, 0.5f, 0.75f},
        {Ease::InOutQuad, 0.5f, 0.5f},
        {Ease::InOutQuad, 0.25f, 0.125f},
        {Ease::InOutQuad, 0.75f, 0.875f},
        {Ease::InCubic, 0.5f, 0.125f},
        {Ease::OutCubic, 0.5f, 0.875f},
        {Ease::InOutCubic, 0.5f, 0.5f},
        {Ease::InSine, 0.5f, 1.f - 0.70710678f},
        {Ease::OutSine, 0.5f, 0.70710678f},
        {Ease::InOutSine, 0.5f, 0.5f},
        {Ease::InOutSine, 0.25f, 0.5f * (1.f - 0.70710678f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(Engine::UI::EaseName(c.ease)) + " at " + std::to_string(c.t));
        EXPECT_NEAR(Evaluate(c.ease, c.t), c.expected, 1e-5f);
    }
}

TEST(EaseTest, NamesIgnoreCaseAndUnknownNamesGiveNone) {
    EXPECT_EQ(Engine::UI::EaseFromName("outquad"), Ease::OutQuad);
    EXPECT_EQ(Engine::UI::EaseFromName("INOUTSINE"), Ease::InOutSine);
    EXPECT_FALSE(Engine::UI::EaseFromName("OutBounceish").has_value());
    EXPECT_FALSE(Engine::UI::EaseFromName("").has_value());
}

class TweenTest : public UiTesting::UiTest {
protected:
    TweenTest()
        : rect(*Place(canvasObject, "Moving", {0, 0}, {0, 0}, {0, 0}, {10, 10})
                    .GetComponent<Engine::UI::UIRect>()) {}

    Vector2 At() const { return rect.anchoredPosition(); }

    // The scene owns this object, so At must not be called once a test has destroyed it.
    Engine::UI::UIRect& rect;
};

TEST_F(TweenTest, MovesWithGameTimeAndCompletesOnceAtTheEnd) {
    int completed = 0;
    Engine::UI::Tween tween = Engine::UI::TweenAnchoredPosition(rect, {100.f, -40.f}, 1.f);
    tween.SetEase(Ease::Linear).OnComplete([&] { ++completed; });
    EXPECT_TRUE(tween.IsActive());
    Frames(25);  // 0.5 s
    EXPECT_NEAR(At().x, 50.f, 1e-3f);
    EXPECT_NEAR(At().y, -20.f, 1e-3f);
    EXPECT_EQ(completed, 0);
    Frames(25);
    // The end is compared exactly: the last frame must land on the target itself, not on a rounded
    // value near it.
    EXPECT_EQ(At(), (Vector2{100.f, -40.f}));
    EXPECT_EQ(completed, 1);
    EXPECT_FALSE(tween.IsActive());
    EXPECT_EQ(Engine::UI::TweenSystem::Of(world).activeCount(), 0u);
    Frames(5);
    EXPECT_EQ(completed, 1);
}

TEST_F(TweenTest, FollowsTheTimeScale) {
    Engine::Time::SetTimeScale(0.5f);
    Engine::UI::TweenAnchoredPosition(rect, {100.f, 0.f}, 1.f);
    Frames(50);  // 1 s of real time, half of game time
    // 50 frames * 0.02 s * 0.5 is half of the 1 s move. No ease is set, so this also needs a
    // default curve that gives 0.5 at its middle.
    EXPECT_NEAR(At().x, 50.f, 1e-3f);
    // The scale is not tied to this test's world, so it has to be put back for the tests that
    // follow.
    Engine::Time::SetTimeScale(1.f);
}

TEST_F(TweenTest, DelayHoldsTheStartAndTheStartValueIsReadWhenItEnds) {
    Engine::UI::Tween tween = Engine::UI::TweenAnchoredPosition(rect, {100.f, 0.f}, 1.f);
    tween.SetDelay(0.5f).SetEase(Ease::Linear);
    Frames(20);  // 0.4 s: still waiting
    EXPECT_EQ(At(), (Vector2{0.f, 0.f}));
    // Moved by someone else during the wait: the tween starts from there.
    rect.SetAnchoredPosition({20.f, 0.f});
    Frames(5);   // the delay is over
    Frames(25);  // half the move
    // Half way from 20 to 100 is 60; a start value read when the tween was made would give 50
    // here.
    EXPECT_NEAR(At().x, 60.f, 1e-3f);
    Frames(25);
    EXPECT_EQ(At(), (Vector2{100.f, 0.f}));
}

TEST_F(TweenTest, KillStopsWhereItIsOrCompletes) {
    int completed = 0;
    Engine::UI::Tween stopped = Engine::UI::TweenAnchoredPosition(rect, {100.f, 0.f}, 1.f);
    stopped.OnComplete([&] { ++completed; });
    Frames(25);
    stopped.Kill(false);
    const Vector2 where = At();
    // Only 25 more frames were needed to arrive, so a tween still running would show itself.
    Frames(30);
    EXPECT_EQ(At(), where);
    EXPECT_EQ(completed, 0);
    EXPECT_FALSE(stopped.IsActive());

    Engine::UI::Tween finished = Engine::UI::TweenAnchoredPosition(rect, {-30.f, 7.f}, 1.f);
    finished.OnComplete([&] { ++completed; });
    finished.SetDelay(5.f);
    // Completing works even inside the 5 s delay: the rect jumps to the target and the callback
    // runs once.
    finished.Kill(true);
    EXPECT_EQ(At(), (Vector2{-30.f, 7.f}));
    EXPECT_EQ(completed, 1);
    finished.Kill(true);
    EXPECT_EQ(completed, 1);
}

TEST_F(TweenTest, ADestroyedTargetEndsTheTweenWithoutCompletion) {
    int completed = 0;
    Engine::UI::Tween tween = Engine::UI::TweenAnchoredPosition(rect, {100.f, 0.f}, 1.f);
    tween.OnComplete([&] { ++completed; });
    Frames(5);
    world.Destroy(rect.sceneObject());
    // Longer than the 1 s move, so a tween that outlived its target would have completed by now.
    Frames(60);
    EXPECT_FALSE(tween.IsActive());
    EXPECT_EQ(completed, 0);
    tween.Kill(true);
    EXPECT_EQ(completed, 0);
    EXPECT_EQ(Engine::UI::TweenSystem::Of(world).activeCount(), 0u);
}

TEST_F(TweenTest, ACompletionMayStartTheNextMoveAndAZeroDurationArrivesNextFrame) {
    Engine::UI::Tween second;
    Engine::UI::Tween first = Engine::UI::TweenAnchoredPosition(rect, {10.f, 0.f}, 0.f);
    first.OnComplete([&] { second = Engine::UI::TweenAnchoredPosition(rect, {10.f, 50.f}, 0.5f); });
    EXPECT_EQ(At(), (Vector2{0.f, 0.f}));
    Frames(1);
    EXPECT_EQ(At(), (Vector2{10.f, 0.f}));
    EXPECT_TRUE(second.IsActive());
    // The second move takes 25 frames; the extra one leaves open whether it already advances in
    // the frame that created it.
    Frames(26);
    EXPECT_EQ(At(), (Vector2{10.f, 50.f}));
    EXPECT_FALSE(second.IsActive());
}

}  // namespace
