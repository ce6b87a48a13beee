/*
 * Drives complete cars through small physics worlds and checks the arcade motor: speed requests,
 * steering, jumps, drift, slopes, boost and teleport. A typical test lays a floor, spawns a car,
 * lets it settle, writes its input and steps frames, then reads the motor's state or the velocity
 * of the body. The motor pushes a physics body and the visible root follows it, so the two are
 * checked separately. Collision forwarding and the preparation of the model's parts are tested at
 * the end, the latter without a car.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

#include "CarFixture.h"
#include "engine/Mathf.h"
#include "engine/Time.h"

namespace {

using namespace CarTesting;
using Engine::Vector3;
using State = GameKit::PlayerMotorVehicleArcade::State;

class MotorTest : public CarTest {
protected:
    // A car resting on a flat floor, started and settled.
    Car Settled(CarOptions options = {}) {
        // The floor has to exist before the car is spawned and stepped; ten frames, 0.2 s, then
        // let it come to rest. Tests that change the settings do so before calling this.
        cars.Ground();
        Car car = cars.Spawn(options);
        Frames(10, kDt);
        return car;
    }
    GameKit::PlayerMotorVehicleArcade& Motor(Car& car) { return *car.arcade; }
};

TEST_F(MotorTest, SettledCarIsOnTheGroundWithItsRootOnTheBody) {
    Car car = Settled();
    EXPECT_EQ(Motor(car).state(), State::OnGround);
    EXPECT_TRUE(Motor(car).nearGround());
    EXPECT_EQ(Motor(car).isOnGround(), std::optional<bool>(true));
    EXPECT_NEAR((car.transformRoot->position() - car.body->position()).Magnitude(), 0.f, 1e-4f);
    // Setup read the model: the root probes reach the model's depth, the body probe the sphere's.
    EXPECT_FLOAT_EQ(Motor(car).rayMaxDistance(), 0.55f);
    EXPECT_NEAR(Motor(car).rigidbodyToColliderBottom(), kBodyRadius, 1e-3f);
    EXPECT_EQ(Motor(car).wheels().size(), 4u);
}

TEST_F(MotorTest, SpeedTargetApproachesMaxSpeedBySmoothStepEachFrame) {
    Car car = Settled();
    car.Steer().vertical = 1.f;
    float expected = Motor(car).speedTarget();
    ASSERT_FLOAT_EQ(expected, 0.f);
    for (int frame = 0; frame < 100; ++frame) {
        Frames(1, kDt);
        // The blend factor is 5 * 0.02 = 0.1, which smooth step turns into 3 * 0.01 - 2 * 0.001 =
        // 0.028. Each frame thus closes 2.8% of the gap to 30: the first gives 0.84, and after 100
        // frames the target is about 28.2, near the maximum but never on it.
        expected = Engine::Mathf::SmoothStep(expected, 30.f, 5.f * kDt);
        ASSERT_FLOAT_EQ(Motor(car).speedTarget(), expected) << "frame " << frame;
    }
    EXPECT_GT(Motor(car).speedTarget(), 28.f);
    EXPECT_LT(Motor(car).speedTarget(), 30.f);
    // Full throttle pushed the car along its heading (+z).
    EXPECT_GT(car.body->velocity().z, 10.f);
}

// bodySpeed is the forward speed when the brake is pressed, request the value the speed target
// should then move towards.
struct BrakeCase {
    float bodySpeed;
    float request;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// BrakeCase. A failing case then prints its values instead of raw bytes.
void PrintTo(const BrakeCase& c, std::ostream* out) {
    *out << "speed " << c.bodySpeed << " m/s, request " << c.request;
}

class BrakeTest : public MotorTest, public ::testing::WithParamInterface<BrakeCase> {};

TEST_P(BrakeTest, BrakingReversesOnlyBelowTheSquaredSpeedLimit) {
    Car car = Settled();
    car.body->SetVelocity({0.f, 0.f, GetParam().bodySpeed});
    car.Steer().vertical = -1.f;
    Frames(1, kDt);
    // One frame after a target of 0, the result is 2.8% of the request: -0.84 for -30 and -0.14
    // for -5. The body's speed decides which request applies; the smoothing starts from the old
    // target.
    EXPECT_FLOAT_EQ(Motor(car).speedTarget(),
                    Engine::Mathf::SmoothStep(0.f, GetParam().request, 5.f * kDt));
}

// Squared speed 150 is about 12.2 m/s: below it full brake asks for -30 (reverse), above it the
// brake's -5.
INSTANTIATE_TEST_SUITE_P(Speeds, BrakeTest,
                         ::testing::Values(BrakeCase{0.f, -30.f}, BrakeCase{10.f, -30.f},
                                           BrakeCase{15.f, -5.f}));

TEST_F(MotorTest, SteeringIsMirroredWhileReversing) {
    cars.Ground();
    // The cars stand 40 m apart so that they cannot touch while they turn.
    Car forward = cars.Spawn({}, {-20.f, kBodyRadius, 0.f});
    Car reverse = cars.Spawn({}, {20.f, kBodyRadius, 0.f});
    Frames(10, kDt);
    forward.Steer().vertical = 1.f;
    reverse.Steer().vertical = -1.f;
    for (Car* car : {&forward, &reverse}) {
        car->Steer().horizontal = 1.f;
    }
    Frames(30, kDt);
    // Makes sure this car really is reversing, or the mirrored heading below would prove nothing.
    ASSERT_LT(Motor(reverse).speedTarget(), 0.f);
    EXPECT_GT(forward.transformRoot->forward().x, 0.05f);
    EXPECT_LT(reverse.transformRoot->forward().x, -0.05f);
}

// Jumps once on the floor, then presses jump again `pressAt` frames after that jump. Reports the
// frame (after the jump) at which the car touched down and the frame of a second jump.
struct JumpTrace {
    int landed = -1;
    int secondJump = -1;
};

JumpTrace TraceJump(std::optional<int> pressAt) {
    // Each trace gets its own world, so several can run in one test from the same start and their
    // frame numbers can be compared.
    Engine::World world;
    CarWorld cars(world);
    cars.Ground();
    Car car = cars.Spawn({});
    for (int i = 0; i < 10; ++i) {
        world.Step(kDt);
    }
    int jumps = 0;
    car.arcade->onJump.Add([&jumps] { ++jumps; });
    car.Steer().jump = true;
    world.Step(kDt);
    EXPECT_EQ(jumps, 1);
    JumpTrace trace;
    // Frame 0 is the step that made the first jump. The limit of 150 frames, about 3 s, leaves -1
    // in the trace for what never happened.
    for (int frame = 1; frame < 150; ++frame) {
        // The press is set before the step, so that step is the first to see it.
        if (pressAt && frame == *pressAt) {
            car.Steer().jump = true;
        }
        world.Step(kDt);
        // A buffered jump leaves again in the very frame it lands.
        if (trace.landed < 0 && (car.arcade->state() == State::OnGround || jumps == 2)) {
            trace.landed = frame;
        }
        if (jumps == 2 && trace.secondJump < 0) {
            trace.secondJump = frame;
        }
    }
    return trace;
}

TEST(MotorJumpBufferTest, JumpPressedJustBeforeLandingIsKeptForATenthOfASecond) {
    const JumpTrace plain = TraceJump(std::nullopt);
    // Keeps the press frames computed below above zero, inside the loop of TraceJump.
    ASSERT_GT(plain.landed, 10);
    EXPECT_EQ(plain.secondJump, -1);

    // 4 frames of 0.02 s = 0.08 s before landing: performed on landing.
    const JumpTrace early = TraceJump(plain.landed - 4);
    EXPECT_EQ(early.landed, plain.landed);
    EXPECT_EQ(early.secondJump, plain.landed);

    // 0.12 s before: dropped, the car stays down.
    const JumpTrace tooEarly = TraceJump(plain.landed - 6);
    EXPECT_EQ(tooEarly.landed, plain.landed);
    EXPECT_EQ(tooEarly.secondJump, -1);
}

TEST_F(MotorTest, DrivingOffAnEdgeAllowsOneJumpInTheAir) {
    // A platform ending at z = 0.
    cars.Ground({0.f, 0.f, -10.f}, {20.f, 1.f, 20.f});
    Car car = cars.Spawn({}, {0.f, kBodyRadius, -3.f});
    Frames(10, kDt);
    int jumps = 0;
    Motor(car).onJump.Add([&jumps] { ++jumps; });
    car.Steer().vertical = 1.f;
    int frames = 0;
    // The frame limit ends the loop if the car never leaves the platform; the assertion after it
    // then reports that.
    while (Motor(car).state() != State::Falling && frames++ < 200) {
        Frames(1, kDt);
    }
    ASSERT_EQ(Motor(car).state(), State::Falling);
    // The stored moment of losing the ground is what permits the jump in the air. Jumping uses it
    // up, as checked below.
    ASSERT_TRUE(Motor(car).timeLostGround().has_value());
    car.Steer().vertical = 0.f;
    // Long after the buffer: the edge jump does not expire.
    Frames(10, kDt);
    car.Steer().jump = true;
    Frames(1, kDt);
    EXPECT_EQ(jumps, 1);
    EXPECT_EQ(Motor(car).state(), State::Jumping);
    EXPECT_FALSE(Motor(car).timeLostGround().has_value());

    // The frame counter runs on from the first loop, so both loops together are bounded.
    while (car.body->velocity().y > 0.f && frames++ < 400) {
        Frames(1, kDt);
    }
    // The motor needs a step after the rise has ended to change from Jumping to Falling.
    Frames(2, kDt);
    ASSERT_EQ(Motor(car).state(), State::Falling);
    car.Steer().jump = true;
    // The edge jump is spent and no ground was touched since, so this press does nothing.
    Frames(1, kDt);
    EXPECT_EQ(jumps, 1);
}

// One touch in mid-air: where it hits relative to the body, what layer the touched object has, and
// whether it should grant the extra jump.
struct ContactCase {
    const char* name;
    float contactHeight;  // relative to the body's centre
    int layer;
    bool earnsJoker;
};

class JokerTest : public MotorTest, public ::testing::WithParamInterface<ContactCase> {};

TEST_P(JokerTest, GroundContactFromAboveWhileFallingEarnsOneAirJump) {
    const ContactCase& c = GetParam();
    Car car = Settled();
    Engine::SceneObject& ledge = world.CreateObject("Ledge");
    ledge.SetLayer(c.layer);
    auto& ledgeCollider = ledge.AddComponent<Engine::BoxCollider>();
    // The disabled collider keeps the ledge out of the physics. The touch is reported by hand, so
    // its height and moment are exact.
    ledgeCollider.SetEnabled(false);
    int jumps = 0;
    Motor(car).onJump.Add([&jumps] { ++jumps; });
    car.Steer().jump = true;
    Frames(1, kDt);
    while (car.body->velocity().y > 0.f) {
        Frames(1, kDt);
    }
    Frames(1, kDt);
    ASSERT_EQ(Motor(car).state(), State::Falling);
    ASSERT_FALSE(Motor(car).jumpJoker());

    const auto touch = [&] {
        auto* broadcaster = car.body->sceneObject().GetComponent<GameKit::OnCollisionBroadcaster>();
        Engine::Collision collision;
        collision.collider = &ledgeCollider;
        collision.sceneObject = &ledge;
        collision.contacts.push_back(
            {car.body->position() + Vector3(0.3f, c.contactHeight, 0.f), Vector3::up(), 0.f});
        // Invokes the event the motor listens to, as a real collision would through the
        // broadcaster on the body.
        broadcaster->onCollisionEnter.Invoke(*broadcaster, collision);
    };
    touch();
    // The contact is judged in the motor's own step, so the joker can be read one frame later.
    Frames(1, kDt);
    EXPECT_EQ(Motor(car).jumpJoker(), c.earnsJoker);

    car.Steer().jump = true;
    Frames(1, kDt);
    // One jump from the floor, and a second in the air if the touch earned it.
    EXPECT_EQ(jumps, c.earnsJoker ? 2 : 1);
    if (!c.earnsJoker) {
        return;
    }
    // Spent: only once until the car lands again.
    EXPECT_FALSE(Motor(car).jumpJokerAllowed());
    while (car.body->velocity().y > 0.f) {
        Frames(1, kDt);
    }
    Frames(1, kDt);
    // The same touch that earned the first joker is ignored now, because the car has not landed in
    // between.
    touch();
    Frames(1, kDt);
    EXPECT_FALSE(Motor(car).jumpJoker());
    car.Steer().jump = true;
    Frames(1, kDt);
    EXPECT_EQ(jumps, 2);
}

INSTANTIATE_TEST_SUITE_P(Contacts, JokerTest,
                         ::testing::Values(ContactCase{"BelowCentre", -0.5f, kGroundLayer, true},
                                           ContactCase{"LevelWithCentre", 0.f, kGroundLayer, true},
                                           ContactCase{"AboveCentre", 0.2f, kGroundLayer, false},
                                           ContactCase{"NotGround", -0.5f, kHoleLayer, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Two results are expected because the motor's local velocity and the body's real velocity can
// differ.
struct DriftCase {
    float drift;
    bool inAir;
    float keptVelocity;  // of 5 m/s sideways
    float localVelocity;
};
void PrintTo(const DriftCase& c, std::ostream* out) {
    *out << "drift " << c.drift << (c.inAir ? " in the air" : " on the ground");
}

class DriftTest : public MotorTest, public ::testing::WithParamInterface<DriftCase> {};

TEST_P(DriftTest, SidewaysVelocityIsDampedOnlyNearTheGround) {
    const DriftCase& c = GetParam();
    cars.Settings().drift = c.drift;
    Car car = Settled();
    if (c.inAir) {
        // 30 m up is far out of reach of the ground probes.
        Motor(car).Teleport({0.f, 30.f, 0.f}, 0.f);
    }
    car.body->SetVelocity({5.f, 0.f, 0.f});
    // Calls the motor's step directly, so no gravity, friction or contact of a world step mixes
    // into the velocity.
    Motor(car).DoFixedUpdate(kDt);
    EXPECT_EQ(Motor(car).nearGround(), !c.inAir);
    EXPECT_NEAR(car.body->velocity().x, c.keptVelocity, 1e-4f);
    EXPECT_NEAR(Motor(car).localVelocity().x, c.localVelocity, 1e-4f);
}

INSTANTIATE_TEST_SUITE_P(Drift, DriftTest,
                         ::testing::Values(DriftCase{1.f, false, 5.f, 5.f},
                                           DriftCase{0.f, false, 4.5f, 4.5f},
                                           DriftCase{0.f, true, 5.f, 4.5f}));

TEST_F(MotorTest, SlowCarWithoutThrottleSettles) {
    Car car = Settled();
    car.body->SetVelocity({0.f, 0.f, 1.f});
    Motor(car).DoFixedUpdate(kDt);
    // Settling takes 2 m/s per second, so one step of 0.02 s turns 1 into 0.96.
    EXPECT_NEAR(car.body->velocity().z, 1.f - 2.f * kDt, 1e-5f);
    // From 2 m/s on it keeps its speed.
    car.body->SetVelocity({0.f, 0.f, 3.f});
    Motor(car).DoFixedUpdate(kDt);
    EXPECT_NEAR(car.body->velocity().z, 3.f, 1e-5f);
}

TEST_F(MotorTest, InTheAirExtraGravityPullsAndThrottleActsAtOneTenth) {
    Car car = Settled();
    Motor(car).Teleport({0.f, 60.f, 0.f}, 0.f);
    car.Steer().vertical = 1.f;
    // Fall fast enough that settling leaves the body alone.
    Frames(20, kDt);
    ASSERT_FALSE(Motor(car).nearGround());
    // Teleport reset the target to 0, and 20 frames at 2.8% of the gap bring it to about 13. A
    // tenth of that is the forward acceleration expected below.
    const float speedTarget = Motor(car).speedTarget();
    ASSERT_GT(speedTarget, 5.f);
    const Vector3 before = car.body->velocity();
    const Vector3 forward = car.transformRoot->forward();
    Frames(1, kDt);
    const Vector3 change = car.body->velocity() - before;
    const Vector3 gravity = Engine::PhysicsWorld::Of(world).gravity();
    // The sum is an acceleration: world gravity, the motor's extra 10 downwards and the throttle
    // share. Multiplied by the step it gives the change in velocity over the one frame measured.
    const Vector3 expected =
        (gravity + Vector3(0.f, -10.f, 0.f) + forward * (speedTarget / 10.f)) * kDt;
    EXPECT_NEAR(change.x, expected.x, 1e-3f);
    EXPECT_NEAR(change.y, expected.y, 1e-3f);
    EXPECT_NEAR(change.z, expected.z, 1e-3f);
}

TEST_F(MotorTest, CarWithoutAuthorityOnlyFollowsItsBody) {
    cars.Ground();
    CarOptions options;
    options.authority = false;
    Car car = cars.Spawn(options, {0.f, 3.f, 0.f});
    Frames(1, kDt);
    car.body->SetVelocity({0.f, 0.f, 4.f});
    for (int frame = 0; frame < 60; ++frame) {
        car.controller->actions().vertical = 1.f;
        car.controller->actions().jump = true;
        // The root takes the body's place in the physics step, before the body moves on.
        const Vector3 bodyBefore = car.body->position();
        Frames(1, kDt);
        ASSERT_NEAR((car.transformRoot->position() - bodyBefore).Magnitude(), 0.f, 1e-4f);
    }
    // Landed, yet never a state change, a request or a jump.
    EXPECT_NEAR(car.body->position().y, kBodyRadius, 0.05f);
    // Falling is the state the motor starts in. Without authority it stays there even with the
    // body resting on the floor.
    EXPECT_EQ(Motor(car).state(), State::Falling);
    EXPECT_FLOAT_EQ(Motor(car).speedTarget(), 0.f);
    EXPECT_FALSE(Motor(car).lastJumpTime().has_value());
    // Only the wheels turn with the body's speed.
    EXPECT_GT(std::abs(Motor(car).currentSpeed()), 0.1f);
}

TEST_F(MotorTest, TeleportLeavesTheCarFallingAtRestWithTheNewHeading) {
    Car car = Settled();
    car.Steer().vertical = 1.f;
    car.Steer().horizontal = 1.f;
    Frames(30, kDt);
    // Clears the input first, so held keys cannot move the targets again after the teleport.
    car.Steer() = {};
    Motor(car).Teleport({5.f, 3.f, 7.f}, 90.f);
    EXPECT_EQ(Motor(car).state(), State::Falling);
    EXPECT_EQ(car.body->velocity(), Vector3::zero());
    EXPECT_NEAR((car.body->position() - Vector3(5.f, 3.f, 7.f)).Magnitude(), 0.f, 1e-5f);
    EXPECT_NEAR((car.transformRoot->position() - Vector3(5.f, 3.f, 7.f)).Magnitude(), 0.f, 1e-5f);
    // A yaw of 90 degrees turns the heading from +z to +x.
    EXPECT_NEAR(car.transformRoot->forward().x, 1.f, 1e-5f);
    EXPECT_FLOAT_EQ(Motor(car).speedTarget(), 0.f);
    EXPECT_FLOAT_EQ(Motor(car).rotateTarget(), 0.f);
    EXPECT_FALSE(Motor(car).timeLostGround().has_value());
    EXPECT_FALSE(Motor(car).jumpJokerAllowed());
    // 1.2 s is enough to drop from a height of 3 and land. The car must come down where it was
    // put, without leftover sideways motion.
    Frames(60, kDt);
    EXPECT_EQ(Motor(car).state(), State::OnGround);
    EXPECT_NEAR(car.body->position().x, 5.f, 0.05f);
}

struct FloorCase {
    int layer;
    State state;
};
void PrintTo(const FloorCase& c, std::ostream* out) {
    *out << "floor on layer " << c.layer;
}

class GroundProbeTest : public MotorTest, public ::testing::WithParamInterface<FloorCase> {};

// The body sits on layer 11 (bits 0, 1, 3 as a number): those layers must not count as ground.
TEST_P(GroundProbeTest, OnlyGroundLayersCountAsGround) {
    cars.Ground({}, {50.f, 1.f, 50.f}, GetParam().layer);
    Car car = cars.Spawn({});
    Frames(10, kDt);
    EXPECT_EQ(Motor(car).state(), GetParam().state);
}

// As a number 11 is 1 + 2 + 8. A mask that used it unshifted would accept layers 0 and 3, the two
// wrong floors tried here.
INSTANTIATE_TEST_SUITE_P(Floors, GroundProbeTest,
                         ::testing::Values(FloorCase{kGroundLayer, State::OnGround},
                                           FloorCase{0, State::Falling},
                                           FloorCase{3, State::Falling}));

TEST_F(MotorTest, StopSlopeSlideHoldsACarOnASidewaysSlope) {
    // Runs the same scene with the option on or off and returns how far the body moved. Each run
    // has its own world, so neither affects the other.
    const auto slide = [](bool stop) {
        Engine::World slopeWorld;
        CarWorld slopeCars(slopeWorld);
        slopeCars.Settings().stopSlopeSlide = stop;
        Engine::SceneObject& slope = slopeWorld.CreateObject("Slope");
        slope.SetLayer(kGroundLayer);
        // The tilt is about z, the direction the car faces, so the slope falls off to its side.
        slope.transform().SetRotation(Engine::Quaternion::Euler(0.f, 0.f, 20.f));
        slope.transform().SetPosition({0.f, -0.5f, 0.f});
        slope.AddComponent<Engine::BoxCollider>().SetSize({60.f, 1.f, 60.f});
        Car car = slopeCars.Spawn({}, {0.f, 0.6f, 0.f});
        // The first 0.4 s lets the car drop onto the slope; the slide is measured over the second
        // that follows.
        for (int i = 0; i < 20; ++i) {
            slopeWorld.Step(kDt);
        }
        const Vector3 start = car.body->position();
        for (int i = 0; i < 50; ++i) {
            slopeWorld.Step(kDt);
        }
        return (car.body->position() - start).Magnitude();
    };
    const float held = slide(true);
    const float free = slide(false);
    EXPECT_LT(held, 0.25f);
    EXPECT_GT(free, 1.f);
}

TEST_F(MotorTest, WheelsSpinWithSpeedAndFrontPivotsSteer) {
    Car car = Settled();
    // The bounds' height of the front-left wheel: its diameter.
    EXPECT_NEAR(Motor(car).wheelRadius(), 2.f * kWheelRadius, 1e-4f);
    car.Steer().vertical = 1.f;
    car.Steer().horizontal = 1.f;
    Frames(20, kDt);
    EXPECT_GT(Motor(car).currentSpeed(), 0.5f);
    // Compares the wheel's rotation with the unrotated one, so the test holds whichever way the
    // wheel spins.
    EXPECT_GT(Engine::Quaternion::Angle(car.frontLeftWheel->localRotation(),
                                        Engine::Quaternion::identity()),
              1.f);
    const float pivotYaw = car.frontLeftPivot->localEulerAngles().y;
    EXPECT_GT(pivotYaw, 1.f);
    EXPECT_LT(pivotYaw, 41.f);
}

TEST_F(MotorTest, ModelWithoutPartsIsLogged) {
    cars.Ground();
    CarOptions options;
    options.modelParts = false;
    Car car = cars.Spawn(options);
    Frames(2, kDt);
    // The error names the car's root, so the faulty model can be found from the log.
    EXPECT_TRUE(log().Contains(
        Engine::LogType::Error,
        "GameKit::PlayerMotorVehicleArcade: missing VehicleModelParts: " + car.root->name()));
    // Still drives: the body probe and forces need no model.
    car.Steer().vertical = 1.f;
    Frames(20, kDt);
    EXPECT_GT(car.body->velocity().z, 0.5f);
}

struct BroadcastCase {
    const char* name;
    std::uint32_t mask;
    bool enabled;
    int expected;
};

class BroadcasterTest : public MotorTest, public ::testing::WithParamInterface<BroadcastCase> {};

// Drops a ball on the floor. The mask is matched against the layer of the object that was hit, not
// the ball's own.
TEST_P(BroadcasterTest, PassesOnCollisionStartsWithLayersInItsMask) {
    const BroadcastCase& c = GetParam();
    Engine::SceneObject& ground = cars.Ground();
    Engine::SceneObject& ball = world.CreateObject("Ball");
    ball.transform().SetPosition({0.f, 2.f, 0.f});
    ball.AddComponent<Engine::Rigidbody>();
    ball.AddComponent<Engine::SphereCollider>().SetRadius(0.5f);
    auto& broadcaster = ball.AddComponent<GameKit::OnCollisionBroadcaster>();
    broadcaster.SetLayerMask(c.mask);
    broadcaster.SetEnabled(c.enabled);
    EXPECT_EQ(broadcaster.thisRigidbody(), ball.GetComponent<Engine::Rigidbody>());
    int heard = 0;
    broadcaster.onCollisionEnter.Add(
        [&heard, &ground](GameKit::OnCollisionBroadcaster&, const Engine::Collision& collision) {
            EXPECT_EQ(collision.sceneObject.get(), &ground);
            EXPECT_FALSE(collision.contacts.empty());
            ++heard;
        });
    Frames(60, kDt);
    // The ball goes on resting on the floor, but a start of contact is reported once.
    EXPECT_EQ(heard, c.expected);
    // The handler refers to locals of this test, so it is removed before they go.
    broadcaster.onCollisionEnter.Clear();
}

INSTANTIATE_TEST_SUITE_P(
    Masks, BroadcasterTest,
    ::testing::Values(BroadcastCase{"GroundInMask", 1u << kGroundLayer, true, 1},
                      BroadcastCase{"AllLayers", Engine::PhysicsLayers::kAll, true, 1},
                      BroadcastCase{"GroundNotInMask", 1u << kHoleLayer, true, 0},
                      BroadcastCase{"Disabled", Engine::PhysicsLayers::kAll, false, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MotorTest, OneShotBoostAsksForBoostSpeedForItsLength) {
    Car car = Settled();
    Motor(car).OneShotBoost(0.2f);
    EXPECT_TRUE(Motor(car).isBoosting());
    car.Steer().vertical = 0.5f;
    Frames(1, kDt);
    // The boost asks for the full 60 although the throttle is at half; 2.8% of it is 1.68.
    EXPECT_FLOAT_EQ(Motor(car).speedTarget(), Engine::Mathf::SmoothStep(0.f, 60.f, 5.f * kDt));
    // Eleven frames make 0.22 s, past the 0.2 s boost.
    Frames(10, kDt);
    EXPECT_FALSE(Motor(car).isBoosting());
    // A disabled motor drops a running boost.
    Motor(car).OneShotBoost(5.f);
    Motor(car).SetEnabled(false);
    EXPECT_FALSE(Motor(car).isBoosting());
    // Enabling the motor again must not resume the dropped boost, although most of its 5 s would
    // be left.
    Motor(car).SetEnabled(true);
    Frames(2, kDt);
    EXPECT_FALSE(Motor(car).isBoosting());
}

TEST_F(MotorTest, ModelPartsMergeTheBodyByMaterialAndPrepareTheWheels) {
    Engine::Material& paint = world.CreateAsset<Engine::Material>("Standard");
    Engine::Material& glass = world.CreateAsset<Engine::Material>("Standard");
    Engine::Material& tyre = world.CreateAsset<Engine::Material>("Standard");
    Engine::Mesh& box = Engine::Meshes::Box(world, {1.f, 1.f, 1.f});
    Engine::Mesh& wheelMesh = Engine::Meshes::Cylinder(world, 0.3f, 0.2f, 8, Engine::Axis::X);
    const auto part = [&](Engine::SceneObject& parent, const char* name, Engine::Material& material,
                          const Vector3& at) -> Engine::SceneObject& {
        Engine::SceneObject& child = world.CreateObject(name, &parent.transform());
        child.transform().SetLocalPosition(at);
        child.AddComponent<Engine::MeshFilter>().SetSharedMesh(&box);
        child.AddComponent<Engine::MeshRenderer>().SetSharedMaterial(&material);
        return child;
    };
    // The builder fills these references, so they have to outlive its registration and the
    // Instantiate call.
    Engine::Ref<GameKit::VehicleModelParts> parts;
    Engine::Ref<Engine::Transform> body;
    Engine::Ref<Engine::MeshRenderer> wheelRenderer;
    world.templates().Register("Model", [&](Engine::SceneObject& model) {
        auto& p = model.AddComponent<GameKit::VehicleModelParts>();
        Engine::SceneObject& chassis = part(model, "Chassis", paint, {});
        part(chassis, "Hood", paint, {0.f, 0.f, 1.f});
        part(chassis, "Window", glass, {0.f, 1.f, 0.f});
        Engine::SceneObject& wheel = world.CreateObject("Wheel", &model.transform());
        wheel.AddComponent<Engine::MeshFilter>().SetSharedMesh(&wheelMesh);
        wheelRenderer = &wheel.AddComponent<Engine::MeshRenderer>();
        wheelRenderer->SetSharedMaterial(&tyre);
        p.SetBody(&chassis.transform());
        p.SetWheels(&wheel.transform(), nullptr, nullptr, nullptr);
        p.SetStaticBatchBody(false);
        p.SetStaticBatchWheels(false);
        parts = &p;
        body = &chassis.transform();
    });
    world.templates().Instantiate("Model");
    int begun = 0;
    int ended = 0;
    parts->onSetupBegin.Add([&begun] { ++begun; });
    // Adds the number of begins seen so far, so ended is 1 only if one begin came before one end.
    // An end that came first would add 0.
    parts->onSetupEnd.Add([&ended, &begun] { ended += begun; });
    // The handlers were added after Instantiate and still hear both events, so the setup runs in
    // the first frame.
    Frames(1, kDt);
    EXPECT_EQ(ended, 1);

    // The two painted pieces became one renderer; the lone window stays as it was.
    int drawn = 0;
    int merged = 0;
    for (Engine::MeshRenderer* r :
         body->sceneObject().GetComponentsInChildren<Engine::MeshRenderer>()) {
        // The merged originals are left in place but disabled, so they are skipped here. The wheel
        // is not under the chassis and is not counted either.
        if (!r->enabled()) {
            continue;
        }
        ++drawn;
        if (r->sharedMaterial() == &paint) {
            ++merged;
            // Chassis and hood share the box mesh, so their merged mesh has twice its vertices.
            EXPECT_EQ(r->renderMesh()->vertexCount(), 2 * box.vertexCount());
            EXPECT_FALSE(r->receiveShadows());
        }
    }
    EXPECT_EQ(drawn, 2);
    EXPECT_EQ(merged, 1);
    // Wheels are prepared for instancing through their material; the merged body's paint is left
    // without it.
    EXPECT_TRUE(tyre.enableInstancing());
    EXPECT_FALSE(paint.enableInstancing());
    EXPECT_FALSE(wheelRenderer->receiveShadows());
    parts->onSetupBegin.Clear();
    parts->onSetupEnd.Clear();
}

}  // namespace
