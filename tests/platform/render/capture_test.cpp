/*
 * Checks what a screen capture returns: its size, its pixels and the moment it is taken. The
 * fixture's camera clears to one known colour, a test renders frames and captures, and AllPixels
 * compares the texels with that colour in bytes. Captures are asked for directly, through an
 * end-of-frame callback, or from a routine that paints the screen itself. A backend that reports
 * success supplies the pixels; otherwise they come from what the cameras cleared.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "RenderFixture.h"
#include "engine/Routine.h"
#include "render/RenderBackend.h"
#include "render/ScreenCapture.h"
#include "render/Texture2D.h"

using namespace Engine;

namespace {

class CaptureTest : public RenderTesting::RenderTest {
protected:
    CaptureTest() {
        camera.SetClearFlags(CameraClearFlags::SolidColor);
        // In bytes this is 0.2 * 255 = 51, 0.4 * 255 = 102 and 0.6 * 255 = 153, the values
        // expected below. Alpha 0 differs from the expected 255, so a capture that carried it over
        // would fail.
        camera.SetBackgroundColor({0.2f, 0.4f, 0.6f, 0.0f});
    }
    // Initialised before the constructor's body runs, which is why the body can already use it.
    Camera& camera = MakeCamera();
};

// Whether every texel of the capture has colour c.
bool AllPixels(const Texture2D& t, Color32 c) {
    // A texture without texels passes, so a test that cares about the size has to check it as
    // well.
    for (int y = 0; y < t.height(); ++y) {
        for (int x = 0; x < t.width(); ++x) {
            if (t.GetPixel(x, y) != c) {
                return false;
            }
        }
    }
    return true;
}

TEST_F(CaptureTest, ACaptureHoldsTheClearColourAtTheRenderSize) {
    render.display().SetRenderScale(0.25f);
    Frames(1);
    Texture2D& shot = ScreenCapture::CaptureScreenshotAsTexture();
    EXPECT_EQ(shot.width(), 320);
    EXPECT_EQ(shot.height(), 180);
    EXPECT_EQ(shot.format(), TextureFormat::RGBA8);
    EXPECT_TRUE(AllPixels(shot, {51, 102, 153, 255}));  // the screen is opaque
    EXPECT_EQ(shot.uploadCount(), 1u);
    EXPECT_NE(&ScreenCapture::CaptureScreenshotAsTexture(), &shot);  // a new texture each time
}

TEST_F(CaptureTest, OnlyColourClearingScreenCamerasPaintTheirViewport) {
    render.display().SetRenderScale(0.25f);  // 320 x 180
    // Half of 320 columns is 0 to 159, so the probes at x = 159 and x = 160 sit on either side of
    // the viewport's edge.
    camera.SetRect({0.0f, 0.0f, 0.5f, 1.0f});
    Camera& right = MakeCamera("Right", false);
    right.SetRect({0.5f, 0.0f, 0.5f, 1.0f});
    right.SetClearFlags(CameraClearFlags::Depth);
    Camera& offscreen = MakeCamera("Offscreen", false);
    offscreen.SetClearFlags(CameraClearFlags::SolidColor);
    offscreen.SetBackgroundColor(Color::red());
    // With a target texture the red goes there, so it must not show in the probed screen pixels.
    offscreen.SetTargetTexture(&world.CreateAsset<Texture2D>(8, 8));
    Frames(1);
    Texture2D& shot = render.CaptureScreen();
    EXPECT_EQ(shot.GetPixel(0, 0), (Color32{51, 102, 153, 255}));
    EXPECT_EQ(shot.GetPixel(159, 179), (Color32{51, 102, 153, 255}));
    EXPECT_EQ(shot.GetPixel(160, 0), (Color32{0, 0, 0, 255}));
    EXPECT_EQ(shot.GetPixel(319, 179), (Color32{0, 0, 0, 255}));
}

TEST_F(CaptureTest, EndOfFrameCaptureArrivesRightAfterThatFramesRendering) {
    std::vector<std::int64_t> frames;
    Ref<Texture2D> received;
    // The lambda refers to the locals above, so it has to run before the test ends; the first
    // frame sees to that.
    ScreenCapture::CaptureAtEndOfFrame([&](Texture2D& t) {
        frames.push_back(render.framesRendered());
        received = t;
    });
    EXPECT_TRUE(frames.empty());
    Frames(1);
    EXPECT_EQ(frames, std::vector<std::int64_t>{1});
    ASSERT_TRUE(received.IsLive());
    EXPECT_TRUE(AllPixels(*received, {51, 102, 153, 255}));
    Frames(1);
    EXPECT_EQ(frames.size(), 1u);  // once only
}

// What a loading screen does: wait for the frame's end, clear to black, draw the main camera,
// capture.
class Grabber : public Component {
public:
    Routine Grab() {
        co_await WaitEndOfFrame{};
        RenderSystem& render = RenderSystem::Of(world());
        render.ClearScreen(Color::black());
        // Has to come before the camera renders, or it would hold the camera's colour instead of
        // black.
        black = ScreenCapture::CaptureScreenshotAsTexture();
        Camera::main()->Render();
        shot = ScreenCapture::CaptureScreenshotAsTexture();
    }
    Ref<Texture2D> black;
    Ref<Texture2D> shot;
};

TEST_F(CaptureTest, ARoutineCapturesAfterClearingAndRenderingTheMainCameraByHand) {
    auto& grabber = world.CreateObject("Grabber").AddComponent<Grabber>();
    grabber.StartRoutine(grabber.Grab());
    // The routine has started but is still waiting for the frame's end, so its own render uses
    // green too.
    camera.SetBackgroundColor(Color::green());
    Frames(1);
    ASSERT_TRUE(grabber.black.IsLive());
    ASSERT_TRUE(grabber.shot.IsLive());
    EXPECT_TRUE(AllPixels(*grabber.black, {0, 0, 0, 255}));
    EXPECT_TRUE(AllPixels(*grabber.shot, {0, 255, 0, 255}));
    EXPECT_EQ(render.drawLists().size(), 2u);  // the frame's and the one by hand
}

class FillingBackend : public IRenderBackend {
public:
    explicit FillingBackend(bool works) : works_(works) {}
    void Draw(const DrawList&) override {}
    // The result tells whether the texture was filled; on false it is left untouched and the
    // render system falls back to its own picture.
    bool Capture(Texture2D& into) override {
        if (works_) {
            into.Fill({1, 2, 3, 4});
        }
        return works_;
    }

private:
    bool works_;
};

TEST_F(CaptureTest, ABackendFillsTheCaptureWhenItCan) {
    render.display().SetRenderScale(0.25f);
    render.SetBackend(std::make_shared<FillingBackend>(true));
    Frames(1);
    // Alpha 4 comes through as it is: the backend's pixels aren't made opaque.
    EXPECT_TRUE(AllPixels(render.CaptureScreen(), {1, 2, 3, 4}));
    // No frame is rendered after the swap, so the fallback shows the picture of the frame before
    // it.
    render.SetBackend(std::make_shared<FillingBackend>(false));
    EXPECT_TRUE(AllPixels(render.CaptureScreen(), {51, 102, 153, 255}));
}

TEST_F(CaptureTest, NoFrameYetCapturesBlack) {
    render.display().SetRenderScale(0.25f);
    EXPECT_TRUE(AllPixels(render.CaptureScreen(), {0, 0, 0, 255}));
}

}  // namespace
