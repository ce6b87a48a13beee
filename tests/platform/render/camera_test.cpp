/*
 * Checks how a camera maps between world, viewport and pixels, which camera counts as the main
 * one, and how display settings decide the size rendered to. Expected pixels follow from the
 * defaults: a 1280 by 720 target, whose centre is (640, 360), and a view 60 degrees high. The
 * static calls on Camera, Screen and QualitySettings act on the current world, here the fixture's,
 * so the settings a test changes stay with its own world.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "RenderFixture.h"
#include "engine/Mathf.h"
#include "render/Screen.h"
#include "render/Texture2D.h"

using namespace Engine;

namespace {

class CameraTest : public RenderTesting::RenderTest {
protected:
    Camera& camera = MakeCamera();
};

TEST_F(CameraTest, APointStraightAheadProjectsToTheScreenCentre) {
    const struct {
        Vector3 position;
        Vector3 euler;
    } poses[] = {
        {{0, 0, 0}, {0, 0, 0}},
        {{3, 2, -7}, {0, 90, 0}},
        {{-1, 10, 4}, {45, -30, 0}},
        {{5, 5, 5}, {20, 200, 15}},
    };
    for (const auto& pose : poses) {
        camera.transform().SetPosition(pose.position);
        camera.transform().SetEulerAngles(pose.euler);
        // Twelve units along the view direction, so the z of the screen point, which is the depth,
        // must come back as 12 in every pose.
        const Vector3 target = pose.position + camera.transform().forward() * 12.0f;
        const Vector3 screen = camera.WorldToScreenPoint(target);
        EXPECT_NEAR(screen.x, 640.0f, 1e-2f);
        EXPECT_NEAR(screen.y, 360.0f, 1e-2f);
        EXPECT_NEAR(screen.z, 12.0f, 1e-3f);
        const Vector3 viewport = camera.WorldToViewportPoint(target);
        EXPECT_NEAR(viewport.x, 0.5f, 1e-4f);
        EXPECT_NEAR(viewport.y, 0.5f, 1e-4f);
    }
}

TEST_F(CameraTest, UpAndRightOfTheViewAreUpAndRightOnTheScreen) {
    const Vector3 rightUp = camera.WorldToScreenPoint({1, 1, 10});
    EXPECT_GT(rightUp.x, 640.0f);
    EXPECT_GT(rightUp.y, 360.0f);
    // On the top edge of a 60 degree view: tan(30) * distance above the axis.
    const float edge = std::tan(30.0f * Mathf::Deg2Rad) * 10.0f;
    // The edge is about 5.77 units up at distance 10 and lands on y = 720, so screen y grows
    // upwards. Sideways the aspect widens it to about 10.26.
    EXPECT_NEAR(camera.WorldToScreenPoint({0, edge, 10}).y, 720.0f, 1e-2f);
    EXPECT_NEAR(camera.WorldToScreenPoint({edge * 1280.0f / 720.0f, 0, 10}).x, 1280.0f, 1e-2f);
}

TEST_F(CameraTest, ScreenPointsAndRaysRoundTrip) {
    camera.transform().SetPosition({2, 3, -4});
    camera.transform().SetEulerAngles({15, 40, 0});
    const Vector3 points[] = {{0, 0, 0}, {5, -2, 8}, {-3, 4, 20}, {10, 1, 1}};
    for (const Vector3& p : points) {
        const Vector3 screen = camera.WorldToScreenPoint(p);
        // The round trip only holds for points in front of the camera.
        ASSERT_GT(screen.z, 0.0f);
        const Ray ray = camera.ScreenPointToRay(screen);
        // The point of the ray nearest to p, found by projecting onto the direction, which must
        // have unit length. It works wherever along the line the ray starts.
        const Vector3 along =
            ray.origin + ray.direction * Vector3::Dot(p - ray.origin, ray.direction);
        EXPECT_LT(Vector3::Distance(along, p), 1e-3f);
        // The z from the projection is passed back in, as it tells how far along the ray the point
        // lies.
        EXPECT_LT(Vector3::Distance(camera.ScreenToWorldPoint(screen), p), 1e-3f);
    }
}

TEST_F(CameraTest, OrthographicViewSpansItsSizeTimesAspect) {
    camera.SetOrthographic(true);
    camera.SetOrthographicSize(5.0f);
    // The size is half the height of the view, so 5 gives a half width of about 8.89, the same at
    // any depth.
    const float halfWidth = 5.0f * 1280.0f / 720.0f;
    const Vector3 corner = camera.WorldToScreenPoint({halfWidth, 5.0f, 50.0f});
    EXPECT_NEAR(corner.x, 1280.0f, 1e-2f);
    EXPECT_NEAR(corner.y, 720.0f, 1e-2f);
    // Pixel (0, 0) is the lower left corner. Orthographic rays are parallel, so it is the origin
    // that moves and not the direction.
    const Ray ray = camera.ScreenPointToRay({0, 0, 0});
    EXPECT_TRUE(Vector3::Approximately(ray.direction, Vector3::forward()));
    EXPECT_NEAR(ray.origin.x, -halfWidth, 1e-3f);
}

TEST_F(CameraTest, MatricesIgnoreScaleAndMatchTheEngineConvention) {
    camera.transform().SetPosition({1, 2, 3});
    camera.transform().SetLocalScale({4, 4, 4});
    const Matrix4x4 view = camera.worldToCameraMatrix();
    // The point is 10 ahead of the camera. If the scale of 4 entered the view matrix, it would
    // come out at 2.5.
    EXPECT_TRUE(Vector3::Approximately(view.MultiplyPoint3x4({1, 2, 13}), {0, 0, 10}));
    EXPECT_EQ(camera.projectionMatrix(),
              Matrix4x4::Perspective(60.0f, 1280.0f / 720.0f, 0.3f, 1000.0f));
    EXPECT_TRUE(Vector3::Approximately(
        (camera.cameraToWorldMatrix() * view).MultiplyPoint3x4({7, 8, 9}), {7, 8, 9}));
}

TEST_F(CameraTest, MainIsTheFirstEnabledCameraTaggedMain) {
    Camera& second = MakeCamera("Second");
    MakeCamera("Untagged", false);
    EXPECT_EQ(Camera::main(), &camera);
    camera.SetEnabled(false);
    // The second camera was tagged by the helper's default, so it takes over once the first is
    // disabled.
    EXPECT_EQ(Camera::main(), &second);
    second.sceneObject().SetTag("Untagged");
    EXPECT_EQ(Camera::main(), nullptr);
    camera.SetEnabled(true);
    EXPECT_EQ(Camera::main(), &camera);
    world.DestroyImmediate(camera.sceneObject());
    EXPECT_EQ(Camera::main(), nullptr);
    // The two cameras left are both enabled, but neither has the tag, which is why there is no
    // main one.
    EXPECT_EQ(Camera::allCameras().size(), 2u);
}

TEST_F(CameraTest, PixelRectFollowsViewportRenderSizeAndTargetTexture) {
    camera.SetRect({0.5f, 0.0f, 0.5f, 0.5f});
    EXPECT_EQ(camera.pixelRect(), (Rect{640, 0, 640, 360}));
    render.display().SetRenderScale(0.5f);
    // The render target is now 640 by 360, and the camera covers half of it each way.
    EXPECT_EQ(camera.pixelWidth(), 320);
    EXPECT_EQ(camera.pixelHeight(), 180);
    camera.SetRect({-1.0f, 0.5f, 3.0f, 3.0f});  // clipped to the target
    // Across, -1 to 2 is cut to 0 to 1, the full 640. Upwards, 0.5 to 3.5 is cut to 0.5 to 1, the
    // top 180 rows.
    EXPECT_EQ(camera.pixelRect(), (Rect{0, 180, 640, 180}));

    Texture2D& target = world.CreateAsset<Texture2D>(64, 32);
    camera.SetTargetTexture(&target);
    camera.SetRect({0, 0, 1, 1});
    EXPECT_EQ(camera.pixelWidth(), 64);
    EXPECT_EQ(camera.aspect(), 2.0f);
    // Once its texture is destroyed, the camera goes back to the display's size, still at half
    // scale.
    world.DestroyImmediate(target);
    EXPECT_EQ(camera.targetTexture(), nullptr);
    EXPECT_EQ(camera.pixelWidth(), 640);
}

// ---- display settings ----

class ScreenTest : public RenderTesting::RenderTest {};

TEST_F(ScreenTest, HeadlessDefaultsAndRenderScale) {
    EXPECT_EQ(Screen::width(), 1280);
    EXPECT_EQ(Screen::height(), 720);
    // Scales are held between 0.25 and 1, and the size follows from the clamped value.
    const struct {
        float asked;
        float scale;
        int width;
        int height;
    } cases[] = {{0.5f, 0.5f, 640, 360},
                 {0.1f, 0.25f, 320, 180},
                 {3.0f, 1.0f, 1280, 720},
                 {0.75f, 0.75f, 960, 540}};
    for (const auto& c : cases) {
        Screen::SetRenderScale(c.asked);
        EXPECT_EQ(Screen::renderScale(), c.scale) << c.asked;
        EXPECT_EQ(Screen::width(), c.width) << c.asked;
        EXPECT_EQ(Screen::height(), c.height) << c.asked;
    }
    // Not a number is ignored, so the scale of the last case stays.
    Screen::SetRenderScale(NAN);
    EXPECT_EQ(Screen::renderScale(), 0.75f);
    EXPECT_EQ(Screen::windowWidth(), 1280);
}

TEST_F(ScreenTest, AnExplicitResolutionRulesUntilAScaleIsAskedFor) {
    Screen::SetWindowSize(1080, 2340);
    // 75 % of the height, width keeping the aspect: what a device-resolution setter asks for.
    Screen::SetResolution(810, 1755, true);
    EXPECT_EQ(Screen::width(), 810);
    EXPECT_EQ(Screen::height(), 1755);
    EXPECT_TRUE(Screen::fullScreen());
    // The reported scale is derived from the explicit size: 1755 / 2340.
    EXPECT_NEAR(Screen::renderScale(), 0.75f, 1e-6f);
    Screen::SetWindowSize(2000, 3000);
    // An explicit resolution does not follow the window; the scale set next replaces it, and the
    // height is the window's again.
    EXPECT_EQ(Screen::height(), 1755);
    Screen::SetRenderScale(1.0f);
    EXPECT_EQ(Screen::height(), 3000);

    Screen::SetWindowSize(0, 100);
    EXPECT_TRUE(log().ContainsSubstring(LogType::Warning, "window size 0x100 ignored"));
    // A size with a zero side is refused as a whole, and the previous window size stays.
    EXPECT_EQ(Screen::windowWidth(), 2000);
}

TEST_F(ScreenTest, DeviceSettingsAreKeptPerWorld) {
    QualitySettings::SetVSyncCount(0);
    Screen::SetSleepTimeout(DisplaySettings::kNeverSleep);
    EXPECT_EQ(QualitySettings::vSyncCount(), 0);
    EXPECT_EQ(Screen::sleepTimeout(), DisplaySettings::kNeverSleep);
    QualitySettings::SetVSyncCount(9);
    // Counts above 4 are clamped to 4.
    EXPECT_EQ(QualitySettings::vSyncCount(), 4);
    {
        // A second world becomes the current one with its own defaults, and when it ends the first
        // is current again with its settings unchanged.
        World other;
        EXPECT_EQ(QualitySettings::vSyncCount(), 1);
        EXPECT_EQ(Screen::dpi(), 96.0f);
    }
    EXPECT_EQ(QualitySettings::vSyncCount(), 4);
}

}  // namespace
