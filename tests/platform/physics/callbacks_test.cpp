/*
 * Checks which trigger and collision callbacks the physics world sends, to which objects, in what
 * order and with what data. A listener component logs them as text; the tests build a small scene,
 * step the world by 0.02 s at a time and compare the logs of one or both sides. The last tests use
 * a listener that destroys objects from inside a callback, to check that later callbacks don't
 * name something already gone.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Transform.h"
#include "physics/Collider.h"
#include "physics/PhysicsListener.h"
#include "physics/PhysicsWorld.h"
#include "physics/Rigidbody.h"
#include "testing/WorldFixture.h"

namespace {

using namespace Engine;

// Writes every callback as "<kind> <other object>".
class Recorder : public Component, public PhysicsListener {
public:
    std::vector<std::string> events;
    // Filled by collision callbacks only, so its indexes match those of events only while no
    // trigger callback has been logged.
    std::vector<Collision> collisions;

    void OnTriggerEnter(Collider& other) override { Add("trigger-enter", other); }
    void OnTriggerStay(Collider& other) override { Add("trigger-stay", other); }
    void OnTriggerExit(Collider& other) override { Add("trigger-exit", other); }
    void OnCollisionEnter(const Collision& c) override { Add("collision-enter", c); }
    void OnCollisionStay(const Collision& c) override { Add("collision-stay", c); }
    void OnCollisionExit(const Collision& c) override { Add("collision-exit", c); }

    // rfind with position 0 can match only at the start, which makes this a prefix test. The name
    // is ignored: "trigger-enter Ball" and "trigger-enter Zone" both count for "trigger-enter".
    int Count(const std::string& kind) const {
        int n = 0;
        for (const auto& e : events) {
            n += e.rfind(kind + " ", 0) == 0 ? 1 : 0;
        }
        return n;
    }
    // Runs of equal events collapsed: enter, stay, stay, exit -> enter, stay, exit.
    std::vector<std::string> Runs() const {
        // Only neighbours are merged, so a second enter after an exit still shows. With two
        // objects reporting in turn, the alternating entries stay as they are.
        std::vector<std::string> out;
        for (const auto& e : events) {
            if (out.empty() || out.back() != e) {
                out.push_back(e);
            }
        }
        return out;
    }

private:
    // Copies the name at the time of the call, so the log stays readable after the other object is
    // destroyed.
    void Add(const char* kind, Collider& other) {
        events.push_back(std::string(kind) + " " + other.sceneObject().name());
    }
    void Add(const char* kind, const Collision& c) {
        events.push_back(std::string(kind) + " " +
                         (c.sceneObject ? c.sceneObject->name() : std::string("?")));
        collisions.push_back(c);
    }
};

// The helpers return plain references, which are good only while the object lives. Tests that
// destroy objects hold a Ref instead, which turns false.
class CallbackTest : public Testing::WorldTest {
protected:
    // One unit thick and centred at y = -0.5, so its top is at y = 0 and a ball from Ball() rests
    // with its centre at y = 0.5.
    SceneObject& Ground() {
        SceneObject& o = world.CreateObject("Ground");
        o.transform().SetPosition({0, -0.5f, 0});
        o.AddComponent<BoxCollider>().SetSize({20, 1, 20});
        return o;
    }
    // A dynamic body that falls unless the test sets gravity to zero.
    SceneObject& Ball(const char* name, const Vector3& at) {
        SceneObject& o = world.CreateObject(name);
        o.transform().SetPosition(at);
        o.AddComponent<SphereCollider>().SetRadius(0.5f);
        o.AddComponent<Rigidbody>();
        return o;
    }
    // Has no Rigidbody, so it is a static trigger. The size is the full edge length: {1, 1, 1}
    // reaches 0.5 from the centre on each axis.
    SceneObject& Zone(const char* name, const Vector3& at, const Vector3& size) {
        SceneObject& o = world.CreateObject(name);
        o.transform().SetPosition(at);
        auto& box = o.AddComponent<BoxCollider>();
        box.SetSize(size);
        box.SetTrigger(true);
        return o;
    }
};

TEST_F(CallbackTest, BodyCrossingATriggerGetsEnterStaysExitOnBothSides) {
    PhysicsWorld::Of(world).SetGravity(Vector3::zero());
    SceneObject& zone = Zone("Zone", {0, 0, 0}, {1, 1, 1});
    auto& zoneLog = zone.AddComponent<Recorder>();
    SceneObject& ball = Ball("Ball", {-3, 0, 0});
    auto& ballLog = ball.AddComponent<Recorder>();
    ball.GetComponent<Rigidbody>()->SetVelocity({5, 0, 0});
    // At 5 m/s a step covers 0.1 m, so 70 steps take the ball from x = -3 to about 4, well past
    // the zone's far side.
    Frames(70);
    ASSERT_GT(ball.transform().position().x, 3.f);
    EXPECT_EQ(zoneLog.Runs(), (std::vector<std::string>{"trigger-enter Ball", "trigger-stay Ball",
                                                        "trigger-exit Ball"}));
    EXPECT_EQ(ballLog.Runs(), (std::vector<std::string>{"trigger-enter Zone", "trigger-stay Zone",
                                                        "trigger-exit Zone"}));
    // Overlapping from x = -1 to 1 at 0.1 m per step: about twenty steps, one stay each but
    // the first.
    EXPECT_NEAR(zoneLog.Count("trigger-stay"), 19, 2);
    EXPECT_EQ(zoneLog.Count("trigger-enter"), 1);
    // Both sides are told of the same steps, so their counts must match exactly even though the
    // count itself may vary by two.
    EXPECT_EQ(ballLog.Count("trigger-stay"), zoneLog.Count("trigger-stay"));
    // Triggers never push.
    EXPECT_NEAR(ball.GetComponent<Rigidbody>()->velocity().x, 5.f, 1e-4f);
}

TEST_F(CallbackTest, TriggerOverlapIsExactNotBoundingBoxes) {
    PhysicsWorld::Of(world).SetGravity(Vector3::zero());
    // A diamond seen from above: its bounding box reaches x = +-1.41, the shape only along
    // the axes.
    SceneObject& zone = Zone("Zone", {0, 0, 0}, {2, 1, 2});
    zone.transform().SetEulerAngles({0, 45, 0});
    auto& log = zone.AddComponent<Recorder>();
    // Passes the corner of the box at z = 1.2: inside the bounding box, 0.2 m clear of the
    // diamond's edge.
    SceneObject& ball = Ball("Ball", {-3, 0, 1.2f + 0.5f * 1.4142f + 0.05f});
    ball.GetComponent<SphereCollider>()->SetRadius(0.1f);
    ball.GetComponent<Rigidbody>()->SetVelocity({5, 0, 0});
    Frames(60);
    EXPECT_TRUE(log.events.empty());
    // The same pass straight through the middle does report.
    ball.GetComponent<Rigidbody>()->SetPosition({-3, 0, 0});
    // The velocity set earlier still applies: 60 steps of 0.1 m lead from x = -3 to 3, beyond the
    // far corner at 1.41, so both the enter and the exit must have come.
    Frames(60);
    EXPECT_EQ(log.Count("trigger-enter"), 1);
    EXPECT_EQ(log.Count("trigger-exit"), 1);
}

// A kinematic sensor glides over a hexagonal tile in 1 cm steps: it must come and go exactly
// where the shapes meet, however long earlier answers were reused.
TEST_F(CallbackTest, MovingSensorEntersAndLeavesATileWhereTheShapesMeet) {
    SceneObject& tile = world.CreateObject("Tile");
    std::vector<Vector3> hexagon;
    for (int i = 0; i < 6; ++i) {
        // Corners at 30, 90, 150 degrees and so on leave flat sides facing along x, the direction
        // in which the sensor travels.
        const float a = (60.f * static_cast<float>(i) + 30.f) * Mathf::Deg2Rad;
        hexagon.push_back({std::cos(a), 0.f, std::sin(a)});
        hexagon.push_back({std::cos(a), -1.f, std::sin(a)});
    }
    tile.AddComponent<ConvexHullCollider>().SetPoints(hexagon);
    SceneObject& sensor = world.CreateObject("Sensor");
    // The top of the tile is at y = 0 and the default radius is 0.5, so the sensor dips 0.1 below
    // the top and meets the tile's upper edge rather than the middle of its side.
    sensor.transform().SetPosition({-3, 0.4f, 0});
    sensor.AddComponent<SphereCollider>().SetTrigger(true);
    Rigidbody& rb = sensor.AddComponent<Rigidbody>();
    rb.SetKinematic(true);
    auto& log = sensor.AddComponent<Recorder>();
    // NAN makes EXPECT_NEAR fail if the event never comes, as no comparison with it holds.
    float enteredAt = NAN;
    float leftAt = NAN;
    for (int i = 1; i <= 600; ++i) {
        const float x = -3.f + 0.01f * static_cast<float>(i);
        rb.MovePosition({x, 0.4f, 0});
        // Only entries added by this step are looked at, which ties each event to the x at which
        // it was reported.
        const std::size_t before = log.events.size();
        world.Step(0.02f);
        for (std::size_t e = before; e < log.events.size(); ++e) {
            if (log.events[e] == "trigger-enter Tile") {
                enteredAt = x;
            } else if (log.events[e] == "trigger-exit Tile") {
                leftAt = x;
            }
        }
    }
    // Flat sides at x = +-cos 30; the ball of radius 0.5 hangs 0.1 below the top there.
    const float reach = std::cos(30.f * Mathf::Deg2Rad) + std::sqrt(0.25f - 0.16f);
    EXPECT_NEAR(enteredAt, -reach, 0.02f);
    // The exit is reported by the first step in which the shapes are apart, hence the extra step
    // of 0.01.
    EXPECT_NEAR(leftAt, reach + 0.01f, 0.02f);
    // A single enter also shows that the state doesn't flicker while the sensor is close to the
    // border.
    EXPECT_EQ(log.Count("trigger-enter"), 1);
}

// A turning bar: its end sweeps onto a box only at the angle geometry says.
TEST_F(CallbackTest, TurningSensorEntersAtTheRightAngle) {
    SceneObject& block = world.CreateObject("Block");
    block.transform().SetPosition({2, 0, 0});
    block.AddComponent<BoxCollider>();
    SceneObject& bar = world.CreateObject("Bar");
    bar.transform().SetEulerAngles({0, 45, 0});
    auto& box = bar.AddComponent<BoxCollider>();
    box.SetSize({6, 0.1f, 0.1f});
    box.SetTrigger(true);
    Rigidbody& rb = bar.AddComponent<Rigidbody>();
    rb.SetKinematic(true);
    auto& log = bar.AddComponent<Recorder>();
    float enteredAt = NAN;
    for (int i = 1; i <= 90; ++i) {
        // Turns from 45 degrees down to 0 in 90 steps of half a degree. The block covers x from
        // 1.5 to 2.5 and z from -0.5 to 0.5, so the bar, reaching 3 from its centre, is long
        // enough to hit it.
        const float angle = 45.f - 0.5f * static_cast<float>(i);
        rb.MoveRotation(Quaternion::Euler(0, angle, 0));
        world.Step(0.02f);
        if (std::isnan(enteredAt) && log.Count("trigger-enter") == 1) {
            enteredAt = angle;
        }
    }
    // The bar's near face reaches the block's corner at (1.5, -0.5) when
    // 1.5 tan(a) = 0.5 + 0.05 / cos(a).
    float expected = 0;
    // Solves the equation by scanning down from 45 degrees, where the left side is 1.5 and the
    // right about 0.57. The first angle at which the left is no longer greater is about 20.2
    // degrees.
    for (float a = 45.f; a > 0; a -= 0.01f) {
        const float r = a * Mathf::Deg2Rad;
        if (1.5f * std::tan(r) <= 0.5f + 0.05f / std::cos(r)) {
            expected = a;
            break;
        }
    }
    // The bar is sampled every 0.5 degrees, so the enter can come up to that much after the true
    // contact; the tolerance covers it.
    EXPECT_NEAR(enteredAt, expected, 0.6f);
}

TEST_F(CallbackTest, StaticTriggerKeepsReportingStayWhileABodyRestsInIt) {
    Ground();
    auto& log = Zone("Zone", {0, 1, 0}, {4, 2, 4}).AddComponent<Recorder>();
    auto& rb = *Ball("Ball", {0, 0.5f, 0}).GetComponent<Rigidbody>();
    Frames(300);
    // The sleep is the point of the test: if the ball were still awake, the stays counted below
    // would prove nothing about resting bodies.
    ASSERT_TRUE(rb.IsSleeping());
    EXPECT_EQ(log.Count("trigger-enter"), 1);
    // 300 steps give one enter and 299 stays, so no step may be skipped once the body sleeps.
    EXPECT_EQ(log.Count("trigger-stay"), 299);
    EXPECT_EQ(log.Count("trigger-exit"), 0);
}

TEST_F(CallbackTest, LandingContactsLieBelowTheCentreWithNormalsTowardsTheReceiver) {
    SceneObject& ground = Ground();
    auto& groundLog = ground.AddComponent<Recorder>();
    SceneObject& ball = Ball("Ball", {0, 2, 0});
    auto& ballLog = ball.AddComponent<Recorder>();
    Frames(50);
    // Stops the test before front() is called on an empty vector.
    ASSERT_GE(ballLog.collisions.size(), 1u);
    EXPECT_EQ(ballLog.events.front(), "collision-enter Ground");
    const Collision& hit = ballLog.collisions.front();
    EXPECT_EQ(hit.collider.get(), ground.GetComponent<BoxCollider>());
    // The collision describes the other side, and the ground has no Rigidbody, so this reference
    // is empty.
    EXPECT_FALSE(hit.rigidbody);
    ASSERT_FALSE(hit.contacts.empty());
    for (const ContactPoint& c : hit.contacts) {
        // The ball's position is read now, after it has settled near y = 0.5, not at the moment of
        // impact; the contact must therefore lie below about 0.1.
        EXPECT_LT(c.point.y, ball.transform().position().y - 0.4f);
        EXPECT_NEAR(c.point.y, 0.f, 0.05f);
        EXPECT_NEAR(c.normal.y, 1.f, 1e-3f);
    }
    // Falling onto the ground: moving down relative to it, pushed up.
    EXPECT_LT(hit.relativeVelocity.y, -4.f);
    EXPECT_GT(hit.impulse.y, 0.f);

    ASSERT_GE(groundLog.collisions.size(), 1u);
    // The ground's view of the same hit is mirrored: the normal points down, the relative velocity
    // is upwards, and the body named is the ball's.
    const Collision& seen = groundLog.collisions.front();
    EXPECT_EQ(seen.rigidbody.get(), ball.GetComponent<Rigidbody>());
    EXPECT_NEAR(seen.contacts.front().normal.y, -1.f, 1e-3f);
    EXPECT_GT(seen.relativeVelocity.y, 4.f);
    EXPECT_EQ(groundLog.Runs(),
              (std::vector<std::string>{"collision-enter Ball", "collision-stay Ball"}));

    // Lifted off: one exit.
    ball.GetComponent<Rigidbody>()->SetPosition({0, 5, 0});
    world.Step(0.02f);
    EXPECT_EQ(groundLog.events.back(), "collision-exit Ball");
    // An exit carries no contact points, so listeners must not read contacts.front() in
    // OnCollisionExit.
    EXPECT_TRUE(groundLog.collisions.back().contacts.empty());
}

TEST_F(CallbackTest, CallbacksReachTheBodyObjectAndSkipDisabledListeners) {
    PhysicsWorld::Of(world).SetGravity(Vector3::zero());
    Zone("Zone", {0, 0, 0}, {1, 1, 1});
    SceneObject& car = world.CreateObject("Car");
    car.transform().SetPosition({-3, 0, 0});
    auto& rb = car.AddComponent<Rigidbody>();
    auto& onBody = car.AddComponent<Recorder>();
    auto& disabled = car.AddComponent<Recorder>();
    disabled.SetEnabled(false);
    // The collider sits on the child and the body on the parent. A callback must reach both
    // objects, which is why each has its own recorder.
    SceneObject& sensor = world.CreateObject("Sensor", &car.transform());
    auto& sphere = sensor.AddComponent<SphereCollider>();
    sphere.SetTrigger(true);
    auto& onChild = sensor.AddComponent<Recorder>();
    ASSERT_EQ(sphere.attachedRigidbody(), &rb);
    rb.SetVelocity({5, 0, 0});
    Frames(60);
    // Trigger against trigger: both belong to something with a body.
    EXPECT_EQ(onBody.Count("trigger-enter"), 1);
    EXPECT_EQ(onChild.Count("trigger-enter"), 1);
    EXPECT_EQ(onChild.Count("trigger-exit"), 1);
    EXPECT_TRUE(disabled.events.empty());
}

TEST_F(CallbackTest, TriggerNamesTheRightPartAfterABodyLosesOne) {
    PhysicsWorld::Of(world).SetGravity(Vector3::zero());
    auto& zoneLog = Zone("Zone", {2, 0, 0}, {1, 1, 1}).AddComponent<Recorder>();
    SceneObject& root = world.CreateObject("Body");
    root.AddComponent<Rigidbody>();
    std::vector<SphereCollider*> parts;
    for (const char* name : {"A", "B", "C"}) {
        SceneObject& part = world.CreateObject(name, &root.transform());
        // parts.size() is read before the push, so A, B and C land at x = -2, 0 and 2. Only C,
        // reaching from 1.6 to 2.4, touches the zone around x = 2.
        part.transform().SetLocalPosition({-2.f + 2.f * static_cast<float>(parts.size()), 0, 0});
        parts.push_back(&part.AddComponent<SphereCollider>());
        parts.back()->SetRadius(0.4f);
    }
    world.Step(0.02f);
    // Without A the remaining parts are stored in another order.
    parts[0]->SetEnabled(false);
    // Drops what was logged while A was still there, so only names reported after the removal are
    // judged.
    zoneLog.events.clear();
    Frames(3);
    // Without this an empty log would let the loop below pass without checking anything.
    ASSERT_FALSE(zoneLog.events.empty());
    for (const std::string& e : zoneLog.events) {
        EXPECT_EQ(e.substr(e.find(' ') + 1), "C") << e;
    }
}

TEST_F(CallbackTest, PairsWithoutADynamicBodyReportNoCollision) {
    SceneObject& wall = world.CreateObject("Wall");
    wall.AddComponent<BoxCollider>();
    auto& wallLog = wall.AddComponent<Recorder>();
    SceneObject& mover = world.CreateObject("Mover");
    // Half a unit apart, the two unit boxes overlap from the start, so the silence below is not
    // due to a lack of contact.
    mover.transform().SetPosition({0.5f, 0, 0});
    mover.AddComponent<BoxCollider>();
    mover.AddComponent<Rigidbody>().SetKinematic(true);
    auto& moverLog = mover.AddComponent<Recorder>();
    Frames(5);
    EXPECT_TRUE(wallLog.events.empty());
    EXPECT_TRUE(moverLog.events.empty());
    // A kinematic body does count for triggers.
    wall.GetComponent<BoxCollider>()->SetTrigger(true);
    // Two steps are just enough for one enter and one stay.
    Frames(2);
    EXPECT_EQ(wallLog.Runs(),
              (std::vector<std::string>{"trigger-enter Mover", "trigger-stay Mover"}));
}

TEST_F(CallbackTest, DisablingOneSideSendsTheExitToTheOtherAtOnce) {
    Ground();
    SceneObject& zone = Zone("Zone", {0, 1, 0}, {4, 2, 4});
    auto& zoneLog = zone.AddComponent<Recorder>();
    SceneObject& ball = Ball("Ball", {0, 0.5f, 0});
    auto& ballLog = ball.AddComponent<Recorder>();
    Frames(3);
    ballLog.events.clear();
    zoneLog.events.clear();

    // No step runs between this call and the check: the exit is sent from within SetEnabled, and
    // only to the side that stays enabled.
    ball.GetComponent<SphereCollider>()->SetEnabled(false);
    EXPECT_EQ(zoneLog.events, (std::vector<std::string>{"trigger-exit Ball"}));
    EXPECT_TRUE(ballLog.events.empty());
    Frames(2);
    // The next steps must not report the same exit again.
    EXPECT_EQ(zoneLog.events.size(), 1u);

    ball.GetComponent<SphereCollider>()->SetEnabled(true);
    // Without its collider the ball has been falling through the ground for two steps, so it is
    // put back before the enter is expected.
    ball.GetComponent<Rigidbody>()->SetPosition({0, 0.5f, 0});
    world.Step(0.02f);
    EXPECT_EQ(zoneLog.events.back(), "trigger-enter Ball");

    // The zone's object going inactive: the ball hears the exit.
    ballLog.events.clear();
    zone.SetActive(false);
    EXPECT_EQ(ballLog.events, (std::vector<std::string>{"trigger-exit Zone"}));
}

// Destroys the other side's object from inside a callback.
class Destroyer : public Component, public PhysicsListener {
public:
    // True destroys the other object before the callback returns; false leaves it in place until
    // later in the same step.
    bool immediate = true;
    int calls = 0;
    void OnTriggerEnter(Collider& other) override {
        ++calls;
        if (immediate) {
            world().DestroyImmediate(other.sceneObject());
        } else {
            world().Destroy(other.sceneObject());
        }
    }
    void OnCollisionEnter(const Collision& c) override {
        ++calls;
        world().DestroyImmediate(*c.sceneObject);
        // Has to stay the last statement, as it destroys the object this component belongs to.
        world().DestroyImmediate(sceneObject());
    }
};

TEST_F(CallbackTest, DestroyingTheOtherObjectInACallbackDropsLaterCallbacksNamingIt) {
    PhysicsWorld::Of(world).SetGravity(Vector3::zero());
    // Created first, so its side is served first.
    SceneObject& zone = Zone("Zone", {0, 0, 0}, {1, 1, 1});
    // Added before the recorder, so it is called first and the ball is already gone when the
    // recorder's turn comes.
    auto& destroyer = zone.AddComponent<Destroyer>();
    auto& after = zone.AddComponent<Recorder>();
    SceneObject& ball = Ball("Ball", {0, 0, 0});
    ball.AddComponent<Recorder>();
    const Ref<SceneObject> ballRef(ball);
    world.Step(0.02f);
    EXPECT_FALSE(ballRef);
    EXPECT_EQ(destroyer.calls, 1);
    // Neither the enter nor an exit: the ball was gone before its turn.
    EXPECT_TRUE(after.events.empty());
    Frames(3);
    EXPECT_TRUE(after.events.empty());
}

TEST_F(CallbackTest, DeferredDestroyEndsWithAnExitForTheSurvivor) {
    PhysicsWorld::Of(world).SetGravity(Vector3::zero());
    SceneObject& zone = Zone("Zone", {0, 0, 0}, {1, 1, 1});
    zone.AddComponent<Destroyer>().immediate = false;
    // Here the ball still exists when the recorder is called, so it logs the enter and then the
    // exit that the destruction causes at the end of the step.
    auto& log = zone.AddComponent<Recorder>();
    const Ref<SceneObject> ball(Ball("Ball", {0, 0, 0}));
    world.Step(0.02f);
    EXPECT_FALSE(ball);
    EXPECT_EQ(log.events, (std::vector<std::string>{"trigger-enter Ball", "trigger-exit Ball"}));
}

TEST_F(CallbackTest, DestroyingBothSidesFromACollisionCallbackIsSafe) {
    SceneObject& ground = Ground();
    ground.AddComponent<Destroyer>();
    for (int i = 0; i < 3; ++i) {
        // Starting 0.1 above rest, all three balls soon reach the ground; 2 units apart, they
        // don't touch each other.
        SceneObject& ball = Ball("Ball", {static_cast<float>(i) * 2.f, 0.6f, 0});
        ball.AddComponent<Destroyer>();
        ball.AddComponent<Recorder>();
    }
    const Ref<SceneObject> groundRef(ground);
    Frames(20);
    EXPECT_FALSE(groundRef);
    // Whichever side is called first, one ball and the ground go together. The other two balls
    // then have nothing left to hit, so two bodies remain.
    EXPECT_EQ(world.FindObjectsOfType<Rigidbody>().size(), 2u);
}

}  // namespace
