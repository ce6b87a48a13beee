#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "RenderFixture.h"
#include "engine/StaticBatching.h"
#include "render/StaticMeshBatch.h"

using namespace Engine;

namespace {

// Batches sorted into cells by place, and a camera at (0, 0, -10) looking down +z (60 degrees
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

    MeshRenderer& Tile(const std::string& name, const Vector3& position) {
        return Drawn(name, Quad(), material, position, &root.transform());
    }

    // The names of the batched renderers the camera would draw now (the triangles of their
    // entries lie in a drawn range), and the batch draws it takes.
    std::set<std::string> DrawnTiles(int* batchDraws = nullptr) {
        const DrawList list = render.BuildDrawList(camera);
        std::set<std::string> out;
        int draws = 0;
        for (const DrawItem& item : list.items) {
            if (item.batch == nullptr) {
                continue;
            }
            ++draws;
            for (const auto& entry : item.batch->entries()) {
                for (std::uint32_t r = 0; r < item.rangeCount; ++r) {
                    const IndexRange& range = list.ranges[item.firstRange + r];
                    if (entry.indices.first >= range.first &&
                        entry.indices.first + entry.indices.count <= range.first + range.count) {
                        out.insert(entry.renderer->sceneObject().name());
                    }
                }
            }
        }
        if (batchDraws != nullptr) {
            *batchDraws = draws;
        }
        return out;
    }

    Camera& camera = MakeCamera();
    Material& material = NewMaterial();
    SceneObject& root = world.CreateObject("Arena");
};

TEST_F(BatchCullingTest, CellsOutsideTheViewAreLeftOutAndOnePartlyInsideIsDrawnInOneCall) {
    ASSERT_EQ(render.staticBatchCellSize(), RenderSystem::kDefaultStaticBatchCellSize);
    const float cell = render.staticBatchCellSize();
    Tile("Near", {0, 0, 0});
    Tile("Aside", {200, 0, -100});
    // One cell across the right edge of the view at depth 40: one quad in sight, one not.
    Tile("EdgeIn", {cell + 2, 0, 30});
    Tile("EdgeOut", {2 * cell - 2, 0, 30});
    StaticBatch(root);

    ASSERT_EQ(render.staticBatches().size(), 1u);
    EXPECT_EQ(render.staticBatches().front()->cells().size(), 3u);
    int draws = 0;
    EXPECT_EQ(DrawnTiles(&draws), (std::set<std::string>{"Near", "EdgeIn", "EdgeOut"}));
    EXPECT_EQ(draws, 1);

    // Turned towards the cell aside, the camera draws it and leaves out the others.
    camera.transform().LookAt({200, 0, -100});
    EXPECT_EQ(DrawnTiles(), (std::set<std::string>{"Aside"}));

    render.SetFrustumCulling(false);
    EXPECT_EQ(DrawnTiles().size(), 4u);
    Frames(1);
    EXPECT_EQ(render.drawCalls(), 1);
}

TEST_F(BatchCullingTest, WithoutACellSizeABatchIsDrawnWholeOnceAnyOfItIsInView) {
    render.SetStaticBatchCellSize(0.f);
    Tile("Here", {0, 0, 0});
    Tile("There", {500, 0, 0});
    StaticBatch(root);
    ASSERT_EQ(render.staticBatches().size(), 1u);
    EXPECT_EQ(render.staticBatches().front()->cells().size(), 1u);
    EXPECT_EQ(DrawnTiles(), (std::set<std::string>{"Here", "There"}));
}

TEST_F(BatchCullingTest, ARootSmallerThanACellStaysOneCellWhereverItsOriginIs) {
    // Parts on both sides of the root's origin, which a grid from the origin would cut.
    auto& car = world.CreateObject("Car");
    car.transform().SetPosition({-0.5f, 0, 0});
    Drawn("Left", Quad(), material, {-1.2f, 0, -0.7f}, &car.transform());
    Drawn("Right", Quad(), material, {0.3f, 0, 0.2f}, &car.transform());
    StaticBatch(car);
    ASSERT_EQ(render.staticBatches().size(), 1u);
    EXPECT_EQ(render.staticBatches().front()->cells().size(), 1u);
}

TEST_F(BatchCullingTest, CellsSeenSideBySideDrawAsOneRange) {
    const float cell = render.staticBatchCellSize();
    // Three cells in a row across the view at depth 40, added out of order.
    Tile("Right", {cell + 1, 0, 30});
    Tile("Left", {-cell + 1, 0, 30});
    Tile("Middle", {1, 0, 30});
    StaticBatch(root);
    const DrawList list = render.BuildDrawList(camera);
    ASSERT_EQ(list.drawCalls(), 1);
    EXPECT_EQ(list.items[0].rangeCount, 1u);
    EXPECT_EQ(list.ranges[list.items[0].firstRange].count, 18u);
}

TEST_F(BatchCullingTest, ABoxSetByHandKeepsACellInViewWhileItsTileIsLoweredIntoSight) {
    // At depth 10 the view reaches 5.8 units up: a tile resting at 8 is out of sight, but its
    // shader lowers it by up to 5, into view.
    Tile("Resting", {-30, 8, 0});
    Mesh& lowered = Quad();
    Bounds box = lowered.bounds();
    box.Encapsulate(box.min() - Vector3(0, 5, 0));
    lowered.SetBounds(box);
    Drawn("Dropping", lowered, material, {0, 8, 0}, &root.transform());
    StaticBatch(root);
    EXPECT_EQ(DrawnTiles(), (std::set<std::string>{"Dropping"}));
    const StaticMeshBatch& batch = *render.staticBatches().front();
    EXPECT_NEAR(batch.bounds().min().y, 3.f, 1e-5f);
}

TEST_F(BatchCullingTest, ATileSwitchedOffOrMovedAwayIsNoLongerDrawnInItsCell) {
    auto& stays = Tile("Stays", {0, 0, 0});
    auto& opens = Tile("Opens", {1, 0, 0});
    auto& falls = Tile("Falls", {2, 0, 0});
    StaticBatch(root);
    ASSERT_EQ(render.staticBatches().size(), 1u);
    EXPECT_EQ(DrawnTiles(), (std::set<std::string>{"Stays", "Opens", "Falls"}));

    opens.sceneObject().SetActive(false);
    EXPECT_EQ(DrawnTiles(), (std::set<std::string>{"Stays", "Falls"}));

    // Falling out of the view, far below: not drawn from its cell, nor anywhere else.
    falls.transform().SetPosition({2, -500, 0});
    EXPECT_EQ(DrawnTiles(), (std::set<std::string>{"Stays"}));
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
