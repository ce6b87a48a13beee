/*
 * Checks the component that renders below the window's size, from its pure size calculation to its
 * effect on the display and on canvases. Creating an instance applies the scale at once, and later
 * frames pick up window resizes and canvas changes. One instance at a time is held in static
 * state, which is cleared when that instance is destroyed.
 */
#include <gtest/gtest.h>

#include "app/SetScreenResolution.h"
#include "engine/SceneObject.h"
#include "render/RenderSystem.h"
#include "testing/WorldFixture.h"
#include "ui/Canvas.h"

using UniApplication::SetScreenResolution;

namespace {

TEST(ScaledSize, TruncatesThenHoldsTheHeightWithinItsLimitsAndNeverAboveTheScreen) {
    struct Case {
        int width, height;
        float percent;
        int wantWidth, wantHeight;
    };
    // The height is scaled, truncated and limited first, and the width then follows from it. For
    // 1800x3200 at 0.75, 2400 is held at 1920 and the width is 1800 * 1920 / 3200 = 1080. For
    // 1366x768 at 0.9, the width comes from the truncated 691, not from 691.2.
    const Case cases[] = {
        {1080, 2340, 0.75f, 810, 1755},   // the phone's portrait screen
        {854, 480, 0.75f, 854, 480},      // 360 is raised to the minimum of 480
        {1800, 3200, 0.75f, 1080, 1920},  // 2400 is held at the maximum
        {1280, 720, 1.f, 1280, 720},     {1280, 720, 0.5f, 853, 480},  // 853.3 truncated
        {1000, 1000, 0.7f, 700, 700},  // 0.7 is a hair below 0.7 as a float
        {1366, 768, 0.9f, 1229, 691},  // 691.2 and 1229.06, both truncated
        {320, 240, 0.75f, 320, 240},   // a window below the minimum renders as it is
        {2560, 1440, 1.f, 2560, 1440},
    };
    for (const Case& c : cases) {
        const Engine::Vector2Int size =
            SetScreenResolution::ScaledSize(c.width, c.height, c.percent, 480, 1920);
        EXPECT_EQ(size.x, c.wantWidth) << c.width << "x" << c.height << " at " << c.percent;
        EXPECT_EQ(size.y, c.wantHeight) << c.width << "x" << c.height << " at " << c.percent;
    }
}

class SetScreenResolutionTest : public Testing::WorldTest {
protected:
    SetScreenResolutionTest() : display(Engine::RenderSystem::Of(world).display()) {}

    // The display already has its new size when this returns, so a test must set the window size
    // beforehand.
    SetScreenResolution& Make(const char* name = "ScreenResolution") {
        return world.CreateObject(name).AddComponent<SetScreenResolution>();
    }

    Engine::DisplaySettings& display;
};

TEST_F(SetScreenResolutionTest, RendersBelowTheScreenFromCreationOnAndReportsTheScaleDown) {
    display.SetWindowSize(1080, 2340);
    display.SetFullScreen(true);
    // With no instance there is no scaling to report, hence 1.
    EXPECT_EQ(SetScreenResolution::DownScalingPercent(), 1.f);
    SetScreenResolution& first = Make();
    EXPECT_EQ(SetScreenResolution::instance(), &first);
    EXPECT_TRUE(first.screenResolutionChanged);
    // Holds the window's height, not the rendered one, so that a resize can be noticed.
    EXPECT_EQ(first.oldScreenHeight, 2340.f);
    EXPECT_EQ(display.width(), 810);
    EXPECT_EQ(display.height(), 1755);
    EXPECT_TRUE(display.fullScreen());
    EXPECT_FLOAT_EQ(first.EffectiveScreenScaleDown(), 0.75f);
    EXPECT_FLOAT_EQ(SetScreenResolution::DownScalingPercent(), 0.75f);
    EXPECT_EQ(first.Percent(), 0.75f);

    // A new percent and a resized window are applied from the window, never compounded.
    first.SetPercent(1.f);
    EXPECT_EQ(display.height(), 1920);  // the maximum
    first.SetPercent(0.75f);
    first.SetPercent(0.75f);
    // Worked out from 2340 both times. Starting from the 1920 rendered before would have given
    // 1440.
    EXPECT_EQ(display.height(), 1755);
    display.SetWindowSize(1280, 720);
    // SetPercent acts at once, but a resized window is noticed on the next frame.
    Frames(1);
    EXPECT_EQ(display.width(), 960);
    EXPECT_EQ(display.height(), 540);
    EXPECT_EQ(first.oldScreenHeight, 720.f);
}

TEST_F(SetScreenResolutionTest, ASecondInstanceWarnsAndGoesTheFirstKeepsTheRunAndClearsWhenGone) {
    display.SetWindowSize(1280, 720);
    SetScreenResolution& first = Make("First");
    // A Ref can still be asked whether its object is live after the object is gone, which a plain
    // reference cannot.
    Engine::Ref<Engine::SceneObject> second(&Make("Second").sceneObject());
    // A percent on the duplicate must have no effect: the height stays at 720 * 0.75 = 540.
    second->GetComponent<SetScreenResolution>()->percent = 1.f;
    EXPECT_EQ(log().Count(Engine::LogType::Warning, "A singleton can only be instantiated once!"),
              1);
    // The duplicate is still there after its creation and goes in the course of this frame.
    Frames(1);
    EXPECT_FALSE(second.IsLive());
    EXPECT_EQ(SetScreenResolution::instance(), &first);
    EXPECT_EQ(display.height(), 540);
    // It survives scene loads.
    EXPECT_EQ(first.sceneObject().scene().handle(), world.persistentSceneHandle());

    world.Destroy(first.sceneObject());
    Frames(1);
    EXPECT_EQ(SetScreenResolution::instance(), nullptr);
    EXPECT_EQ(SetScreenResolution::DownScalingPercent(), 1.f);
    // A new one may take its place.
    SetScreenResolution& next = Make("Next");
    EXPECT_EQ(SetScreenResolution::instance(), &next);
    // The count is still one, so the third instance took the empty place without a warning.
    EXPECT_EQ(log().Count(Engine::LogType::Warning, "A singleton can only be instantiated once!"),
              1);
}

TEST_F(SetScreenResolutionTest, PixelSizedCanvasesShrinkAlikeSoTheUiKeepsItsSizeOnTheWindow) {
    display.SetWindowSize(1280, 720);
    auto& hud = Engine::UI::CreateCanvasObject(world, "Hud").GetComponent<Engine::UI::Canvas>()[0];
    hud.SetScaleFactor(1.5f);
    auto& scaled =
        Engine::UI::CreateCanvasObject(world, "Scaled").GetComponent<Engine::UI::Canvas>()[0];
    scaled.SetScaleMode(Engine::UI::CanvasScaleMode::ScaleWithScreenSize);
    // Taken before the component exists, as the value to compare with afterwards.
    const float fromScreen = scaled.scaleFactor();
    SetScreenResolution& resolution = Make();
    // Half of 720 is 360, raised to 480, so canvases shrink by the real ratio of 2/3 and not by
    // 0.5: 1.5 becomes 1.
    resolution.SetPercent(0.5f);  // 480 high
    Frames(1);
    EXPECT_FLOAT_EQ(hud.scaleFactor(), 1.5f * 480.f / 720.f);
    EXPECT_FLOAT_EQ(scaled.scaleFactor(), fromScreen);  // follows the screen by itself

    // Hidden and shown again, or asked again, it is not shrunk twice.
    hud.sceneObject().SetActive(false);
    Frames(1);
    hud.sceneObject().SetActive(true);
    Frames(2);
    EXPECT_FLOAT_EQ(hud.scaleFactor(), 1.f);
    // A factor its owner sets later is taken as its own.
    hud.SetScaleFactor(3.f);
    Frames(1);
    // 3 * 2/3 = 2: the new factor is shrunk once, on the frame after it was set.
    EXPECT_FLOAT_EQ(hud.scaleFactor(), 2.f);

    world.Destroy(resolution.sceneObject());
    Frames(1);
    // Destroying the component gives back the owner's latest factor, 3, not the 1.5 it had at
    // first.
    EXPECT_FLOAT_EQ(hud.scaleFactor(), 3.f);
}

}  // namespace
