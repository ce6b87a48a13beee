/*
 * Runs a small world through Window::RunWindowed in a hidden offscreen window and checks the frame
 * count, the quit flag and the saved picture. The fixture prepares the options and a camera with a
 * plain background; a test then adds its frame limit and, where wanted, a screenshot path. Where
 * no GL context opens, a test skips before it looks at the rest of the result.
 */
#include <gtest/gtest.h>

#include <stb_image.h>

#include <cstdlib>

#include "engine/Component.h"
#include "engine/Time.h"
#include "render/Camera.h"
#include "render/RenderSystem.h"
#include "testing/WorldFixture.h"
#include "ui/Screen.h"
#include "window/WindowedSession.h"

using namespace Engine;

namespace {

class QuitAfter : public Component {
public:
    void OnFrame() override {
        if (Time::frameCount() >= frames) {
            world().RequestQuit();
        }
    }
    std::int64_t frames = 0;
};

class RunWindowedTest : public Testing::WorldTest {
protected:
    RunWindowedTest() {
        // The last argument, 0, keeps a video driver that the environment has already chosen.
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        options.session.window.width = 200;
        options.session.window.height = 100;
        options.session.window.hidden = true;
        options.session.window.vSync = 0;
        options.session.window.offscreen = true;
        options.session.audio = false;
        options.targetFrameRate = 1000;
        options.fixedDeltaTime = 0.05f;
        auto& camera = world.CreateObject("Camera").AddComponent<Camera>();
        camera.SetClearFlags(CameraClearFlags::SolidColor);
        camera.SetBackgroundColor({0.2f, 0.6f, 1.f, 1.f});
    }
    ~RunWindowedTest() override {
        // The screen size is set without naming a world, so it outlives this one; the default goes
        // back for the tests that run later in the process.
        UI::SetScreenSize(UI::kDefaultScreenWidth, UI::kDefaultScreenHeight);
    }
    Window::RunOptions options;
    Testing::TempDir dir;
};

TEST_F(RunWindowedTest, RunsTheFramesAskedForAndSavesTheLastOne) {
    options.frames = 3;
    options.screenshot = dir.path() / "shot.png";
    const Window::RunResult result = Window::RunWindowed(world, options);
    if (!result.opened) {
        GTEST_SKIP() << "no OpenGL 3.3 context here";
    }
    EXPECT_EQ(result.frames, 3);
    EXPECT_FALSE(result.quitRequested);
    EXPECT_TRUE(result.screenshotSaved);
    // Fixed steps: three frames are 0.15 s of game time however long they took.
    EXPECT_NEAR(Time::timeAsDouble(), 0.15, 1e-6);
    // The world goes on headless afterwards.
    EXPECT_EQ(RenderSystem::Of(world).backend(), nullptr);
    world.Step(0.02f);

    int w = 0;
    int h = 0;
    int channels = 0;
    unsigned char* pixels = stbi_load(options.screenshot.c_str(), &w, &h, &channels, 4);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(w, 200);
    EXPECT_EQ(h, 100);
    // The background 0.2, 0.6, 1.0 times 255 gives 51, 153 and 255; the slack of 2 leaves room for
    // rounding.
    EXPECT_NEAR(pixels[0], 51, 2);
    EXPECT_NEAR(pixels[1], 153, 2);
    EXPECT_NEAR(pixels[2], 255, 2);
    stbi_image_free(pixels);
}

TEST_F(RunWindowedTest, StopsWhenTheWorldAsksToQuit) {
    // The frame limit of 50 is far above the 2 at which this component asks to quit, so stopping
    // at 2 shows that the request was heard.
    world.CreateObject("Quitter").AddComponent<QuitAfter>().frames = 2;
    options.frames = 50;
    const Window::RunResult result = Window::RunWindowed(world, options);
    if (!result.opened) {
        GTEST_SKIP() << "no OpenGL 3.3 context here";
    }
    EXPECT_EQ(result.frames, 2);
    EXPECT_TRUE(result.quitRequested);
    EXPECT_FALSE(result.screenshotSaved);
}

TEST_F(RunWindowedTest, AScreenshotThatCannotBeWrittenIsReported) {
    options.frames = 1;
    // The folder "missing" is not created, so the write fails while the run itself still returns a
    // result.
    options.screenshot = dir.path() / "missing" / "shot.png";
    const Window::RunResult result = Window::RunWindowed(world, options);
    if (!result.opened) {
        GTEST_SKIP() << "no OpenGL 3.3 context here";
    }
    EXPECT_FALSE(result.screenshotSaved);
    EXPECT_TRUE(log().ContainsSubstring(LogType::Error, "PNG: cannot write"));
}

}  // namespace
