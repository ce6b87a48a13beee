/*
 * Checks how frame rate and frame time are written as text, and how the component measures them.
 * The format tests call the static functions directly, while the world tests step frames of known
 * length and read the Text on the same object. The component counts frames over a period and then
 * refreshes its values and text together.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "app/FrameInfoText.h"
#include "engine/SceneObject.h"
#include "testing/WorldFixture.h"
#include "ui/Text.h"
#include "ui/UIRect.h"

using GameKit::FrameInfoText;
using Mode = GameKit::FrameInfoText::Mode;

namespace {

TEST(FrameInfoTextFormat, EachModeWritesItsOwnPattern) {
    // The frame time is not listed, because the loop derives it as 1000 / fps. In Full mode the
    // two numbers round separately: 59.5 fps gives 16.807 ms, shown as 16.8, beside 60 fps.
    struct Case {
        Mode mode;
        float fps;
        std::string want;
    };
    const Case cases[] = {
        {Mode::FPS, 60.f, "60 fps"},
        {Mode::FPS, 59.94f, "59.9 fps"},
        {Mode::FPS, 59.96f, "60 fps"},  // "0.#": no trailing zero
        {Mode::FPS, 0.25f, "0.3 fps"},  // halves away from zero
        {Mode::FPS, 143.999f, "144 fps"},
        {Mode::MSEC, 60.f, "16.7 msec"},
        {Mode::MSEC, 50.f, "20 msec"},
        {Mode::MSEC, 8.f, "125 msec"},
        {Mode::Full, 60.f, "16.7 ms (60 fps)"},
        {Mode::Full, 50.f, "20.0 ms (50 fps)"},  // "0.0" keeps its decimal
        {Mode::Full, 59.5f, "16.8 ms (60 fps)"},
        {Mode::Full, 1.f, "1000.0 ms (1 fps)"},
        {Mode::Full, 2000.f, "0.5 ms (2000 fps)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FrameInfoText::Format(c.mode, c.fps, 1000.f / c.fps), c.want) << c.fps;
    }
}

// The arguments are the value, the number of decimals and whether trailing zeros stay. Rounding
// can carry into a new digit: 9.95 becomes 10.0, shown as "10" without the flag, while 99.96 with
// it stays "100.0".
TEST(FrameInfoTextFormat, NumbersRoundOnTheirShownDigits) {
    EXPECT_EQ(FrameInfoText::FormatNumber(1.45, 1, false), "1.5");  // stored a little below
    EXPECT_EQ(FrameInfoText::FormatNumber(9.95, 1, false), "10");
    EXPECT_EQ(FrameInfoText::FormatNumber(99.96, 1, true), "100.0");
    EXPECT_EQ(FrameInfoText::FormatNumber(0.04, 1, false), "0");
    EXPECT_EQ(FrameInfoText::FormatNumber(0.0, 1, true), "0.0");
    EXPECT_EQ(FrameInfoText::FormatNumber(0.00001, 0, false), "0");
    EXPECT_EQ(FrameInfoText::FormatNumber(-2.5, 0, false), "-3");
    // A negative value that rounds to nothing loses its sign too, so "-0" is not shown.
    EXPECT_EQ(FrameInfoText::FormatNumber(-0.01, 1, false), "0");
    EXPECT_EQ(FrameInfoText::FormatNumber(123456789.0, 1, false), "123456789");
    EXPECT_EQ(FrameInfoText::FormatNumber(INFINITY, 1, false), "Infinity");
}

class FrameInfoTextTest : public Testing::WorldTest {
protected:
    // The "-" marks a text that has not been written yet. Text and mode are set after
    // AddComponent, so they have to be in place before the first frame is stepped.
    FrameInfoText& Make(Mode mode) {
        Engine::SceneObject& object = world.CreateObject("FrameInfo");
        auto& text = object.AddComponent<Engine::UI::Text>();
        text.SetText("-");
        auto& info = object.AddComponent<FrameInfoText>();
        info._text = Engine::Ref<Engine::UI::Text>(&text);
        info._mode = mode;
        return info;
    }
    // Meant for objects built by Make, as it relies on a Text being there.
    std::string Shown(const FrameInfoText& info) {
        return info.sceneObject().GetComponent<Engine::UI::Text>()->text();
    }
};

TEST_F(FrameInfoTextTest, MeasuresOverItsPeriodOfRealTimeAndRefreshesAsOften) {
    FrameInfoText& full = Make(Mode::Full);
    FrameInfoText& fps = Make(Mode::FPS);
    FrameInfoText& msec = Make(Mode::MSEC);
    EXPECT_EQ(full._frequency, 0.5f);
    Frames(20, 0.02f);  // 0.4 s: not measured yet
    EXPECT_EQ(Shown(full), "-");
    EXPECT_EQ(full.fps(), 0.f);
    // Brings the total to 0.64 s, past the period of 0.5 s, so one measurement has been taken.
    Frames(12, 0.02f);
    // Compared with a tolerance, as the period is a sum of float steps.
    EXPECT_NEAR(full.fps(), 50.f, 0.01f);
    EXPECT_NEAR(full.msec(), 20.f, 0.01f);
    EXPECT_EQ(Shown(full), "20.0 ms (50 fps)");
    EXPECT_EQ(Shown(fps), "50 fps");
    EXPECT_EQ(Shown(msec), "20 msec");

    // Slower frames show at the next refresh.
    Frames(30, 0.04f);
    // The 1.2 s of slow frames span more than two periods. The first still mixes in some 20 ms
    // frames, but the last refresh covers 40 ms frames only: 1000 / 40 = 25.
    EXPECT_NEAR(full.fps(), 25.f, 0.01f);
    EXPECT_EQ(Shown(full), "40.0 ms (25 fps)");
}

TEST_F(FrameInfoTextTest, AClockThatStandsStillOrNoTextLeavesTheLastValues) {
    FrameInfoText& info = Make(Mode::Full);
    // A fixed clock means no time passes however many frames run, so no period ever ends.
    info.SetClock([] { return 7.0; });
    Frames(60, 0.02f);
    EXPECT_EQ(info.fps(), 0.f);  // nothing divided by zero
    EXPECT_EQ(Shown(info), "-");

    // Has no Text assigned, yet 0.6 s of frames still give it a measurement.
    FrameInfoText& textless = world.CreateObject("Textless").AddComponent<FrameInfoText>();
    Frames(30, 0.02f);
    EXPECT_NEAR(textless.fps(), 50.f, 0.01f);
}

}  // namespace
