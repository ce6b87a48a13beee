/*
 * Checks the player's render scale and frame-rate display options from the setter through the
 * stored setting to the display or panel. An override lies over the stored value without being
 * written, and goes when it is cleared or, for the scale, when a new choice is made. Settings and
 * overrides are static, so the fixture empties both before and after a test.
 */
#include <gtest/gtest.h>

#include "app/DisplayOptions.h"
#include "app/SetScreenResolution.h"
#include "engine/SceneObject.h"
#include "engine/Settings.h"
#include "render/RenderSystem.h"
#include "testing/WorldFixture.h"
#include "ui/Canvas.h"

namespace {

class DisplayOptionsTest : public Testing::WorldTest {
protected:
    DisplayOptionsTest() : display(Engine::RenderSystem::Of(world).display()) {
        Engine::Settings::DeleteAll();
        App::ClearOverrides();
        // Fixes the window that the expected sizes are worked out from: at 0.8, 1280x720 becomes
        // 1024x576.
        display.SetWindowSize(1280, 720);
    }
    ~DisplayOptionsTest() override {
        App::ClearOverrides();
        Engine::Settings::DeleteAll();
    }

    Engine::DisplaySettings& display;
};

TEST_F(DisplayOptionsTest, TheRenderScaleIsStoredClampedAndAppliedAtOnce) {
    EXPECT_EQ(App::RenderScale(), 1.f);
    App::InstallScreenResolution(world);
    EXPECT_EQ(display.height(), 720);

    // The display follows within the call; no frame is stepped in this test.
    App::SetRenderScale(0.8f);
    EXPECT_EQ(Engine::Settings::GetFloat(App::kRenderScaleKey), 0.8f);
    EXPECT_EQ(display.width(), 1024);
    EXPECT_EQ(display.height(), 576);
    App::SetRenderScale(0.1f);
    // Reading back gives the clamped value, not the 0.1 that was passed.
    EXPECT_EQ(App::RenderScale(), 0.5f);
    EXPECT_EQ(display.height(), 480);  // 360, raised to the minimum height
    App::SetRenderScale(3.f);
    EXPECT_EQ(App::RenderScale(), 1.f);

    // A run's override is not stored; the player's next choice replaces it.
    App::OverrideRenderScale(0.75f);
    EXPECT_EQ(display.height(), 540);
    // Still the 1 that the call with 3 was clamped to and stored, while the display already
    // renders at 720 * 0.75 = 540.
    EXPECT_EQ(Engine::Settings::GetFloat(App::kRenderScaleKey), 1.f);
    App::SetRenderScale(0.9f);
    EXPECT_EQ(App::RenderScale(), 0.9f);
    EXPECT_EQ(display.height(), 648);

    // Installing again keeps the one instance.
    App::InstallScreenResolution(world);
    EXPECT_EQ(world.FindObjectsOfType<UniApplication::SetScreenResolution>().size(), 1u);
}

TEST_F(DisplayOptionsTest, ABrokenStoredScaleReadsAsTheDefaultWithAWarning) {
    // Written straight to the settings, because SetRenderScale would clamp the 7 before storing
    // it.
    Engine::Settings::SetFloat(App::kRenderScaleKey, 7.f);
    EXPECT_EQ(App::RenderScale(), 1.f);
    EXPECT_EQ(log().Count(Engine::LogType::Warning,
                          "Settings: RenderScale holds 7.000000, not a scale of 0.5..1: rendering "
                          "at 1"),
              1);
}

TEST_F(DisplayOptionsTest, TheFrameRateShowsExactlyWhileTheOptionIsOn) {
    Engine::SceneObject& canvas = Engine::UI::CreateCanvasObject(world, "HUD");
    App::AddFrameInfo(canvas);
    Engine::Transform* found = canvas.transform().Find("FrameInfo/FrameInfoPanel");
    ASSERT_NE(found, nullptr);
    // Can be kept across frames, since the option switches the panel's active state and does not
    // destroy it.
    Engine::SceneObject* panel = &found->sceneObject();
    ASSERT_NE(panel, nullptr);
    Frames(1);
    EXPECT_FALSE(App::ShowFps());
    EXPECT_FALSE(panel->activeSelf());

    App::SetShowFps(true);
    EXPECT_EQ(Engine::Settings::GetInt(App::kShowFpsKey), 1);
    // Unlike the render scale, this option shows on the next frame.
    Frames(1);
    EXPECT_TRUE(panel->activeSelf());
    App::OverrideShowFps(false);
    Frames(1);
    EXPECT_FALSE(panel->activeSelf());
    EXPECT_EQ(Engine::Settings::GetInt(App::kShowFpsKey), 1);
    // The stored 1 was only covered by the override, so the panel comes back without a new choice.
    App::ClearOverrides();
    Frames(1);
    EXPECT_TRUE(panel->activeSelf());
}

TEST_F(DisplayOptionsTest, BothChoicesOutliveTheRun) {
    Testing::TempDir dir;
    const auto file = dir.path() / "settings.db";
    ASSERT_TRUE(Engine::Settings::Open(file));
    App::SetRenderScale(0.6f);
    App::SetShowFps(true);
    // Closing and opening again makes the values come from the file. The 0.6 is compared exactly,
    // so storage must not lose float precision.
    Engine::Settings::Close();
    ASSERT_TRUE(Engine::Settings::Open(file));
    EXPECT_EQ(App::RenderScale(), 0.6f);
    EXPECT_TRUE(App::ShowFps());
    Engine::Settings::DeleteAll();
    // Closed before dir goes out of scope, so the later tests do not work on this file.
    Engine::Settings::Close();
}

}  // namespace
