/*
 * Runs bodies through steps of 0.02 s and compares poses and speeds with values from simple
 * mechanics: resting heights, velocity changes per force mode, drag, pushes by a kinematic body,
 * sleep and compound bodies. The helpers supply a ball and a hex tile whose top is at its own
 * origin, so a ball on an unscaled tile at height 0 comes to rest at y = radius. Tests that
 * measure speed turn gravity off before the first step. The last test builds its own world twice
 * and expects equal results.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "HexPrismPoints.h"
#include "engine/Transform.h"
#include "physics/Collider.h"
#include "physics/PhysicsWorld.h"
#include "physics/Rigidbody.h"
#include "testing/WorldFixture.h"

namespace {

using namespace Engine;

using PhysicsTesting::HexPrism;

class RigidbodyTest : public Testing::WorldTest {
protected:
    Rigidbody& Ball(const Vector3& at, float radius = 0.5f, float mass = 1.f) {
        SceneObject& o = world.CreateObject("Ball");
        o.transform().SetPosition(at);
        o.AddComponent<SphereCollider>().SetRadius(radius);
        Rigidbody& rb = o.AddComponent<Rigidbody>();
        rb.SetMass(mass);
        return rb;
    }
    // Hands back the collider, which gives access to both the bounds and the transform. The prism
    // reaches from y = -1 to y = 0 in local space. A refused point set is reported here, but the
    // test goes on.
    ConvexHullCollider& Tile(const Vector3& at) {
        SceneObject& o = world.CreateObject("Tile");
        o.transform().SetPosition(at);
        auto& hull = o.AddComponent<ConvexHullCollider>();
        EXPECT_TRUE(hull.SetPoints(HexPrism(1.f, -1.f, 0.f)));
        return hull;
    }
};

TEST_F(RigidbodyTest, SphereComesToRestOnHexTileTop) {
    Tile({0, 0, 0});
    // Starts off centre, so sideways drift during the drop or at rest would show in x and z.
    Rigidbody& ball = Ball({0.2f, 2.f, -0.1f});
    Frames(150);
    EXPECT_NEAR(ball.position().y, 0.5f, 0.01f);
    EXPECT_NEAR(ball.position().x, 0.2f, 0.01f);
    EXPECT_NEAR(ball.position().z, -0.1f, 0.01f);
    EXPECT_LT(ball.velocity().Magnitude(), 0.05f);
    // The transform shows the body's pose.
    EXPECT_NEAR(ball.transform().position().y, ball.position().y, 1e-5f);
}

TEST_F(RigidbodyTest, SphereOnScaledTileRestsOnScaledTop) {
    ConvexHullCollider& tile = Tile({0, 0, 0});
    tile.transform().SetLocalScale({2.f, 0.5f, 2.f});
    world.Step(0.02f);
    // x = 1.5 lies outside the unscaled hexagon, whose side is at 0.866. The ball can be held up
    // there only if the collider follows the scale.
    Rigidbody& ball = Ball({1.5f, 1.f, 0.f});
    Frames(100);
    // Top at 0 stays at 0, the scaled hexagon reaches past x = 1.5.
    EXPECT_NEAR(ball.position().y, 0.5f, 0.01f);
    // The flat side faces x, so the bound is 2 * 0.866 = 1.732 and not the corner radius of 2. The
    // lower face goes from -1 to -0.5.
    EXPECT_NEAR(tile.bounds().max().x, 2.f * std::cos(30.f * Mathf::Deg2Rad), 0.01f);
    EXPECT_NEAR(tile.bounds().min().y, -0.5f, 0.01f);
}

struct ForceCase {
    const char* name;
    ForceMode mode;
    float mass;
    // Expected velocity change along x for an input of 10 along x, one step of 0.02 s.
    float expected;
};

class ForceModeTest : public Testing::WorldTest, public ::testing::WithParamInterface<ForceCase> {};

TEST_P(ForceModeTest, VelocityChangeAfterOneStep) {
    const ForceCase& c = GetParam();
    // With gravity on, y would gain speed as well, and the check for zero below would fail.
    PhysicsWorld::Of(world).SetGravity(Vector3::zero());
    SceneObject& o = world.CreateObject("Body");
    o.AddComponent<SphereCollider>();
    Rigidbody& rb = o.AddComponent<Rigidbody>();
    rb.SetMass(c.mass);
    rb.SetAngularDrag(0);
    rb.AddForce({10.f, 0, 0}, c.mode);
    world.Step(0.02f);
    EXPECT_NEAR(rb.velocity().x, c.expected, 1e-4f);
    EXPECT_NEAR(rb.velocity().y, 0.f, 1e-6f);
    // One step's worth only: forces do not carry over.
    const float after = rb.velocity().x;
    // Nothing is added before this step. If the force were kept, the Force and Acceleration rows
    // would gain the same amount again.
    world.Step(0.02f);
    EXPECT_NEAR(rb.velocity().x, after, 1e-5f);
}

// Force and Impulse are divided by the mass, Acceleration and VelocityChange are not; Force and
// Acceleration also count the step time. So a force of 10 on mass 4 gives 10 * 0.02 / 4 = 0.05,
// and an impulse of 10 gives 10 / 4 = 2.5. The light and heavy rows side by side show whether the
// mass is used.
INSTANTIATE_TEST_SUITE_P(
    Modes, ForceModeTest,
    ::testing::Values(ForceCase{"ForceLight", ForceMode::Force, 1.f, 0.2f},
                      ForceCase{"ForceHeavy", ForceMode::Force, 4.f, 0.05f},
                      ForceCase{"AccelerationLight", ForceMode::Acceleration, 1.f, 0.2f},
                      ForceCase{"AccelerationHeavy", ForceMode::Acceleration, 4.f, 0.2f},
                      ForceCase{"ImpulseLight", ForceMode::Impulse, 1.f, 10.f},
                      ForceCase{"ImpulseHeavy", ForceMode::Impulse, 4.f, 2.5f},
                      ForceCase{"VelocityChangeLight", ForceMode::VelocityChange, 1.f, 10.f},
                      ForceCase{"VelocityChangeHeavy", ForceMode::VelocityChange, 4.f, 10.f}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RigidbodyTest, TorqueModesScaleWithInertia) {
    PhysicsWorld::Of(world).SetGravity(Vector3::zero());
    // Solid ball: I = 2/5 m r^2 = 0.4 for m = 4, r = 0.5.
    Rigidbody& rb = Ball({0, 0, 0}, 0.5f, 4.f);
    // Angular drag would take a little off the spin during the step, more than the tolerance can
    // be sure to cover.
    rb.SetAngularDrag(0);
    // An impulse acts at once, so the spin is read before any step: 2 / 0.4 = 5 rad/s.
    rb.AddTorque({0, 2.f, 0}, ForceMode::Impulse);
    EXPECT_NEAR(rb.angularVelocity().y, 5.f, 1e-3f);
    // An acceleration waits for the step and ignores the inertia. It adds 1 * 0.02, which makes
    // 5.02; divided by 0.4 it would add 0.05.
    rb.AddTorque({0, 1.f, 0}, ForceMode::Acceleration);
    world.Step(0.02f);
    EXPECT_NEAR(rb.angularVelocity().y, 5.02f, 1e-3f);
}

TEST_F(RigidbodyTest, DragSlowsAsDocumented) {
    PhysicsWorld::Of(world).SetGravity(Vector3::zero());
    Rigidbody& rb = Ball({0, 0, 0});
    rb.SetDrag(2.f);
    rb.SetVelocity({5.f, 0, 0});
    world.Step(0.02f);
    // The speed is divided by 1 + drag * step: 5 / 1.04 = 4.8077. Multiplying by 1 - drag * step
    // would give 4.8, which the tolerance tells apart. In the dividing form even a large drag
    // cannot turn the motion round.
    EXPECT_NEAR(rb.velocity().x, 5.f / (1.f + 2.f * 0.02f), 1e-4f);
}

TEST_F(RigidbodyTest, GravityCanBeTurnedOffPerBodyAndChangedPerWorld) {
    Rigidbody& floating = Ball({0, 10, 0});
    floating.SetUseGravity(false);
    Rigidbody& falling = Ball({5, 10, 0});
    // Changed after both bodies exist, so the new value must reach bodies already in the world.
    PhysicsWorld::Of(world).SetGravity({0, -20.f, 0});
    Frames(10);
    EXPECT_FLOAT_EQ(floating.position().y, 10.f);
    // Ten frames make 0.2 s, so the speed is -20 * 0.2 = -4.
    EXPECT_NEAR(falling.velocity().y, -20.f * 0.2f, 1e-3f);
    EXPECT_EQ(PhysicsWorld::Of(world).gravity(), Vector3(0, -20.f, 0));
}

TEST_F(RigidbodyTest, BadValuesAreRefusedWithAnErrorLine) {
    Rigidbody& rb = Ball({0, 0, 0});
    // Five bad calls, five error lines. A refused call leaves the old value in place, so mass
    // stays 1 and drag 0.
    rb.SetMass(-1.f);
    rb.SetMass(std::nanf(""));
    rb.SetDrag(-0.5f);
    rb.SetVelocity({std::nanf(""), 0, 0});
    rb.AddForce({INFINITY, 0, 0});
    EXPECT_FLOAT_EQ(rb.mass(), 1.f);
    EXPECT_FLOAT_EQ(rb.drag(), 0.f);
    // A NaN or infinity that had slipped in would reach the position in this step.
    world.Step(0.02f);
    EXPECT_TRUE(std::isfinite(rb.position().x));
    EXPECT_EQ(log().Lines(LogType::Error).size(), 5u);
}

TEST_F(RigidbodyTest, SetPositionTeleportsBodyAndTransform) {
    Rigidbody& rb = Ball({0, 0, 0});
    rb.SetUseGravity(false);
    // Takes effect on body and transform at once; no step runs before the two checks.
    rb.SetPosition({3, 4, 5});
    EXPECT_EQ(rb.transform().position(), Vector3(3, 4, 5));
    EXPECT_EQ(rb.position(), Vector3(3, 4, 5));
    // Moving the transform by code teleports the body at the next step.
    rb.transform().SetPosition({-1, 0, 0});
    world.Step(0.02f);
    EXPECT_NEAR(rb.position().x, -1.f, 1e-5f);
}

TEST_F(RigidbodyTest, KinematicBodyFollowsMovePositionAndPushesDynamicOnes) {
    PhysicsWorld::Of(world).SetGravity(Vector3::zero());
    SceneObject& pusher = world.CreateObject("Pusher");
    pusher.AddComponent<BoxCollider>();
    Rigidbody& kinematic = pusher.AddComponent<Rigidbody>();
    kinematic.SetKinematic(true);
    Rigidbody& ball = Ball({1.6f, 0, 0});
    // The target is an absolute position, set anew before each step. It advances 0.04 per 0.02 s,
    // a speed of 2, and ends at x = 1. The box's front is then at 1.5, so a ball of radius 0.5
    // must be near 2 or beyond; the limit of 1.95 leaves room for slight overlap.
    for (int i = 1; i <= 25; ++i) {
        kinematic.MovePosition({0.04f * static_cast<float>(i), 0, 0});
        world.Step(0.02f);
    }
    EXPECT_NEAR(kinematic.position().x, 1.f, 1e-5f);
    EXPECT_NEAR(pusher.transform().position().x, 1.f, 1e-5f);
    // A rotation target is likewise reached within one step and shown by the transform.
    kinematic.MoveRotation(Quaternion::Euler(0, 30, 0));
    world.Step(0.02f);
    EXPECT_NEAR(Quaternion::Angle(pusher.transform().rotation(), Quaternion::Euler(0, 30, 0)), 0.f,
                0.01f);
    // The ball started 0.6 m away and was pushed along.
    EXPECT_GT(ball.position().x, 1.95f);
    EXPECT_GT(ball.velocity().x, 0.5f);
}

TEST_F(RigidbodyTest, OffsetColliderAndCentreOfMass) {
    Tile({0, 0, 0});
    SceneObject& o = world.CreateObject("Raised");
    o.transform().SetPosition({0, 2, 0});
    o.AddComponent<SphereCollider>().SetCenter({0, 1, 0});
    Rigidbody& rb = o.AddComponent<Rigidbody>();
    rb.SetCenterOfMass({0, 1, 0});
    // Holds before any step: the body's origin stays at 2, and the mass centre lies 1 above it.
    EXPECT_NEAR(rb.worldCenterOfMass().y, 3.f, 1e-5f);
    EXPECT_NEAR(rb.position().y, 2.f, 1e-5f);
    // At rest the sphere's centre is at 0.5, so the origin, 1 lower, ends at -0.5, inside the
    // tile. The origin itself collides with nothing.
    Frames(100);
    // The sphere a metre above the origin rests on the top.
    EXPECT_NEAR(rb.position().y, -0.5f, 0.01f);
    EXPECT_NEAR(rb.worldCenterOfMass().y, 0.5f, 0.01f);
}

TEST_F(RigidbodyTest, FrozenRotationKeepsABodyUpright) {
    Tile({0, 0, 0});
    SceneObject& o = world.CreateObject("Box");
    o.transform().SetPosition({0.6f, 0.6f, 0});
    o.AddComponent<BoxCollider>();
    Rigidbody& rb = o.AddComponent<Rigidbody>();
    // Stops tipping about x and z and leaves turning about y free. The angle check below compares
    // the whole rotation, so it covers that axis too.
    rb.SetConstraints(kFreezeRotationX | kFreezeRotationZ);
    // Half of the box hangs over the edge of the tile.
    Frames(100);
    EXPECT_NEAR(Quaternion::Angle(rb.rotation(), Quaternion::identity()), 0.f, 0.5f);
    EXPECT_NEAR(rb.position().y, 0.5f, 0.02f);
}

TEST_F(RigidbodyTest, SleepingBodyStaysUntilWoken) {
    Rigidbody& rb = Ball({0, 5, 0});
    // Put to sleep in mid-air: gravity alone must neither move nor wake it, so its height is
    // compared without slack.
    rb.Sleep();
    Frames(10);
    EXPECT_TRUE(rb.IsSleeping());
    EXPECT_FLOAT_EQ(rb.position().y, 5.f);
    rb.WakeUp();
    Frames(10);
    EXPECT_FALSE(rb.IsSleeping());
    EXPECT_LT(rb.position().y, 4.9f);
}

TEST_F(RigidbodyTest, RestingBodyFallsAsleepAndAForceWakesIt) {
    Tile({0, 0, 0});
    Rigidbody& rb = Ball({0, 0.5f, 0});
    // Starts at its resting height, so these frames serve to let it lie still long enough to fall
    // asleep.
    Frames(200);
    EXPECT_TRUE(rb.IsSleeping());
    // 300 on mass 1 for 0.02 s gives a speed of 6 upwards, far above the limit of 1 even after
    // gravity has acted.
    rb.AddForce({0, 300.f, 0});
    world.Step(0.02f);
    EXPECT_FALSE(rb.IsSleeping());
    EXPECT_GT(rb.velocity().y, 1.f);
}

TEST_F(RigidbodyTest, ChildCollidersFormOneBody) {
    Tile({0, 0, 0});
    SceneObject& root = world.CreateObject("Dumbbell");
    root.transform().SetPosition({0, 1.f, 0});
    Rigidbody& rb = root.AddComponent<Rigidbody>();
    // The ends sit at 0.6 to either side, within the tile's 0.866. The body exists before them, so
    // each new collider must find it through its parent at once, with no step between.
    for (float x : {-0.6f, 0.6f}) {
        SceneObject& end = world.CreateObject("End", &root.transform());
        end.transform().SetLocalPosition({x, 0, 0});
        auto& sphere = end.AddComponent<SphereCollider>();
        sphere.SetRadius(0.25f);
        EXPECT_EQ(sphere.attachedRigidbody(), &rb);
    }
    Frames(100);
    // Both ends rest on the tile, level.
    EXPECT_NEAR(rb.position().y, 0.25f, 0.01f);
    EXPECT_NEAR(Quaternion::Angle(rb.rotation(), Quaternion::identity()), 0.f, 1.f);
    // Without the body the ends are static colliders.
    rb.SetEnabled(false);
    for (auto* c : root.GetComponentsInChildren<SphereCollider>()) {
        EXPECT_EQ(c->attachedRigidbody(), nullptr);
        EXPECT_TRUE(c->inWorld());
    }
}

TEST_F(RigidbodyTest, SameSceneGivesSameTrajectories) {
    const auto run = [] {
        // A fresh world for each run, gone when the lambda returns; nothing is meant to pass from
        // one run to the next.
        World w;
        // A gapless floor of 9 by 9 tiles: columns are sqrt(3) apart, rows 1.5, and odd rows are
        // shifted by half a tile. For negative rows, row & 1 still gives 1 when the row is odd.
        for (int row = -4; row <= 4; ++row) {
            for (int col = -4; col <= 4; ++col) {
                SceneObject& tile = w.CreateObject("Tile");
                tile.transform().SetPosition({std::sqrt(3.f) * (static_cast<float>(col) +
                                                                0.5f * static_cast<float>(row & 1)),
                                              0, 1.5f * static_cast<float>(row)});
                tile.AddComponent<ConvexHullCollider>().SetPoints(HexPrism(1.f, -1.f, 0.f));
            }
        }
        std::vector<Rigidbody*> bodies;
        // Boxes and balls take turns in a column with gaps of 1.1, each a little shifted and
        // tilted. The pile topples, and with many contacts a difference in their order would soon
        // show.
        for (int i = 0; i < 12; ++i) {
            SceneObject& o = w.CreateObject("Body");
            o.transform().SetPosition({0.3f * static_cast<float>(i % 3),
                                       1.f + 1.1f * static_cast<float>(i),
                                       0.1f * static_cast<float>(i % 2)});
            o.transform().SetEulerAngles({10.f * static_cast<float>(i), 0, 5.f});
            if (i % 2 == 0) {
                o.AddComponent<BoxCollider>();
            } else {
                o.AddComponent<SphereCollider>();
            }
            bodies.push_back(&o.AddComponent<Rigidbody>());
            // A trigger of radius 1.2 on each body overlaps its neighbours, so trigger handling
            // takes part in the comparison as well.
            SceneObject& sensor = w.CreateObject("Sensor", &o.transform());
            auto& trigger = sensor.AddComponent<SphereCollider>();
            trigger.SetRadius(1.2f);
            trigger.SetTrigger(true);
        }
        for (int step = 0; step < 200; ++step) {
            bodies[0]->AddForce({1.f, 0, 0.5f});
            w.Step(0.02f);
        }
        std::vector<Vector3> out;
        // Two values per body: its position and the direction it faces. Index 22 is thus the
        // position of body 11, the topmost, which started at y = 13.1.
        for (Rigidbody* rb : bodies) {
            out.push_back(rb->position());
            out.push_back(rb->rotation() * Vector3::forward());
        }
        return out;
    };
    const std::vector<Vector3> first = run();
    const std::vector<Vector3> second = run();
    ASSERT_EQ(first.size(), second.size());
    // Compared with ==, not within a tolerance, since the claim is equal results and not merely
    // close ones.
    for (std::size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(first[i], second[i]) << "value " << i;
    }
    // The stack did something worth comparing.
    EXPECT_LT(first[22].y, 10.f);
}

}  // namespace
