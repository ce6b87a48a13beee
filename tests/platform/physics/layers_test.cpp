/*
 * Drops spheres onto a floor and casts rays to check that an ignored pair of layers makes no
 * contacts or trigger events, and that a changed layer is noticed by queries and by a body at
 * rest. The helpers build floor and ball, the test switches the ground/ghost pair in the layer
 * matrix, then frames run and positions are read. The matrix belongs to the physics world, so it
 * has to be set before the frames whose contacts are judged.
 */
#include <gtest/gtest.h>

#include "engine/Transform.h"
#include "physics/Collider.h"
#include "physics/Physics.h"
#include "physics/PhysicsListener.h"
#include "physics/PhysicsWorld.h"
#include "physics/Rigidbody.h"
#include "testing/WorldFixture.h"

namespace {

using namespace Engine;

constexpr int kGround = 8;
constexpr int kGhost = 9;

class LayerTest : public Testing::WorldTest {
protected:
    PhysicsWorld& physics = PhysicsWorld::Of(world);

    // The box is 1 high and centred at y = -0.5, which puts its top at y = 0. A sphere of radius
    // 0.5 therefore rests with its centre at 0.5.
    SceneObject& Ground() {
        SceneObject& o = world.CreateObject("Ground");
        o.SetLayer(kGround);
        o.transform().SetPosition({0, -0.5f, 0});
        o.AddComponent<BoxCollider>().SetSize({20, 1, 20});
        return o;
    }
    Rigidbody& Ball(const Vector3& at, int layer) {
        SceneObject& o = world.CreateObject("Ball");
        o.SetLayer(layer);
        o.transform().SetPosition(at);
        o.AddComponent<SphereCollider>();
        return o.AddComponent<Rigidbody>();
    }
};

TEST_F(LayerTest, MatrixIsSymmetricAndChecked) {
    EXPECT_FALSE(physics.GetIgnoreLayerCollision(kGround, kGhost));
    // Set in one order and read in both: the pair has no direction. The ground's own entry must
    // stay untouched.
    physics.IgnoreLayerCollision(kGhost, kGround);
    EXPECT_TRUE(physics.GetIgnoreLayerCollision(kGround, kGhost));
    EXPECT_TRUE(physics.GetIgnoreLayerCollision(kGhost, kGround));
    EXPECT_FALSE(physics.GetIgnoreLayerCollision(kGround, kGround));
    physics.IgnoreLayerCollision(kGround, kGhost, false);
    EXPECT_FALSE(physics.GetIgnoreLayerCollision(kGhost, kGround));
    // Layers run from 0 to 31. Each of these two calls is refused with one error line, hence the
    // count of 2.
    physics.IgnoreLayerCollision(32, 0);
    physics.IgnoreLayerCollision(-1, 0);
    EXPECT_EQ(log().Lines(LogType::Error).size(), 2u);
}

TEST_F(LayerTest, IgnoredPairPassesThrough) {
    Ground();
    physics.IgnoreLayerCollision(kGround, kGhost);
    Rigidbody& ghost = Ball({0, 1, 0}, kGhost);
    // The control: same height, but on layer 0, so it must land. It stands 3 to the side to keep
    // clear of the ghost.
    Rigidbody& solid = Ball({3, 1, 0}, 0);
    Frames(60);
    EXPECT_LT(ghost.position().y, -3.f);
    EXPECT_NEAR(solid.position().y, 0.5f, 0.01f);
}

TEST_F(LayerTest, IgnoredLayersAlsoMeanNoTriggerEvents) {
    class Counter : public Component, public PhysicsListener {
    public:
        int enters = 0;
        void OnTriggerEnter(Collider&) override { ++enters; }
    };
    SceneObject& zone = world.CreateObject("Zone");
    zone.SetLayer(kGround);
    zone.AddComponent<BoxCollider>().SetTrigger(true);
    auto& counter = zone.AddComponent<Counter>();
    physics.IgnoreLayerCollision(kGround, kGhost);
    // Without gravity the ball stays inside the zone, so the overlap exists from the first frame
    // on.
    Ball({0, 0, 0}, kGhost).SetUseGravity(false);
    Frames(3);
    EXPECT_EQ(counter.enters, 0);
    physics.IgnoreLayerCollision(kGround, kGhost, false);
    // Nothing has moved; allowing the pair again is enough for the existing overlap to be reported
    // as an enter.
    Frames(1);
    EXPECT_EQ(counter.enters, 1);
}

TEST_F(LayerTest, LayerChangeTakesEffectAtOnce) {
    Ground();
    physics.IgnoreLayerCollision(kGround, kGhost);
    Rigidbody& ball = Ball({0, 0.5f, 0}, 0);
    Frames(200);
    // The body must really be asleep here, otherwise the later fall would not prove that a layer
    // change wakes it.
    ASSERT_TRUE(ball.IsSleeping());
    ASSERT_NEAR(ball.position().y, 0.5f, 0.01f);

    // Rays see the new layer at once...
    RaycastHit hit;
    const std::uint32_t ghostOnly = 1u << kGhost;
    EXPECT_FALSE(Physics::Raycast({0, 5, 0}, Vector3::down(), hit, 10.f, ghostOnly));
    ball.sceneObject().SetLayer(kGhost);
    ASSERT_TRUE(Physics::Raycast({0, 5, 0}, Vector3::down(), hit, 10.f, ghostOnly));
    EXPECT_EQ(hit.layer, kGhost);
    EXPECT_EQ(hit.rigidbody.get(), &ball);

    // ...and the resting body drops through the floor it no longer collides with.
    Frames(30);
    EXPECT_LT(ball.position().y, -1.f);

    // Back on a colliding layer, a ball landing on the floor stays on it.
    Rigidbody& second = Ball({3, 1, 0}, kGhost);
    // Five frames are too few to reach the floor from y = 1, so the layer changes while the ball
    // is still above it.
    Frames(5);
    second.sceneObject().SetLayer(0);
    Frames(60);
    EXPECT_NEAR(second.position().y, 0.5f, 0.01f);
}

TEST_F(LayerTest, PartsOfOneBodyCollideByTheirOwnLayers) {
    Ground();
    physics.IgnoreLayerCollision(kGround, kGhost);
    SceneObject& root = world.CreateObject("Cart");
    root.transform().SetPosition({0, 1, 0});
    Rigidbody& rb = root.AddComponent<Rigidbody>();
    SceneObject& low = world.CreateObject("Low", &root.transform());
    low.SetLayer(kGhost);
    low.transform().SetLocalPosition({0, -0.5f, 0});
    low.AddComponent<SphereCollider>().SetRadius(0.25f);
    SceneObject& high = world.CreateObject("High", &root.transform());
    high.transform().SetLocalPosition({0, 0.5f, 0});
    high.AddComponent<SphereCollider>().SetRadius(0.25f);
    // Keeps the two spheres in one vertical line. The upper one then rests with its centre at
    // 0.25, and the root, 0.5 below it, ends at -0.25.
    rb.SetConstraints(kFreezeRotation);
    Frames(100);
    // The lower sphere sinks into the floor; the upper one rests on it.
    EXPECT_NEAR(rb.position().y, -0.25f, 0.01f);
}

}  // namespace
