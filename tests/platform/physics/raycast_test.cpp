/*
 * Casts rays at scenes of known geometry and compares collider, distance, point and normal with
 * values worked out by hand. One table varies layer mask and trigger rule over a fixed row of
 * boxes, running the all-hits and the nearest-hit query on the same ray so that they must agree. A
 * second table puts one collider at z = 5 per case and checks its surface. The static queries act
 * on the current world, which is the fixture's unless a test creates another.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/Transform.h"
#include "physics/Collider.h"
#include "physics/Physics.h"
#include "physics/PhysicsWorld.h"
#include "physics/Rigidbody.h"
#include "testing/WorldFixture.h"

namespace {

using namespace Engine;

constexpr int kZoneLayer = 8;
constexpr int kWallLayer = 9;

// Along +x from the origin: a trigger zone on its own layer, a plain box, a box on another
// layer, and a box on the "Ignore Raycast" layer behind them.
class RaycastTest : public Testing::WorldTest {
protected:
    // The boxes keep their default size of 1, so their near faces lie at x = 1.5, 3.5, 5.5 and
    // 7.5. The distances expected further down follow from these faces.
    RaycastTest() {
        Box("Zone", 2.f, kZoneLayer, true);
        Box("Crate", 4.f, Layers::kDefault, false);
        Box("Wall", 6.f, kWallLayer, false);
        Box("Hidden", 8.f, Layers::kIgnoreRaycast, false);
        world.Step(0.02f);
    }

    void Box(const char* name, float x, int layer, bool trigger) {
        SceneObject& o = world.CreateObject(name);
        o.SetLayer(layer);
        o.transform().SetPosition({x, 0, 0});
        o.AddComponent<BoxCollider>().SetTrigger(trigger);
    }

    // Keeps the order of the hits and does not sort. Comparing the result with an expected list
    // therefore also checks that the hits come nearest first.
    static std::vector<std::string> Names(const std::vector<RaycastHit>& hits) {
        std::vector<std::string> out;
        for (const RaycastHit& h : hits) {
            out.push_back(h.collider->sceneObject().name());
        }
        return out;
    }
};

// One row of the mask table. The global flag matters where the trigger mode is UseGlobal; rows
// such as AllLayersWithTriggers set it against an explicit mode to show that the mode wins. The
// expected names are listed by rising distance, since the first one is also what the single-hit
// query must return.
struct RayCase {
    const char* name;
    std::uint32_t mask;
    QueryTriggerInteraction triggers;
    bool globalHitsTriggers;
    std::vector<std::string> expected;
};

class RaycastTable : public RaycastTest, public ::testing::WithParamInterface<RayCase> {};

TEST_P(RaycastTable, HitsWhatTheMaskAndTriggerRuleAllow) {
    const RayCase& c = GetParam();
    // Has to come before both queries, because UseGlobal reads this setting.
    Physics::SetQueriesHitTriggers(c.globalHitsTriggers);
    const auto all = Physics::RaycastAll({0, 0, 0}, {1, 0, 0}, 100.f, c.mask, c.triggers);
    EXPECT_EQ(Names(all), c.expected);
    RaycastHit hit;
    const bool any = Physics::Raycast({0, 0, 0}, {1, 0, 0}, 100.f, c.mask, c.triggers, hit);
    // A fatal check on purpose: if the query hit something in a row that expects nothing, going on
    // would call front() on an empty list.
    ASSERT_EQ(any, !c.expected.empty());
    if (any) {
        EXPECT_EQ(hit.collider->sceneObject().name(), c.expected.front());
        EXPECT_NEAR(hit.distance, all.front().distance, 1e-5f);
    }
}

// The rows differ from their neighbours in few inputs, so a failing name points at the rule that
// broke. Hidden shows up with kAll and not with kDefaultRaycast; Zone comes and goes with the
// trigger rule. The last argument turns the row's name into the test's name, which GoogleTest
// requires to be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Masks, RaycastTable,
    ::testing::Values(
        RayCase{"AllLayersWithTriggers",
                PhysicsLayers::kAll,
                QueryTriggerInteraction::Collide,
                false,
                {"Zone", "Crate", "Wall", "Hidden"}},
        RayCase{"AllLayersWithoutTriggers",
                PhysicsLayers::kAll,
                QueryTriggerInteraction::Ignore,
                true,
                {"Crate", "Wall", "Hidden"}},
        RayCase{"DefaultMaskSkipsIgnoreRaycast",
                PhysicsLayers::kDefaultRaycast,
                QueryTriggerInteraction::UseGlobal,
                true,
                {"Zone", "Crate", "Wall"}},
        RayCase{"GlobalSettingExcludesTriggers",
                PhysicsLayers::kDefaultRaycast,
                QueryTriggerInteraction::UseGlobal,
                false,
                {"Crate", "Wall"}},
        RayCase{"OneLayerOnly", 1u << kWallLayer, QueryTriggerInteraction::Collide, true, {"Wall"}},
        RayCase{"TriggerLayerWithTriggersExcluded",
                1u << kZoneLayer,
                QueryTriggerInteraction::Ignore,
                true,
                {}},
        RayCase{"TriggerLayerWithTriggers",
                1u << kZoneLayer,
                QueryTriggerInteraction::Collide,
                false,
                {"Zone"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RaycastTest, HitDescribesPointNormalDistanceAndBody) {
    SceneObject& ball = world.CreateObject("Ball");
    ball.transform().SetPosition({0, 5, 0});
    ball.AddComponent<SphereCollider>().SetRadius(0.5f);
    Rigidbody& rb = ball.AddComponent<Rigidbody>();
    rb.SetUseGravity(false);
    RaycastHit hit;
    // Direction need not be unit length.
    ASSERT_TRUE(Physics::Raycast({0.3f, 0, 0}, {0, 3, 0}, hit));
    EXPECT_EQ(hit.rigidbody.get(), &rb);
    EXPECT_EQ(hit.layer, Layers::kDefault);
    // The ray passes the centre at 0.3 to the side. Half the chord is sqrt(0.25 - 0.09) = 0.4, so
    // it enters the sphere at y = 4.6, and the normal is (0.3, -0.4) / 0.5 = (0.6, -0.8).
    const float y = 5.f - std::sqrt(0.25f - 0.09f);
    EXPECT_NEAR(hit.point.y, y, 1e-3f);
    EXPECT_NEAR(hit.point.x, 0.3f, 1e-5f);
    // The distance is in world units, 4.6, not in multiples of the direction vector, whose length
    // is 3.
    EXPECT_NEAR(hit.distance, y, 1e-3f);
    EXPECT_NEAR(hit.normal.x, 0.6f, 1e-2f);
    EXPECT_NEAR(hit.normal.y, -0.8f, 1e-2f);

    // Starts at x = -1 and ignores the trigger zone, so the first hit is the crate's face at 3.5,
    // a distance of 4.5.
    ASSERT_TRUE(Physics::Raycast({-1, 0, 0}, {1, 0, 0}, hit, 100.f, PhysicsLayers::kAll,
                                 QueryTriggerInteraction::Ignore));
    EXPECT_EQ(hit.collider->sceneObject().name(), "Crate");
    EXPECT_NEAR(hit.distance, 4.5f, 1e-3f);
    EXPECT_NEAR(hit.point.x, 3.5f, 1e-3f);
    EXPECT_NEAR(hit.normal.x, -1.f, 1e-3f);
    // The crate has no body, and the hit structure is reused from the ball. The query must clear
    // the old reference and not leave it standing.
    EXPECT_FALSE(hit.rigidbody);
}

TEST_F(RaycastTest, MaxDistanceAndDegenerateRays) {
    RaycastHit hit;
    // The crate's face is 3.5 away: a limit of 3.4 falls short and one of 3.6 reaches it. The zone
    // is nearer but ignored.
    EXPECT_FALSE(Physics::Raycast({0, 0, 0}, {1, 0, 0}, hit, 3.4f, PhysicsLayers::kAll,
                                  QueryTriggerInteraction::Ignore));
    EXPECT_TRUE(Physics::Raycast({0, 0, 0}, {1, 0, 0}, hit, 3.6f, PhysicsLayers::kAll,
                                 QueryTriggerInteraction::Ignore));
    // A zero direction, a negative length and a NaN origin all count as a miss, although boxes
    // stand along +x.
    EXPECT_FALSE(Physics::Raycast({0, 0, 0}, Vector3::zero(), hit));
    EXPECT_FALSE(Physics::Raycast({0, 0, 0}, {1, 0, 0}, hit, -1.f));
    EXPECT_FALSE(Physics::Raycast({NAN, 0, 0}, {1, 0, 0}, hit));
    // Pointing away.
    EXPECT_FALSE(Physics::Raycast({0, 0, 0}, {-1, 0, 0}, hit));
    EXPECT_TRUE(Physics::RaycastAll({0, 0, 0}, {0, 1, 0}).empty());
}

TEST_F(RaycastTest, RayFromAboveFindsTheHexTileTopAcrossTheArena) {
    // A far-off tile: the endless ray keeps its precision.
    SceneObject& tile = world.CreateObject("Tile");
    tile.transform().SetPosition({150, 0.25f, -80});
    std::vector<Vector3> points;
    // Corners at 30, 90, ... 330 degrees on a circle of radius 1. The hexagon thus has flat sides
    // facing +x and -x at 0.866, while its corners reach 1 along z. Upper points are at local y =
    // 0, so the tile's top lies at its own height, 0.25.
    for (int i = 0; i < 6; ++i) {
        const float a = (60.f * static_cast<float>(i) + 30.f) * Mathf::Deg2Rad;
        points.push_back({std::cos(a), 0.f, std::sin(a)});
        points.push_back({std::cos(a), -1.f, std::sin(a)});
    }
    tile.AddComponent<ConvexHullCollider>().SetPoints(points);
    RaycastHit hit;
    // Comes down 0.2 and 0.3 off the tile's centre, well inside the outline, from almost 50 above.
    ASSERT_TRUE(Physics::Raycast({150.2f, 50, -80.3f}, Vector3::down(), hit));
    EXPECT_EQ(hit.collider->sceneObject().name(), "Tile");
    EXPECT_NEAR(hit.point.y, 0.25f, 2e-3f);
    EXPECT_NEAR(hit.normal.y, 1.f, 1e-3f);
    // Just outside the hexagon's flat side (x = cos 30 = 0.866).
    EXPECT_FALSE(Physics::Raycast({150.9f, 50, -80}, Vector3::down(), hit));
}

TEST_F(RaycastTest, PartsOfABodyAreFilteredByTheirOwnLayer) {
    SceneObject& root = world.CreateObject("Body");
    root.transform().SetPosition({0, 5, 0});
    root.AddComponent<Rigidbody>().SetUseGravity(false);
    // Near is centred at y = 4 and Far at y = 6. With the default radius of 0.5 the ray from below
    // meets them at 3.5 and 5.5.
    SceneObject& near = world.CreateObject("Near", &root.transform());
    near.SetLayer(kZoneLayer);
    near.transform().SetLocalPosition({0, -1, 0});
    near.AddComponent<SphereCollider>();
    SceneObject& far = world.CreateObject("Far", &root.transform());
    far.transform().SetLocalPosition({0, 1, 0});
    far.AddComponent<SphereCollider>();
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({0, 0, 0}, Vector3::up(), hit));
    EXPECT_EQ(hit.collider->sceneObject().name(), "Near");
    // The mask leaves out Near's layer. The ray must go on through it to Far, although both belong
    // to one body: the collider's own layer decides, not the root's.
    ASSERT_TRUE(Physics::Raycast({0, 0, 0}, Vector3::up(), hit, 100.f, 1u << Layers::kDefault));
    EXPECT_EQ(hit.collider->sceneObject().name(), "Far");
    EXPECT_NEAR(hit.distance, 5.5f, 1e-3f);
}

// One row of the shape table: how to build the collider, the ray, and the expected distance and
// surface normal. The builder is a plain function pointer, so a lambda used here cannot capture
// anything.
struct ShapeRay {
    const char* name;
    void (*build)(SceneObject&);
    Vector3 origin;
    Vector3 direction;
    float distance;
    Vector3 normal;
};

class ShapeRayTable : public Testing::WorldTest, public ::testing::WithParamInterface<ShapeRay> {};

// Returns twelve points, a top and a bottom one for each of six corners, with flat sides at x =
// 0.866 and -0.866.
std::vector<Vector3> Hexagon(float bottom, float top) {
    std::vector<Vector3> points;
    for (int i = 0; i < 6; ++i) {
        const float a = (60.f * static_cast<float>(i) + 30.f) * Mathf::Deg2Rad;
        points.push_back({std::cos(a), top, std::sin(a)});
        points.push_back({std::cos(a), bottom, std::sin(a)});
    }
    return points;
}

// The object is placed before the builder runs, so a builder may add scale or rotation and leave
// the position alone. The second ray starts 0.05 beyond the first hit; the direction is normalized
// there so that the step has this length for any direction. No other collider stands behind the
// shape, so a hit would have to come from its own far side.
TEST_P(ShapeRayTable, HitsTheExactSurface) {
    const ShapeRay& c = GetParam();
    SceneObject& o = world.CreateObject("Shape");
    o.transform().SetPosition({0, 0, 5});
    c.build(o);
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast(c.origin, c.direction, hit));
    EXPECT_NEAR(hit.distance, c.distance, 1e-4f);
    EXPECT_NEAR(hit.normal.x, c.normal.x, 1e-4f);
    EXPECT_NEAR(hit.normal.y, c.normal.y, 1e-4f);
    EXPECT_NEAR(hit.normal.z, c.normal.z, 1e-4f);
    // From inside the shape the ray does not hit it.
    EXPECT_FALSE(Physics::Raycast(hit.point + c.direction.Normalized() * 0.05f, c.direction, hit));
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, ShapeRayTable,
    ::testing::Values(ShapeRay{"Sphere",
                               [](SceneObject& o) { o.AddComponent<SphereCollider>(); },
                               {0, 0, 0},
                               {0, 0, 1},
                               4.5f,
                               {0, 0, -1}},
                      ShapeRay{"ScaledSphereOffCentre",
                               [](SceneObject& o) {
                                   // The scale applies to radius and centre alike: the radius
                                   // becomes 1 and the centre rises by 0.5. The ray at y = 0.5
                                   // then runs through the middle and hits at 5 - 1 = 4.
                                   o.transform().SetLocalScale({2, 2, 2});
                                   o.AddComponent<SphereCollider>().SetCenter({0, 0.25f, 0});
                               },
                               {0, 0.5f, 0},
                               {0, 0, 1},
                               4.f,
                               {0, 0, -1}},
                      ShapeRay{"TurnedBox",
                               [](SceneObject& o) {
                                   // A quarter turn lays the side of length 4 along x, so the ray
                                   // meets a box 1 deep, at 5 - 0.5 = 4.5. Without the turn the
                                   // hit would be at 3.
                                   o.transform().SetEulerAngles({0, 90, 0});
                                   o.AddComponent<BoxCollider>().SetSize({1, 1, 4});
                               },
                               {0, 0, 0},
                               {0, 0, 1},
                               4.5f,
                               {0, 0, -1}},
                      ShapeRay{"CapsuleSide",
                               [](SceneObject& o) {
                                   // Direction 0 lays the capsule along x. Of the total height of
                                   // 3 the caps take 0.5 at each end, so the ray at x = 1 strikes
                                   // right where the straight part meets the cap.
                                   auto& c = o.AddComponent<CapsuleCollider>();
                                   c.SetHeight(3);
                                   c.SetDirection(0);
                               },
                               {1, 0, 0},
                               {0, 0, 1},
                               4.5f,
                               {0, 0, -1}},
                      ShapeRay{"CapsuleCap",
                               [](SceneObject& o) {
                                   // Here the ray runs along the axis. The height includes the
                                   // caps, so the tip is at x = -1.5, which is 3.5 from the start
                                   // at -5.
                                   auto& c = o.AddComponent<CapsuleCollider>();
                                   c.SetHeight(3);
                                   c.SetDirection(0);
                               },
                               {-5, 0, 5},
                               {1, 0, 0},
                               3.5f,
                               {-1, 0, 0}},
                      ShapeRay{"HexSide",
                               [](SceneObject& o) {
                                   // The ray runs at half the prism's height and meets the flat
                                   // side at x = -0.866, hence 5 - 0.866 = 4.134.
                                   o.AddComponent<ConvexHullCollider>().SetPoints(Hexagon(-1, 0));
                               },
                               {-5, -0.5f, 5},
                               {1, 0, 0},
                               5.f - std::cos(30.f * Mathf::Deg2Rad),
                               {-1, 0, 0}},
                      ShapeRay{"StretchedHexTop",
                               [](SceneObject& o) {
                                   // Scaled by 2 the flat side moves out to x = 1.732. The ray at
                                   // x = 1.5 would miss the unscaled hexagon, so a hit proves that
                                   // the scale reached the hull.
                                   o.transform().SetLocalScale({2, 1, 1});
                                   o.AddComponent<ConvexHullCollider>().SetPoints(Hexagon(-1, 0));
                               },
                               {1.5f, 3, 5},
                               {0, -1, 0},
                               3.f,
                               {0, 1, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RaycastTest, WithoutPhysicsNothingIsHit) {
    World other;  // current while it lives
    RaycastHit hit;
    // The fixture's boxes still stand along this ray, but they belong to the other world and must
    // not be found.
    EXPECT_FALSE(Physics::Raycast({0, 0, 0}, {1, 0, 0}, hit));
    EXPECT_TRUE(Physics::queriesHitTriggers());
    // Checked last, so it also shows that neither the ray nor reading the trigger setting created
    // physics for this world.
    EXPECT_EQ(PhysicsWorld::Find(other), nullptr);
}

}  // namespace
