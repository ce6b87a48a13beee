/*
 * Checks that colliders of equal geometry use one shape between them and that the shape goes with
 * its last user. The world's shape count shows how many are held, but not whether the right
 * collider was removed or moved. For that the tests cast rays that name the collider found and let
 * bodies rest on the survivors. Scenes change step by step, and each check relies on the state
 * left by the one before.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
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

class ShapeSharingTest : public Testing::WorldTest {
protected:
    PhysicsWorld& physics() { return PhysicsWorld::Of(world); }

    // Named by the caller, because the ray helper reports the name and has to tell equal tiles
    // apart.
    SceneObject& Tile(const std::string& name, const Vector3& at) {
        SceneObject& o = world.CreateObject(name);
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
    // Name of the collider straight below the point, or empty.
    std::string Below(const Vector3& at) {
        RaycastHit hit;
        // Takes in all layers and triggers too, so an empty answer means that no collider lies
        // within 10 below the point.
        if (!physics().Raycast(at, Vector3::down(), 10.f, ~0u, QueryTriggerInteraction::Collide,
                               hit)) {
            return {};
        }
        return hit.collider->sceneObject().name();
    }
};

// Tiles next to each other land in one chunk, where the shared shape is a child several times.
TEST_F(ShapeSharingTest, TilesShareAHullThatOutlivesAllButTheLastOfThem) {
    // The width of a hexagon of radius 1 across its flat sides, 2 * 0.866, so the tiles touch
    // along x.
    const float step = std::sqrt(3.f);
    SceneObject& first = Tile("First", {0, 0, 0});
    SceneObject& middle = Tile("Middle", {step, 0, 0});
    SceneObject& last = Tile("Last", {2 * step, 0, 0});
    EXPECT_EQ(physics().shapeCount(), 1u);
    Rigidbody& ball = Ball({2 * step, 0.5f, 0});
    // The three tiles count once; the ball's sphere is the second shape.
    EXPECT_EQ(physics().shapeCount(), 2u);
    Frames(100);
    ASSERT_NEAR(ball.position().y, 0.5f, 0.01f);

    // The last tile takes the first one's place among the chunk's children.
    world.DestroyImmediate(first);
    EXPECT_EQ(physics().shapeCount(), 2u);
    // These rays run at z = 0.7, inside the hexagons but past the ball of radius 0.5, which would
    // otherwise be hit above the last tile.
    EXPECT_EQ(Below({0, 2, 0.7f}), "");
    EXPECT_EQ(Below({step, 2, 0.7f}), "Middle");
    EXPECT_EQ(Below({2 * step, 2, 0.7f}), "Last");
    Frames(100);
    EXPECT_NEAR(ball.position().y, 0.5f, 0.01f);

    // Moving it must move that tile and no other.
    for (int i = 1; i <= 20; ++i) {
        // Lowered by 0.05 per step down to -1, so the ball can follow it. Its resting height
        // becomes -1 + 0.5 = -0.5.
        last.transform().SetPosition({2 * step, -0.05f * static_cast<float>(i), 0});
        world.Step(0.02f);
    }
    Frames(50);
    EXPECT_NEAR(ball.position().y, -0.5f, 0.02f);
    // If the wrong copy had been moved, the middle tile's top would no longer be at 0.
    EXPECT_NEAR(middle.GetComponent<ConvexHullCollider>()->bounds().max().y, 0.f, 1e-4f);
    EXPECT_NEAR(last.GetComponent<ConvexHullCollider>()->bounds().max().y, -1.f, 1e-4f);

    world.DestroyImmediate(middle);
    EXPECT_EQ(Below({2 * step, 2, 0.7f}), "Last");
    Frames(50);
    EXPECT_NEAR(ball.position().y, -0.5f, 0.02f);

    world.DestroyImmediate(last);
    // The hull has lost its last user; the one shape left is the ball's. The ball, at rest until
    // now, must start to fall.
    EXPECT_EQ(physics().shapeCount(), 1u);
    Frames(50);
    EXPECT_LT(ball.position().y, -2.f);
}

TEST_F(ShapeSharingTest, HullComesBackAfterEveryUserLetGo) {
    SceneObject& tile = Tile("Tile", {0, 0, 0});
    auto& hull = *tile.GetComponent<ConvexHullCollider>();
    // The collider keeps its points while disabled: they are not set again before it is enabled,
    // yet the hull has to return.
    hull.SetEnabled(false);
    EXPECT_EQ(physics().shapeCount(), 0u);
    hull.SetEnabled(true);
    EXPECT_EQ(physics().shapeCount(), 1u);
    Rigidbody& ball = Ball({0, 1.5f, 0});
    // The count alone would not show that the restored hull is solid, so a ball has to land on it.
    Frames(100);
    EXPECT_NEAR(ball.position().y, 0.5f, 0.01f);
}

// One way to build the second collider, and whether it should use the first one's shape.
struct Variant {
    const char* name;
    std::function<void(SceneObject&)> make;
    bool shared;
};

class ShapeVariantTest : public ShapeSharingTest, public ::testing::WithParamInterface<Variant> {};

// A second collider next to a unit hex prism of scale 1.
TEST_P(ShapeVariantTest, SharesOnlyTrueCopies) {
    SceneObject& a = world.CreateObject("A");
    ASSERT_TRUE(a.AddComponent<ConvexHullCollider>().SetPoints(HexPrism(1.f, -1.f, 0.f)));
    SceneObject& b = world.CreateObject("B");
    b.transform().SetPosition({5, 0, 0});
    // The builders set rotation or scale before adding the collider, so it is created with its
    // final transform.
    GetParam().make(b);
    EXPECT_EQ(physics().shapeCount(), GetParam().shared ? 1u : 2u);
}

// Rotation belongs to the pose and does not stop sharing. Scale does, including a mirroring one,
// which puts the prism above its origin instead of below.
INSTANTIATE_TEST_SUITE_P(
    Shapes, ShapeVariantTest,
    ::testing::Values(
        Variant{"SamePointsTurned",
                [](SceneObject& o) {
                    o.transform().SetRotation(Quaternion::Euler(0, 40, 0));
                    o.AddComponent<ConvexHullCollider>().SetPoints(HexPrism(1.f, -1.f, 0.f));
                },
                true},
        Variant{"OtherScale",
                [](SceneObject& o) {
                    o.transform().SetLocalScale({1, 2, 1});
                    o.AddComponent<ConvexHullCollider>().SetPoints(HexPrism(1.f, -1.f, 0.f));
                },
                false},
        Variant{"Mirrored",
                [](SceneObject& o) {
                    o.transform().SetLocalScale({1, -1, 1});
                    o.AddComponent<ConvexHullCollider>().SetPoints(HexPrism(1.f, -1.f, 0.f));
                },
                false},
        Variant{"PointNudged",
                [](SceneObject& o) {
                    std::vector<Vector3> points = HexPrism(1.f, -1.f, 0.f);
                    // The points must match exactly. Near 1 a float resolves about 1e-7, so this
                    // nudge survives rounding and makes a different set.
                    points[0].x += 1e-6f;
                    o.AddComponent<ConvexHullCollider>().SetPoints(points);
                },
                false},
        Variant{"BoxOfTheSameBounds",
                [](SceneObject& o) {
                    // As wide, high and deep as the prism: equal bounds must not be taken for
                    // equal shapes.
                    o.AddComponent<BoxCollider>().SetSize({std::sqrt(3.f), 1.f, 2.f});
                },
                false}),
    [](const ::testing::TestParamInfo<Variant>& info) { return std::string(info.param.name); });

TEST_F(ShapeSharingTest, PrimitivesOfTheSameSizeAndScaleShare) {
    for (int i = 0; i < 3; ++i) {
        SceneObject& o = world.CreateObject("Box");
        o.transform().SetPosition({3.f * static_cast<float>(i), 0, 0});
        o.AddComponent<BoxCollider>().SetSize({2, 1, 2});
    }
    SceneObject& ball = world.CreateObject("Sphere");
    ball.AddComponent<SphereCollider>().SetRadius(0.5f);
    SceneObject& big = world.CreateObject("BigSphere");
    big.AddComponent<SphereCollider>().SetRadius(0.75f);
    // One shape for the three boxes and one for each of the two radii.
    EXPECT_EQ(physics().shapeCount(), 3u);
}

// Two equal parts of one body are one shape twice in its compound: taking one away must leave
// the other.
TEST_F(ShapeSharingTest, BodyKeepsAPartWhenItsTwinGoes) {
    SceneObject& ground = world.CreateObject("Ground");
    ground.transform().SetPosition({0, -0.5f, 0});
    ground.AddComponent<BoxCollider>().SetSize({20, 1, 20});
    SceneObject& root = world.CreateObject("Pair");
    root.transform().SetPosition({0, 0.5f, 0});
    Rigidbody& body = root.AddComponent<Rigidbody>();
    // Standing on one part it would tip over; only its height matters here.
    body.SetConstraints(kFreezeRotation);
    std::vector<BoxCollider*> parts;
    for (const float x : {-1.f, 1.f}) {
        SceneObject& part = world.CreateObject("Part", &root.transform());
        part.transform().SetLocalPosition({x, 0, 0});
        parts.push_back(&part.AddComponent<BoxCollider>());
    }
    // The ground's box and the one shape both parts use.
    EXPECT_EQ(physics().shapeCount(), 2u);
    Frames(50);
    ASSERT_NEAR(body.position().y, 0.5f, 0.02f);

    // The other part still uses the shape, so the count stays at 2 while the compound loses one of
    // its two equal children.
    parts[0]->SetEnabled(false);
    EXPECT_EQ(physics().shapeCount(), 2u);
    Frames(100);
    EXPECT_NEAR(body.position().y, 0.5f, 0.02f);
    // Both parts have the same name, so the place tells which one went: the part at x = 1 is still
    // there, and at x = -1 the ray reaches the ground.
    EXPECT_EQ(Below({1, 3, 0}), "Part");
    EXPECT_EQ(Below({-1, 3, 0}), "Ground");
}

}  // namespace
