#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "RenderFixture.h"
#include "engine/StaticBatching.h"
#include "render/StaticMeshBatch.h"

using namespace Engine;

namespace {

// Batches cut into pieces by place, and a camera at (0, 0, -10) looking down +z (60 degrees
// high, 16:9): at depth 10 it sees about 10 units to each side, at depth 40 about 41.
class BatchCullingTest : public RenderTesting::RenderTest {
protected:
    BatchCullingTest() { camera.transform().SetPosition({0, 0, -10}); }

    // A unit quad lying flat, its corner at the origin.
    Mesh& Quad() {
        Mesh& m = world.CreateAsset<Mesh>("Quad");
        m.SetVertices({{0, 0, 0}, {0, 0, 1}, {1, 0, 1}, {1, 0, 0}});
        m.SetTriangles({0, 1, 2, 0, 2, 3});
        return m;
    }

    // The batch that holds `renderer`.
    const StaticMeshBatch* BatchOf(const Renderer& renderer) const {
        for (const auto& batch : render.staticBatches()) {
            for (const auto& entry : batch->entries()) {
                if (entry.renderer.get() == &renderer) {
                    return batch.get();
                }
            }
        }
        return nullptr;
    }

    // The batches the camera would draw now.
    std::set<const StaticMeshBatch*> DrawnBatches() {
        std::set<const StaticMeshBatch*> out;
        for (const DrawItem& item : render.BuildDrawList(camera).items) {
            if (item.batch != nullptr) {
                out.insert(item.batch);
            }
        }
        return out;
    }

    Camera& camera = MakeCamera();
    Material& material = NewMaterial();
    SceneObject& root = world.CreateObject("Arena");
};

TEST_F(BatchCullingTest, PiecesOutsideTheViewAreLeftOutAndOnePartlyInsideIsDrawn) {
    ASSERT_EQ(render.staticBatchCellSize(), RenderSystem::kDefaultStaticBatchCellSize);
    const float cell = render.staticBatchCellSize();
    auto& near = Drawn("Near", Quad(), material, {0, 0, 0}, &root.transform());
    auto& aside = Drawn("Aside", Quad(), material, {200, 0, -100}, &root.transform());
    // One piece across the right edge of the view at depth 40: one quad in sight, one not.
    auto& edgeIn = Drawn("EdgeIn", Quad(), material, {cell + 2, 0, 30}, &root.transform());
    auto& edgeOut = Drawn("EdgeOut", Quad(), material, {2 * cell - 2, 0, 30}, &root.transform());
    StaticBatch(root);

    ASSERT_EQ(render.staticBatches().size(), 3u);
    ASSERT_EQ(BatchOf(edgeIn), BatchOf(edgeOut));
    ASSERT_NE(BatchOf(near), BatchOf(edgeIn));
    EXPECT_EQ(DrawnBatches(), (std::set<const StaticMeshBatch*>{BatchOf(near), BatchOf(edgeIn)}));

    // Turned towards the piece aside, the camera draws it and leaves out the others.
    camera.transform().LookAt({200, 0, -100});
    EXPECT_EQ(DrawnBatches(), (std::set<const StaticMeshBatch*>{BatchOf(aside)}));

    render.SetFrustumCulling(false);
    EXPECT_EQ(DrawnBatches().size(), 3u);
    // What the render system drew in a frame is what it would draw.
    Frames(1);
    EXPECT_EQ(render.drawCalls(), 3);
}

TEST_F(BatchCullingTest, WithoutACellSizeABatchHoldsAMaterialsWholeRoot) {
    render.SetStaticBatchCellSize(0.f);
    Drawn("Here", Quad(), material, {0, 0, 0}, &root.transform());
    Drawn("There", Quad(), material, {500, 0, 0}, &root.transform());
    StaticBatch(root);
    EXPECT_EQ(render.staticBatches().size(), 1u);
    EXPECT_EQ(DrawnBatches().size(), 1u);  // partly in view
}

TEST_F(BatchCullingTest, ARootSmallerThanACellStaysWholeWhereverItsOriginIs) {
    // Parts on both sides of the root's origin, which a grid from the origin would cut.
    auto& car = world.CreateObject("Car");
    car.transform().SetPosition({-0.5f, 0, 0});
    Drawn("Left", Quad(), material, {-1.2f, 0, -0.7f}, &car.transform());
    Drawn("Right", Quad(), material, {0.3f, 0, 0.2f}, &car.transform());
    StaticBatch(car);
    EXPECT_EQ(render.staticBatches().size(), 1u);
}

TEST_F(BatchCullingTest, ABoxSetByHandKeepsAPieceInViewWhileItsTileIsLoweredIntoSight) {
    // At depth 10 the view reaches 5.8 units up: a tile resting at 8 is out of sight, but its
    // shader lowers it by up to 5, into view.
    Mesh& lowered = Quad();
    Drawn("Resting", Quad(), material, {0, 8, 0}, &root.transform());
    StaticBatch(root);
    EXPECT_TRUE(DrawnBatches().empty());

    auto& other = world.CreateObject("Other");
    Bounds box = lowered.bounds();
    box.Encapsulate(box.min() - Vector3(0, 5, 0));
    lowered.SetBounds(box);
    Drawn("Dropping", lowered, material, {0, 8, 0}, &other.transform());
    StaticBatch(other);
    const std::set<const StaticMeshBatch*> drawn = DrawnBatches();
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ((*drawn.begin())->root(), &other);
    EXPECT_NEAR((*drawn.begin())->bounds().min().y, 3.f, 1e-5f);
}

TEST_F(BatchCullingTest, ATileSwitchedOffOrMovedAwayIsNoLongerDrawnInItsPiece) {
    auto& stays = Drawn("Stays", Quad(), material, {0, 0, 0}, &root.transform());
    auto& opens = Drawn("Opens", Quad(), material, {1, 0, 0}, &root.transform());
    auto& falls = Drawn("Falls", Quad(), material, {2, 0, 0}, &root.transform());
    StaticBatch(root);
    ASSERT_EQ(render.staticBatches().size(), 1u);
    const auto indicesDrawn = [this] {
        std::uint32_t count = 0;
        const DrawList list = render.BuildDrawList(camera);
        for (const DrawItem& item : list.items) {
            for (std::uint32_t r = 0; item.batch != nullptr && r < item.rangeCount; ++r) {
                count += list.ranges[item.firstRange + r].count;
            }
        }
        return count;
    };
    EXPECT_EQ(indicesDrawn(), 18u);

    opens.sceneObject().SetActive(false);
    EXPECT_EQ(indicesDrawn(), 12u);

    // Falling out of the view, far below: not drawn from its piece, nor anywhere else.
    falls.transform().SetPosition({2, -500, 0});
    EXPECT_EQ(indicesDrawn(), 6u);
    EXPECT_FALSE(falls.isPartOfStaticBatch());
    EXPECT_EQ(render.BuildDrawList(camera).drawCalls(), 1);
    // Back in sight it draws on its own.
    falls.transform().SetPosition({2, 0, 3});
    const DrawList list = render.BuildDrawList(camera);
    ASSERT_EQ(list.drawCalls(), 2);
    EXPECT_TRUE(std::any_of(list.items.begin(), list.items.end(),
                            [&](const DrawItem& item) { return item.renderer == &falls; }));
    EXPECT_TRUE(stays.isPartOfStaticBatch());
}

}  // namespace
