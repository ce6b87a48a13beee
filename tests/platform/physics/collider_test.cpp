/*
 * Checks colliders as floors, as parts of bodies and as shapes with bounds. Many tests let a ball
 * settle, then disable, move or resize what it rests on, step further and compare its height.
 * Tests that move or reparent a collider run a step or call SyncTransforms before they read its
 * bounds or body. Others check which shapes are refused.
 */
#include <gtest/gtest.h>

#include <cmath>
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

class ColliderTest : public Testing::WorldTest {
protected:
    // The top face is at the given y, so a ball of radius 0.5 rests 0.5 above it. SetPoints
    // returns false for a refused shape, which fails the test here instead of leaving a tile
    // without a floor.
    SceneObject& Tile(const Vector3& at) {
        SceneObject& o = world.CreateObject("Tile");
        o.transform().SetPosition(at);
        EXPECT_TRUE(o.AddComponent<ConvexHullCollider>().SetPoints(HexPrism(1.f, -1.f, 0.f)));
        return o;
    }
    Rigidbody& Ball(const Vector3& at) {
        SceneObject& o = world.CreateObject("Ball");
        o.transform().SetPosition(at);
        o.AddComponent<SphereCollider>().SetRadius(0.5f);
        return o.AddComponent<Rigidbody>();
    }
};

TEST_F(ColliderTest, DeactivatedGroundLetsTheBodyFallAndReactivatedGroundIsAFloorAgain) {
    SceneObject& ground = Tile({0, 0, 0});
    Rigidbody& resting = Ball({0, 0.5f, 0});
    Frames(200);
    // The ball has to be asleep first, so that its fall shows that removing the floor wakes it.
    ASSERT_TRUE(resting.IsSleeping());
    ground.SetActive(false);
    EXPECT_FALSE(ground.GetComponent<ConvexHullCollider>()->inWorld());
    Frames(50);
    EXPECT_LT(resting.position().y, -2.f);

    ground.SetActive(true);
    // A second ball is needed because the first is already below the tile and must go on falling.
    Rigidbody& next = Ball({0, 1.5f, 0});
    Frames(100);
    EXPECT_NEAR(next.position().y, 0.5f, 0.01f);
    EXPECT_LT(resting.position().y, -5.f);
}

TEST_F(ColliderTest, RemovingANeighbourTileLeavesARestingBodyAlone) {
    Tile({0, 0, 0});
    // Two tiles of corner radius 1 share an edge at a distance of 2 cos 30 = sqrt(3). The ball at
    // the centre of the first one doesn't touch the second.
    SceneObject& neighbour = Tile({std::sqrt(3.f), 0, 0});
    Rigidbody& ball = Ball({0, 0.5f, 0});
    Frames(50);
    const Vector3 before = ball.position();
    neighbour.SetActive(false);
    Frames(50);
    EXPECT_NEAR((ball.position() - before).Magnitude(), 0.f, 1e-3f);
    neighbour.SetActive(true);
    Frames(50);
    EXPECT_NEAR((ball.position() - before).Magnitude(), 0.f, 1e-3f);
}

TEST_F(ColliderTest, DisabledColliderIsNoFloorUntilEnabled) {
    SceneObject& ground = Tile({0, 0, 0});
    auto& hull = *ground.GetComponent<ConvexHullCollider>();
    hull.SetEnabled(false);
    Rigidbody& ball = Ball({0, 1.5f, 0});
    // Few enough steps that the ball, starting 1 above its resting height, is still over the tile
    // when the collider comes back.
    Frames(10);
    hull.SetEnabled(true);
    Frames(100);
    EXPECT_NEAR(ball.position().y, 0.5f, 0.01f);
}

TEST_F(ColliderTest, StaticColliderFollowsItsTransformDownAndUp) {
    SceneObject& tile = Tile({0, 0, 0});
    Rigidbody& ball = Ball({0, 0.5f, 0});
    Frames(200);
    ASSERT_TRUE(ball.IsSleeping());
    // Lowered like a sinking tile, the ball goes with it.
    for (int i = 1; i <= 20; ++i) {
        // Moves 0.05 per step, 1 in all, so the top ends at y = -1 and the ball at -0.5. The
        // sleeping ball must notice the move, though the tile has no body.
        tile.transform().SetPosition({0, -0.05f * static_cast<float>(i), 0});
        world.Step(0.02f);
    }
    Frames(50);
    EXPECT_NEAR(ball.position().y, -0.5f, 0.02f);
    EXPECT_NEAR(tile.GetComponent<ConvexHullCollider>()->bounds().max().y, -1.f, 1e-4f);
    // Raised again, it lifts the ball.
    for (int i = 19; i >= 0; --i) {
        tile.transform().SetPosition({0, -0.05f * static_cast<float>(i), 0});
        world.Step(0.02f);
    }
    Frames(50);
    EXPECT_NEAR(ball.position().y, 0.5f, 0.02f);
}

TEST_F(ColliderTest, ParentMoveCarriesAChildStaticCollider) {
    SceneObject& root = world.CreateObject("Platform");
    SceneObject& child = world.CreateObject("Top", &root.transform());
    child.transform().SetLocalPosition({0, 1, 0});
    auto& box = child.AddComponent<BoxCollider>();
    root.transform().SetPosition({10, 0, 0});
    // Only the parent was moved; the sync has to carry that to the child's collider, giving {10,
    // 1, 0}.
    PhysicsWorld::Of(world).SyncTransforms();
    EXPECT_NEAR(box.bounds().center.x, 10.f, 1e-5f);
    EXPECT_NEAR(box.bounds().center.y, 1.f, 1e-5f);
}

TEST_F(ColliderTest, BoundsFollowShapeSizeCentreRotationAndScale) {
    SceneObject& o = world.CreateObject("Box");
    o.transform().SetPosition({1, 2, 3});
    o.transform().SetLocalScale({2, 1, 1});
    auto& box = o.AddComponent<BoxCollider>();
    box.SetSize({1, 2, 3});
    box.SetCenter({0.5f, 0, 0});
    // The scale applies to the centre too: 1 + 0.5 * 2 = 2 in x. The extents are half sizes: 1 * 2
    // / 2 = 1 in x and 3 / 2 = 1.5 in z.
    Bounds b = box.bounds();
    EXPECT_NEAR(b.center.x, 2.f, 1e-4f);
    EXPECT_NEAR(b.extents.x, 1.f, 1e-4f);
    EXPECT_NEAR(b.extents.y, 1.f, 1e-4f);
    EXPECT_NEAR(b.extents.z, 1.5f, 1e-4f);
    // A quarter turn about y swaps the x and z extents.
    o.transform().SetLocalScale(Vector3::one());
    o.transform().SetEulerAngles({0, 90, 0});
    PhysicsWorld::Of(world).SyncTransforms();
    b = box.bounds();
    EXPECT_NEAR(b.extents.x, 1.5f, 1e-4f);
    EXPECT_NEAR(b.extents.z, 0.5f, 1e-4f);
}

TEST_F(ColliderTest, CapsuleLiesOnItsSideAlongItsDirection) {
    SceneObject& ground = world.CreateObject("Ground");
    ground.transform().SetPosition({0, -0.5f, 0});
    ground.AddComponent<BoxCollider>().SetSize({20, 1, 20});
    SceneObject& o = world.CreateObject("Log");
    o.transform().SetPosition({0, 1, 0});
    auto& capsule = o.AddComponent<CapsuleCollider>();
    capsule.SetRadius(0.25f);
    // The height includes the round ends: the extent along x is 3 / 2 = 1.5, with no radius added.
    capsule.SetHeight(3.f);
    // 0 is the x axis. The default is 1, and 3 is out of range, as the next test shows.
    capsule.SetDirection(0);
    Rigidbody& rb = o.AddComponent<Rigidbody>();
    Frames(100);
    EXPECT_NEAR(rb.position().y, 0.25f, 0.01f);
    EXPECT_NEAR(capsule.bounds().extents.x, 1.5f, 0.01f);
    EXPECT_NEAR(capsule.bounds().extents.y, 0.25f, 0.01f);
}

TEST_F(ColliderTest, BadShapesAreRefusedAndTheOldShapeKept) {
    SceneObject& o = world.CreateObject("Shapes");
    auto& sphere = o.AddComponent<SphereCollider>();
    sphere.SetRadius(-1.f);
    EXPECT_FLOAT_EQ(sphere.radius(), 0.5f);
    auto& box = o.AddComponent<BoxCollider>();
    box.SetSize({1, 0, 1});
    EXPECT_EQ(box.size(), Vector3::one());
    auto& capsule = o.AddComponent<CapsuleCollider>();
    capsule.SetDirection(3);
    EXPECT_EQ(capsule.direction(), 1);
    auto& hull = o.AddComponent<ConvexHullCollider>();
    EXPECT_FALSE(hull.SetPoints({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}));
    // Flat: a hexagon without height.
    EXPECT_FALSE(hull.SetPoints(HexPrism(1.f, 0.f, 0.f)));
    // Enough points for a solid, but a single NAN coordinate is reason to refuse them all.
    EXPECT_FALSE(hull.SetPoints({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, NAN}}));
    EXPECT_TRUE(hull.points().empty());
    // One error for each refusal: sphere, box, capsule and three hulls.
    EXPECT_EQ(log().Lines(LogType::Error).size(), 6u);
    // A hull without points is in the world but blocks nothing.
    Rigidbody& ball = Ball({0, 3, 0});
    // Takes the sphere, box and capsule on the same object out of the ball's path, as they would
    // catch it.
    o.transform().SetPosition({0, 0, 10});
    Frames(50);
    EXPECT_LT(ball.position().y, 0.f);
}

TEST_F(ColliderTest, ResizingAStaticColliderUnderARestingBodyWakesIt) {
    SceneObject& o = world.CreateObject("Pillar");
    auto& box = o.AddComponent<BoxCollider>();
    box.SetSize({2, 2, 2});
    Rigidbody& ball = Ball({0, 1.5f, 0});
    Frames(200);
    ASSERT_TRUE(ball.IsSleeping());
    // The box shrinks around its centre, so its top drops from 1 to 0.5 and the ball has to come
    // down from 1.5 to 1.
    box.SetSize({2, 1, 2});
    Frames(50);
    EXPECT_NEAR(ball.position().y, 1.f, 0.01f);
}

TEST_F(ColliderTest, ReparentingMovesAColliderBetweenBodies) {
    PhysicsWorld::Of(world).SetGravity(Vector3::zero());
    SceneObject& a = world.CreateObject("A");
    Rigidbody& bodyA = a.AddComponent<Rigidbody>();
    SceneObject& b = world.CreateObject("B");
    b.transform().SetPosition({5, 0, 0});
    Rigidbody& bodyB = b.AddComponent<Rigidbody>();
    SceneObject& part = world.CreateObject("Part", &a.transform());
    auto& sphere = part.AddComponent<SphereCollider>();
    EXPECT_EQ(sphere.attachedRigidbody(), &bodyA);
    // With false the local position is kept, so the part jumps to B's place at x = 5 instead of
    // staying where it was.
    part.transform().SetParent(&b.transform(), false);
    world.Step(0.02f);
    EXPECT_EQ(sphere.attachedRigidbody(), &bodyB);
    EXPECT_NEAR(sphere.bounds().center.x, 5.f, 1e-4f);
    part.transform().SetParent(nullptr);
    world.Step(0.02f);
    // Without a parent there is no body above it, so the collider must let go of B.
    EXPECT_EQ(sphere.attachedRigidbody(), nullptr);
}

}  // namespace
