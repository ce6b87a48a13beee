/*
 * Drives the on-screen controls, the input brain and the AI brain through whole frames and checks
 * the actions that arrive at the controller. Touches and keys are queued on an InputFeed and take
 * effect in the frame run right after. The AI tests place trigger boxes in front of the car
 * instead, and also read the sensor and the survival state. The cars carry the scripted motor,
 * which only notes its calls, so the distances a test sets up are not changed by driving.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "CarFixture.h"
#include "core/StateMachine.h"
#include "engine/Input.h"
#include "engine/Time.h"
#include "players/FingerTapSingleton.h"
#include "players/JoystickSingleton.h"
#include "players/PlayerBrainAI.h"
#include "players/PlayerBrainInputs.h"
#include "players/PlayerStateSurvival.h"
#include "players/VehicleSensor.h"
#include "players/platform/OnScreenJoystick.h"
#include "players/platform/ScreenTapDetector.h"
#include "render/Screen.h"

namespace {

using namespace CarTesting;
using Engine::Touch;
using Engine::TouchPhase;
using Engine::Vector2;
using Engine::Vector3;
using InputMode = GameKit::PlayerBrainInputs::InputMode;

// The finger number is what ties the touches of successive frames together.
Touch At(int finger, Vector2 position, TouchPhase phase) {
    Touch touch;
    touch.fingerId = finger;
    touch.position = position;
    touch.phase = phase;
    return touch;
}

// ---- on-screen stick and taps ----

class TouchTest : public Testing::WorldTest {
protected:
    TouchTest() : feed(world.AddSystem<InputFeed>()) {}
    // Sets the touches of one frame and runs it. A finger that stays down has to be passed again
    // in the next call, as Moved or Stationary. The list is captured by value because the feed
    // runs the function later, inside the frame.
    void Touches(std::vector<Touch> touches) {
        feed.Add([touches] { Engine::Input::SetTouches(touches); });
        Frames(1, kDt);
    }
    InputFeed& feed;
    Vector2 Centre() const {
        return {Engine::Screen::width() * 0.5f, Engine::Screen::height() * 0.5f};
    }
};

TEST_F(TouchTest, StickFollowsTheFingerThatTookIt) {
    auto& stick = world.CreateObject("Stick").AddComponent<Engine::OnScreenJoystick>();
    stick.SetRadius(100.f);
    int pressed = 0;
    int released = 0;
    stick.onPressed.Add([&pressed] { ++pressed; });
    stick.onReleased.Add([&released] { ++released; });
    const Vector2 c = Centre();
    // The stick takes the spot where the finger lands as its middle, so it reads 0 until the
    // finger moves.
    Touches({At(3, c, TouchPhase::Began)});
    EXPECT_TRUE(stick.isPressed());
    EXPECT_FLOAT_EQ(stick.horizontal(), 0.f);
    // A second finger does not take it over.
    Touches({At(3, c + Vector2(50.f, 0.f), TouchPhase::Moved), At(4, c, TouchPhase::Began)});
    EXPECT_FLOAT_EQ(stick.horizontal(), 0.5f);
    EXPECT_EQ(stick.fingerId(), 3);
    Touches({At(3, c + Vector2(-250.f, 9.f), TouchPhase::Moved), At(4, c, TouchPhase::Stationary)});
    // -250 over a radius of 100 is -2.5, cut to -1. The 9 pixels of height must not shorten it:
    // scaling the pair to length 1 would give about -0.9994, which this check would reject.
    EXPECT_FLOAT_EQ(stick.horizontal(), -1.f);
    // Finger 4 is still down when finger 3 leaves. It must not inherit the stick, so pressed stays
    // at 1.
    Touches({At(3, c, TouchPhase::Ended), At(4, c, TouchPhase::Stationary)});
    EXPECT_FALSE(stick.isPressed());
    EXPECT_FLOAT_EQ(stick.horizontal(), 0.f);
    EXPECT_EQ(pressed, 1);
    EXPECT_EQ(released, 1);
}

TEST_F(TouchTest, StickIgnoresTouchesOutsideItsArea) {
    auto& stick = world.CreateObject("Stick").AddComponent<Engine::OnScreenJoystick>();
    // The area is given in fractions of the screen, here the left half. A touch at 0.9 of the
    // width falls outside it, one at 0.1 inside.
    stick.SetArea({0.f, 0.f, 0.5f, 1.f});
    Touches({At(1, {Engine::Screen::width() * 0.9f, 10.f}, TouchPhase::Began)});
    EXPECT_FALSE(stick.isPressed());
    Touches({At(2, {Engine::Screen::width() * 0.1f, 10.f}, TouchPhase::Began)});
    EXPECT_TRUE(stick.isPressed());
}

TEST_F(TouchTest, OnlyAShortStillTouchIsATap) {
    auto& tap = world.CreateObject("Tap").AddComponent<Engine::ScreenTapDetector>();
    int taps = 0;
    tap.onTap.Add([&taps](Vector2) { ++taps; });
    const Vector2 c = Centre();
    Touches({At(1, c, TouchPhase::Began)});
    // Five pixels of movement still pass as holding still.
    Touches({At(1, c + Vector2(5.f, 0.f), TouchPhase::Ended)});
    EXPECT_EQ(taps, 1);
    // Dragged.
    Touches({At(2, c, TouchPhase::Began)});
    // The finger goes 200 pixels away and is back at its start when it lifts. Comparing only the
    // first and last positions would call this a tap, so the way between has to count.
    Touches({At(2, c + Vector2(200.f, 0.f), TouchPhase::Moved)});
    Touches({At(2, c, TouchPhase::Ended)});
    // Held for a second.
    Touches({At(3, c, TouchPhase::Began)});
    for (int i = 0; i < 50; ++i) {
        Touches({At(3, c, TouchPhase::Stationary)});
    }
    Touches({At(3, c, TouchPhase::Ended)});
    // Cancelled.
    Touches({At(4, c, TouchPhase::Began)});
    // Short and still like the first touch, so only the phase tells it from a tap.
    Touches({At(4, c, TouchPhase::Canceled)});
    EXPECT_EQ(taps, 1);
}

// ---- input brain ----

class InputBrainTest : public CarTest {
protected:
    InputBrainTest() : feed(world.AddSystem<InputFeed>()) {}
    InputFeed& feed;
    // A touch-screen car with the scene's stick and tap detector.
    Car TouchCar(bool keepDown, bool withStick = true) {
        // The controls are made before the car, so they are already in the scene when the car's
        // brain first runs.
        if (withStick) {
            Engine::SceneObject& ui = world.CreateObject("Joystick");
            stick_ = &ui.AddComponent<Engine::OnScreenJoystick>();
            stick_->SetRadius(100.f);
            ui.AddComponent<JoystickSingleton>().SetJoystickControl(stick_.get());
        }
        Engine::SceneObject& tapObject = world.CreateObject("Tap");
        auto& detector = tapObject.AddComponent<Engine::ScreenTapDetector>();
        tapObject.AddComponent<FingerTapSingleton>().SetTapDetector(&detector);
        CarOptions options;
        options.brain = BrainKind::Custom;
        options.motor = MotorKind::Script;
        // The template registry keeps this function, so keepDown is captured by value.
        options.extra = [keepDown](Engine::SceneObject& root) {
            root.AddComponent<GameKit::PlayerBrainInputs>(InputMode::TouchJoystick)
                .SetKeepJoystickDown(keepDown);
        };
        Car car = cars.Spawn(options);
        // One frame for the start-up, after which the brain writes the actions.
        Frames(1, kDt);
        return car;
    }
    void Touches(std::vector<Touch> touches) {
        feed.Add([touches] { Engine::Input::SetTouches(touches); });
        Frames(1, kDt);
    }
    const GameKit::PlayerActions& Actions(const Car& car) { return car.controller->actions(); }

    // Unset when the car was made without a stick.
    Engine::Ref<Engine::OnScreenJoystick> stick_;
};

struct LatchCase {
    bool keepDown;
    float verticalAfterRelease;
};
void PrintTo(const LatchCase& c, std::ostream* out) {
    *out << (c.keepDown ? "keep down" : "follow the press");
}

// InputBrainTest takes no parameter itself, so the parameter interface is added beside it.
class JoystickLatchTest : public InputBrainTest, public ::testing::WithParamInterface<LatchCase> {};

TEST_P(JoystickLatchTest, ThrottleAfterTheStickIsReleased) {
    Car car = TouchCar(GetParam().keepDown);
    EXPECT_FLOAT_EQ(Actions(car).vertical, 0.f);
    Touches({At(1, {300.f, 300.f}, TouchPhase::Began)});
    Touches({At(1, {360.f, 300.f}, TouchPhase::Moved)});
    // The finger moved only sideways, yet the throttle is full: in this mode the press gives the
    // throttle and the stick the steering, 60 of 100 pixels being 0.6.
    EXPECT_FLOAT_EQ(Actions(car).vertical, 1.f);
    EXPECT_FLOAT_EQ(Actions(car).horizontal, 0.6f);
    Touches({At(1, {360.f, 300.f}, TouchPhase::Ended)});
    // A further frame without touches, so the checks see the state after the release and not the
    // frame of the release itself.
    Touches({});
    // Steering goes back to 0 in both cases. The throttle stays at 1 only if the joystick is kept
    // down.
    EXPECT_FLOAT_EQ(Actions(car).vertical, GetParam().verticalAfterRelease);
    EXPECT_FLOAT_EQ(Actions(car).horizontal, 0.f);
}

INSTANTIATE_TEST_SUITE_P(KeepDown, JoystickLatchTest,
                         ::testing::Values(LatchCase{true, 1.f}, LatchCase{false, 0.f}));

TEST_F(InputBrainTest, ATapJumpsForExactlyOneFrame) {
    Car car = TouchCar(true);
    Touches({At(7, {900.f, 200.f}, TouchPhase::Began)});
    // A touch that has just begun may still turn into a drag, so the jump has to wait for the
    // release.
    EXPECT_FALSE(Actions(car).jump);
    Touches({At(7, {900.f, 200.f}, TouchPhase::Ended)});
    EXPECT_TRUE(Actions(car).jump);
    Touches({});
    EXPECT_FALSE(Actions(car).jump);
}

TEST_F(InputBrainTest, WithoutAStickTapsStillJump) {
    Car car = TouchCar(true, false);
    Touches({At(1, {300.f, 300.f}, TouchPhase::Began)});
    Touches({At(1, {300.f, 300.f}, TouchPhase::Ended)});
    EXPECT_TRUE(Actions(car).jump);
    // With no stick to press there is no throttle either, although a finger was down.
    EXPECT_FLOAT_EQ(Actions(car).vertical, 0.f);
    EXPECT_FLOAT_EQ(Actions(car).horizontal, 0.f);
}

TEST_F(InputBrainTest, DesktopReadsTheEngineAxesAndJumpButton) {
    CarOptions options;
    options.brain = BrainKind::Custom;
    options.motor = MotorKind::Script;
    options.extra = [](Engine::SceneObject& root) {
        // No mode is passed, so this also checks that the default is EngineAxes.
        root.AddComponent<GameKit::PlayerBrainInputs>();
    };
    Car car = cars.Spawn(options);
    Frames(1, kDt);
    auto* brain = car.root->GetComponent<GameKit::PlayerBrainInputs>();
    ASSERT_NE(brain, nullptr);
    EXPECT_EQ(brain->mode(), InputMode::EngineAxes);
    EXPECT_FALSE(brain->isAI());
    feed.Add([] {
        // Set once and not released, so the keys count as held in the second frame as well.
        Engine::Input::SetKey(Engine::KeyCode::LeftArrow, true);
        Engine::Input::SetKey(Engine::KeyCode::UpArrow, true);
        Engine::Input::SetKey(Engine::KeyCode::Space, true);
    });
    Frames(1, kDt);
    // The axes are at full value in the first frame of the key press, so no ramp is expected.
    EXPECT_FLOAT_EQ(Actions(car).horizontal, -1.f);
    EXPECT_FLOAT_EQ(Actions(car).vertical, 1.f);
    EXPECT_TRUE(Actions(car).jump);
    // Held: the jump was for the frame it went down.
    Frames(1, kDt);
    EXPECT_FALSE(Actions(car).jump);
    EXPECT_FLOAT_EQ(Actions(car).vertical, 1.f);
}

// ---- AI ----

// An AI car that stands still at the origin facing +z, with obstacles placed by the test: static
// trigger boxes on the hole layer, as open tiles are.
class AiTest : public CarTest {
protected:
    // The sensor and the AI sit on child objects, and the state machine lives beside its one
    // state. The builder runs while Spawn is at work, so sensor_, survival_ and machine_ are set
    // when this returns; a second car would replace them.
    Car AiCar(float delayBetweenJumps = 0.f) {
        CarOptions options;
        options.brain = BrainKind::Custom;
        options.motor = MotorKind::Script;
        options.extra = [this, delayBetweenJumps](Engine::SceneObject& root) {
            Engine::SceneObject& sensorObject =
                root.world().CreateObject("Sensor", &root.transform());
            auto& sensor = sensorObject.AddComponent<GameKit::VehicleSensor>();
            sensor.SetLayerMask(1u << kHoleLayer);
            Engine::SceneObject& ai = root.world().CreateObject("AI", &root.transform());
            auto& machine = ai.AddComponent<GameKit::PlayerBrainAIStateMachine>();
            auto& survival = ai.AddComponent<PlayerStateSurvival>();
            survival.SetVehicleSensor(&sensor);
            // Apart from the sensor's mask: the sensor's decides what the rays see, this one what
            // may be jumped.
            survival.SetJumpLayerMask(1u << kHoleLayer);
            survival.SetDelayBetweenJumps(delayBetweenJumps);
            machine.SetStates({&survival});
            root.AddComponent<GameKit::PlayerBrainAI>().SetStateMachine(&machine);
            sensor_ = &sensor;
            survival_ = &survival;
            machine_ = &machine;
        };
        // At height 0 and not at the body radius, so level rays from the car pass through the
        // middle of obstacles centred on y = 0.
        return cars.Spawn(options, {0.f, 0.f, 0.f});
    }
    // A trigger box whose near face crosses the front ray at `distance`.
    void Hole(const Vector3& centre, const Vector3& size, int layer = kHoleLayer) {
        Engine::SceneObject& hole = world.CreateObject("Hole");
        hole.SetLayer(layer);
        hole.transform().SetPosition(centre);
        auto& box = hole.AddComponent<Engine::BoxCollider>();
        box.SetTrigger(true);
        box.SetSize(size);
    }
    // The box is 1 deep, so its centre lies half a unit behind the wanted distance: for 18 it
    // stands at 18.5 and its near face at 18. At 200 wide, it can meet the side rays as well.
    void WallAhead(float distance) { Hole({0.f, 0.f, distance + 0.5f}, {200.f, 2.f, 1.f}); }
    const GameKit::PlayerActions& Actions(const Car& car) { return car.controller->actions(); }

    Engine::Ref<GameKit::VehicleSensor> sensor_;
    Engine::Ref<PlayerStateSurvival> survival_;
    Engine::Ref<GameKit::PlayerBrainAIStateMachine> machine_;
};

TEST_F(AiTest, OpenFloorMeansFullThrottleStraightAhead) {
    Car car = AiCar();
    Frames(3, kDt);
    EXPECT_FLOAT_EQ(Actions(car).vertical, 1.f);
    EXPECT_FLOAT_EQ(Actions(car).horizontal, 0.f);
    EXPECT_FALSE(Actions(car).jump);
    EXPECT_EQ(survival_->turn(), 0);
    // A front ray that hits nothing counts as distance 1, which gives the narrowest side angle.
    EXPECT_FLOAT_EQ(sensor_->sideSensorAngle(), 20.f);
    EXPECT_TRUE(car.controller->isAI().value_or(false));
}

struct SteerCase {
    const char* name;
    // Extra obstacle beside the wall, nearer on one side.
    float obstacleX;
    // 1 is right, -1 is left.
    int turn;
};

class AiSteerTest : public AiTest, public ::testing::WithParamInterface<SteerCase> {};

TEST_P(AiSteerTest, WallAtSixtyPercentSteersToTheFreerSideAFrameLate) {
    const SteerCase& c = GetParam();
    Car car = AiCar();
    // 18 of the ray's 30 units is 0.6, near enough to steer but too far to jump.
    WallAhead(18.f);
    if (c.obstacleX != 0.f) {
        // On the side ray (50 degrees from the front), 10 units out.
        Hole({c.obstacleX, 0.f, 6.43f}, {2.f, 2.f, 2.f});
    }
    // Frame 1: start-up; the brain runs from then on.
    Frames(1, kDt);
    ASSERT_NEAR(sensor_->result().front.dist01, 0.6f, 1e-3f);
    // Lerp from 70 to 20 at 0.6 gives 40 degrees: the nearer the obstacle in front, the wider the
    // side rays spread.
    EXPECT_FLOAT_EQ(sensor_->sideSensorAngle(), Engine::Mathf::Lerp(70.f, 20.f, 0.6f));
    EXPECT_EQ(survival_->turn(), c.turn);
    // The state has already chosen its turn, but the actions of this frame do not show it yet. The
    // next frame does.
    EXPECT_FLOAT_EQ(Actions(car).horizontal, 0.f);
    Frames(1, kDt);
    EXPECT_FLOAT_EQ(Actions(car).horizontal, static_cast<float>(c.turn));
    EXPECT_FALSE(Actions(car).jump);
}

// A tie already goes right, so LeftBlocked has the same result. RightBlocked is the case that
// shows the two sides are really compared.
INSTANTIATE_TEST_SUITE_P(Sides, AiSteerTest,
                         ::testing::Values(SteerCase{"TieGoesRight", 0.f, 1},
                                           SteerCase{"LeftBlocked", -7.66f, 1},
                                           SteerCase{"RightBlocked", 7.66f, -1}),
                         [](const auto& info) { return std::string(info.param.name); });

struct JumpCase {
    float distance;
    int layer;
    bool jumps;
};
void PrintTo(const JumpCase& c, std::ostream* out) {
    *out << c.distance << " units to layer " << c.layer;
}

class AiJumpTest : public AiTest, public ::testing::WithParamInterface<JumpCase> {};

TEST_P(AiJumpTest, JumpsOnlyWhenAJumpableHoleIsRightInFront) {
    const JumpCase& c = GetParam();
    Car car = AiCar();
    Hole({0.f, 0.f, c.distance + 0.5f}, {3.f, 2.f, 1.f}, c.layer);
    // The sensor now sees both layers while the jump mask still holds the hole layer alone. The
    // box on the ground layer is therefore noticed but must not be jumped.
    sensor_->SetLayerMask((1u << kHoleLayer) | (1u << kGroundLayer));
    Frames(2, kDt);
    EXPECT_EQ(Actions(car).jump, c.jumps);
    // Close to a hole it jumps or does nothing, it never steers.
    if (c.distance / 30.f < 0.05f) {
        // The limit of 0.05 is 1.5 units, so both cases at 1 unit come here, the one that jumps
        // and the one that may not.
        EXPECT_EQ(survival_->turn(), 0);
    } else {
        EXPECT_NE(survival_->turn(), 0);
    }
}

// With the ray length of 30: 1 unit is 0.033 of it, 2 units 0.067.
INSTANTIATE_TEST_SUITE_P(Distances, AiJumpTest,
                         ::testing::Values(JumpCase{1.f, kHoleLayer, true},
                                           JumpCase{2.f, kHoleLayer, false},
                                           JumpCase{1.f, kGroundLayer, false}));

// With a delay of 2 seconds, one case lies half a second below it and the other half a second
// above.
struct DelayCase {
    float secondsSinceJump;
    bool jumps;
};
void PrintTo(const DelayCase& c, std::ostream* out) {
    *out << "jumped " << c.secondsSinceJump << " s ago";
}

class AiJumpDelayTest : public AiTest, public ::testing::WithParamInterface<DelayCase> {};

TEST_P(AiJumpDelayTest, WaitsBetweenJumps) {
    Car car = AiCar(2.f);
    // Centred at 1.5 and 1 deep, so the near face is 1 unit away, close enough for a jump. Only
    // the delay can then hold it back.
    Hole({0.f, 0.f, 1.5f}, {3.f, 2.f, 1.f});
    Frames(50, kDt);
    // The scripted motor does not record jumps itself, so the time is written by hand. The next
    // frame adds 0.02 s, which leaves both cases well clear of the limit.
    car.scriptMotor->SetLastJumpTime(Engine::Time::time() - GetParam().secondsSinceJump);
    Frames(1, kDt);
    EXPECT_EQ(Actions(car).jump, GetParam().jumps);
}

INSTANTIATE_TEST_SUITE_P(Delays, AiJumpDelayTest,
                         ::testing::Values(DelayCase{1.5f, false}, DelayCase{2.5f, true}));

TEST_F(AiTest, MachineThatRunsByItselfIsNotStepped) {
    Car car = AiCar();
    Frames(1, kDt);
    // The brain steps the machine itself, so the component has to stay disabled. Enabled, it would
    // also be updated on its own, and DoUpdate answers with an error.
    ASSERT_FALSE(machine_->enabled());
    machine_->SetEnabled(true);
    // Drops earlier messages, so the error found below comes from the next frame.
    log().Clear();
    Frames(1, kDt);
    EXPECT_TRUE(
        log().Contains(Engine::LogType::Error,
                       "GameKit::PlayerBrainAIStateMachine: Calling DoUpdate while enabled"));
}

// The survival state needs the AI kind of machine to get at a brain and a controller. In a plain
// one it reports an error and leaves both null.
TEST_F(AiTest, SurvivalInAMachineOfAnotherKindStaysUnset) {
    Engine::SceneObject& object = world.CreateObject("Machine");
    auto& machine = object.AddComponent<GameKit::StateMachine>();
    auto& survival = object.AddComponent<PlayerStateSurvival>();
    machine.SetStates({&survival});
    machine.ChangeState(0);
    EXPECT_TRUE(log().Contains(Engine::LogType::Error,
                               "PlayerStateSurvival: Init: not a PlayerBrainAIStateMachine"));
    EXPECT_EQ(survival.brain(), nullptr);
    EXPECT_EQ(survival.playerController(), nullptr);
    // There is no check after this call: the point is that an update without a brain or controller
    // returns at all.
    survival.OnStateUpdate();
}

TEST_F(AiTest, SensorRaysSeeTriggersFlatAndTurnedBothWays) {
    Engine::SceneObject& object = world.CreateObject("Sensor");
    // Pitched down: the rays still run level.
    object.transform().SetRotation(Engine::Quaternion::Euler(30.f, 0.f, 0.f));
    auto& sensor = object.AddComponent<GameKit::VehicleSensor>();
    sensor.SetLayerMask(1u << kHoleLayer);
    sensor.SetRaycastOffset({0.f, -1.f, 0.f});
    // The near face is at 12, which is 12 / 30 = 0.4 of the ray. The box is centred at y = -1 to
    // match the ray's offset.
    Hole({0.f, -1.f, 12.5f}, {1.f, 1.f, 1.f});
    // On the left ray, 10 units out.
    Hole({-7.66f, -1.f, 6.43f}, {1.f, 1.f, 1.f}, kGroundLayer);
    Frames(1, kDt);
    const GameKit::VehicleSensor::Result& r = sensor.GetResult();
    EXPECT_TRUE(r.front.hit);
    EXPECT_EQ(r.front.layer, kHoleLayer);
    EXPECT_NEAR(r.front.dist01, 12.f / 30.f, 1e-3f);
    // The left ray passes the box on a layer it does not see; the right one sees nothing.
    EXPECT_FALSE(r.left.hit);
    EXPECT_FLOAT_EQ(r.left.dist01, 1.f);
    EXPECT_FALSE(r.right.hit);
    // At 50 degrees from the front the sideways part is sin 50 = 0.77, negative on the left.
    EXPECT_LT(sensor.leftRay().direction.x, -0.7f);
    EXPECT_GT(sensor.rightRay().direction.x, 0.7f);
    EXPECT_FLOAT_EQ(sensor.frontRay().direction.y, 0.f);
    // The offset is not pitched along with the object. Turned by 30 degrees about x, its y would
    // be about -0.87 and its z no longer 0.
    EXPECT_EQ(sensor.rayCastCenter(), Vector3(0.f, -1.f, 0.f));
}

}  // namespace
