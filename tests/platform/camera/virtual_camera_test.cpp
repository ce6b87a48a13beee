/*
 * Runs virtual cameras in a test world and checks the pose and field of view that the brain gives
 * the real camera. The fixture puts a Camera and a VirtualCameraBrain on one object, and Vcam adds
 * virtual cameras that follow and look at the car. A pose reaches the real camera only when Frames
 * runs, so tests change the car or the cameras first, step, and then read brainObject's transform.
 * The first step cuts straight to the target, and later ones are damped.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "camera/VirtualCamera.h"
#include "engine/Transform.h"
#include "render/Camera.h"
#include "testing/WorldFixture.h"

using namespace Engine;

namespace {

bool Near(const Vector3& a, const Vector3& b, float tolerance = 1e-3f) {
    return (a - b).Magnitude() <= tolerance;
}

class VirtualCameraTest : public Testing::WorldTest {
protected:
    VirtualCameraTest()
        : brainObject(world.CreateObject("Main Camera")),
          camera(brainObject.AddComponent<Camera>()),
          brain(brainObject.AddComponent<VirtualCameraBrain>()),
          car(world.CreateObject("Car")) {}

    // The follow offset keeps its default, which shows in the expected poses as (0, 5, -10). Each
    // call makes a new object, so several virtual cameras can compete, and the newest is also the
    // one enabled last.
    VirtualCamera& Vcam(int priority = 10) {
        auto& vcam = world.CreateObject("Vcam").AddComponent<VirtualCamera>();
        vcam.SetPriority(priority);
        vcam.SetFollow(&car.transform());
        vcam.SetLookAt(&car.transform());
        return vcam;
    }

    // The references are bound in the order they are declared. brainObject has to come first,
    // because camera and brain are added to it.
    SceneObject& brainObject;
    Camera& camera;
    VirtualCameraBrain& brain;
    SceneObject& car;
};

TEST_F(VirtualCameraTest, TheFirstFrameCutsToTheTargetPose) {
    VirtualCamera& vcam = Vcam();
    vcam.SetFieldOfView(50.f);
    // The car moves before the first frame, so a damped start would show as a camera lagging
    // behind. Car plus offset gives (10, 5, -10), and the view from there to the car is (0, -5,
    // 10).
    car.transform().SetPosition({10.f, 0.f, 0.f});
    Frames(1);
    // Behind and above, looking at the car.
    EXPECT_TRUE(Near(brainObject.transform().position(), {10.f, 5.f, -10.f}));
    const Vector3 view = brainObject.transform().forward();
    EXPECT_TRUE(Near(view, Vector3{0.f, -5.f, 10.f}.Normalized()));
    EXPECT_FLOAT_EQ(camera.fieldOfView(), 50.f);
    EXPECT_EQ(brain.activeCamera(), &vcam);
}

TEST_F(VirtualCameraTest, DampingCoversAFixedShareOfTheWayPerSecond) {
    VirtualCamera& vcam = Vcam();
    vcam.SetPositionDamping(0.5f);
    vcam.SetFollowSpace(FollowSpace::World);
    // Uses up the initial cut and settles the camera at z = -10, so the next step shows damping
    // alone.
    Frames(1, 0.1f);
    car.transform().SetPosition({0.f, 0.f, 10.f});
    Frames(1, 0.1f);
    // Remaining way after dt: exp(-dt / damping).
    const float covered = 1.f - std::exp(-0.1f / 0.5f);
    // The share covered is 1 - exp(-0.2), about 0.181, so the camera goes from -10 to about -8.19.
    EXPECT_NEAR(brainObject.transform().position().z, -10.f + 10.f * covered, 1e-3f);
    // Two frames of 0.05 s cover as much as one of 0.1 s.
    car.transform().SetPosition({0.f, 0.f, 20.f});
    const float z0 = brainObject.transform().position().z;
    // Two steps leave exp(-0.1) * exp(-0.1) = exp(-0.2) of the way, the same as one long step.
    // That is what makes the motion independent of the frame rate.
    Frames(2, 0.05f);
    const float remaining = (20.f - 10.f) - z0;
    EXPECT_NEAR(brainObject.transform().position().z, z0 + remaining * covered, 1e-3f);
}

TEST_F(VirtualCameraTest, OffsetsTurnWithTheFollowSpace) {
    VirtualCamera& vcam = Vcam();
    vcam.SetPositionDamping(0.f);
    // TargetHeading takes over only the turn of 90 degrees, which swings the offset to (-10, 5, 0)
    // and keeps its height. TargetLocal tilts with the nose as well.
    car.transform().SetRotation(Quaternion::Euler(30.f, 90.f, 0.f));  // facing +x, nose down
    const struct {
        FollowSpace space;
        Vector3 expected;
    } cases[] = {
        {FollowSpace::World, {0.f, 5.f, -10.f}},
        {FollowSpace::TargetHeading, {-10.f, 5.f, 0.f}},
        {FollowSpace::TargetLocal, Quaternion::Euler(30.f, 90.f, 0.f) * Vector3{0.f, 5.f, -10.f}},
    };
    for (const auto& c : cases) {
        vcam.SetFollowSpace(c.space);
        EXPECT_TRUE(Near(vcam.DesiredPosition(), c.expected)) << static_cast<int>(c.space);
    }
}

TEST_F(VirtualCameraTest, TheHighestPriorityWinsAndCutsIn) {
    VirtualCamera& low = Vcam(5);
    Frames(1);
    EXPECT_EQ(brain.activeCamera(), &low);
    VirtualCamera& high = Vcam(20);
    high.SetFollowOffset({0.f, 30.f, 0.f});
    // The car lies straight below this offset, so the look-at target is cleared and only the
    // position is tested.
    high.SetLookAt(nullptr);
    Frames(1);
    EXPECT_EQ(brain.activeCamera(), &high);
    EXPECT_TRUE(Near(brainObject.transform().position(), {0.f, 30.f, 0.f}));  // no damping on a cut
    // A disabled camera drops out of the choice, and the lower priority takes over again.
    high.SetEnabled(false);
    Frames(1);
    EXPECT_EQ(brain.activeCamera(), &low);
    // Equal priorities: the one enabled last.
    VirtualCamera& tie = Vcam(5);
    Frames(1);
    EXPECT_EQ(brain.activeCamera(), &tie);
}

TEST_F(VirtualCameraTest, ALostTargetLeavesTheCameraWhereItWas) {
    Vcam();
    car.transform().SetPosition({3.f, 0.f, 3.f});
    Frames(1);
    const Vector3 before = brainObject.transform().position();
    const Quaternion facing = brainObject.transform().rotation();
    // From here on the car reference must not be used. The virtual camera was following and
    // looking at its transform, and three more frames must neither move nor turn the view.
    world.Destroy(car);
    Frames(3);
    EXPECT_TRUE(Near(brainObject.transform().position(), before));
    EXPECT_LT(Quaternion::Angle(brainObject.transform().rotation(), facing), 1e-2f);
}

TEST_F(VirtualCameraTest, BadDampingIsRefused) {
    VirtualCamera& vcam = Vcam();
    vcam.SetPositionDamping(-1.f);
    vcam.SetRotationDamping(std::nanf(""));
    // A refused value leaves the old one in place, here the defaults, and each refusal logs one
    // error. NaN needs its own case because it also fails a plain test for being below zero.
    EXPECT_FLOAT_EQ(vcam.positionDamping(), 0.3f);
    EXPECT_FLOAT_EQ(vcam.rotationDamping(), 0.2f);
    EXPECT_EQ(log().Lines(LogType::Error).size(), 2u);
}

TEST_F(VirtualCameraTest, CamerasOfOtherWorldsAreNotCandidates) {
    Engine::World other;
    auto& stranger = other.CreateObject("Vcam").AddComponent<VirtualCamera>();
    // With priority 100 this camera would win at once if the brain looked beyond its own world.
    stranger.SetPriority(100);
    VirtualCamera& mine = Vcam(1);
    Frames(1);
    EXPECT_EQ(brain.activeCamera(), &mine);
}

}  // namespace
