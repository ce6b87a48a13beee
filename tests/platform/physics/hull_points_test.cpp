#include <gtest/gtest.h>

#include <vector>

#include "HexPrismPoints.h"
#include "engine/Log.h"
#include "physics/Collider.h"
#include "testing/WorldFixture.h"

namespace {

using namespace Engine;

using HullPointsTest = Testing::WorldTest;

// The hull of a point set is worked out once for a run of identical sets (an arena's tiles):
// a different set after them, flat or not, is still judged on its own points.
TEST_F(HullPointsTest, EachPointSetIsJudgedOnItsOwnPoints) {
    const std::vector<Vector3> prism = PhysicsTesting::HexPrism(1.f, -1.f, 0.f);
    std::vector<Vector3> flat = prism;
    for (Vector3& p : flat) {
        p.y = 0.f;
    }
    SceneObject& o = world.CreateObject("Tile");
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(o.AddComponent<ConvexHullCollider>().SetPoints(prism));
    }
    EXPECT_FALSE(o.AddComponent<ConvexHullCollider>().SetPoints(flat));
    EXPECT_TRUE(log().ContainsSubstring(LogType::Error, "the points span no volume"));
    EXPECT_TRUE(o.AddComponent<ConvexHullCollider>().SetPoints(prism));
    EXPECT_FALSE(o.AddComponent<ConvexHullCollider>().SetPoints(flat));
}

}  // namespace
