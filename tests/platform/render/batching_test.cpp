/*
 * Checks static batching, which merges the meshes of the renderers below a root into one combined
 * mesh per material, split where a vertex cap is reached. A test puts renderers under a root,
 * calls StaticBatch once they are all in place, and then reads the batches or the draw list of a
 * frame. The combined mesh is held in the root's space, and each entry records which vertices and
 * indices came from which renderer. Later changes to a renderer show up in the index ranges drawn,
 * or in the renderer leaving the batch.
 */
#include <gtest/gtest.h>

#include <vector>

#include "RenderFixture.h"
#include "engine/StaticBatching.h"
#include "render/StaticMeshBatch.h"

using namespace Engine;

namespace {

class StaticBatchingTest : public RenderTesting::RenderTest {
protected:
    // The camera member is initialised before this body runs, so it can be moved here.
    StaticBatchingTest() {
        camera.transform().SetPosition({0, 0, -50});
        // With culling off, draw counts depend on batching alone. A part moved to x = 100, for
        // one, lies outside the view, which reaches about 51 units to each side at depth 50, yet
        // must still be counted.
        render.SetFrustumCulling(false);
    }

    // A quad whose triangles use its vertices in order, each vertex with its own uv2.
    Mesh& Quad(float uv2Base) {
        Mesh& m = world.CreateAsset<Mesh>("Quad");
        m.SetVertices({{0, 0, 0}, {0, 0, 1}, {1, 0, 1}, {1, 0, 0}});
        m.SetNormals({{0, 1, 0}, {0, 1, 0}, {0, 1, 0}, {0, 1, 0}});
        // The base sets x and the vertex sets y, so quads with bases 0, 0.25 and 0.5 have no
        // coordinate in common and a mix-up between tiles or vertices shows.
        m.SetUV2({{uv2Base, 0.1f}, {uv2Base, 0.2f}, {uv2Base, 0.3f}, {uv2Base, 0.4f}});
        m.SetTriangles({0, 1, 2, 0, 2, 3});
        return m;
    }

    // Runs one frame and returns the list of the only camera. The reference points into the render
    // system, so read it before running another frame.
    const DrawList& Frame() {
        Frames(1);
        return render.drawLists().front();
    }

    Camera& camera = MakeCamera();
};

// The root is moved, turned and scaled, and the tiles are turned in their own ways, so leaving out
// any one of these transforms puts a vertex in the wrong place.
TEST_F(StaticBatchingTest, EveryVertexKeepsItsOwnSecondCoordinatesAndMovesIntoTheRootsSpace) {
    auto& root = world.CreateObject("Grid");
    root.transform().SetPosition({10, 0, 5});
    root.transform().SetRotation(Quaternion::Euler(0, 90, 0));
    root.transform().SetLocalScale({2, 2, 2});
    Material& material = NewMaterial();
    std::vector<MeshRenderer*> tiles;
    std::vector<Mesh*> meshes;
    for (int i = 0; i < 3; ++i) {
        meshes.push_back(&Quad(0.25f * static_cast<float>(i)));
        tiles.push_back(&Drawn("Tile", *meshes.back(), material, {float(i) * 3, 1, -float(i)},
                               &root.transform()));
        tiles.back()->transform().SetLocalRotation(Quaternion::Euler(0, 30.0f * float(i), 0));
    }

    StaticBatch(root);

    ASSERT_EQ(render.staticBatches().size(), 1u);
    const auto& batch = *render.staticBatches().front();
    const Mesh& combined = *batch.mesh();
    ASSERT_EQ(batch.entries().size(), 3u);
    ASSERT_EQ(combined.vertexCount(), 12);
    const Matrix4x4 rootToWorld = root.transform().localToWorldMatrix();
    for (std::size_t i = 0; i < 3; ++i) {
        const auto& e = batch.entries()[i];
        EXPECT_EQ(e.renderer.get(), tiles[i]);
        EXPECT_TRUE(tiles[i]->isPartOfStaticBatch());
        ASSERT_EQ(e.vertexCount, 4u);
        for (std::uint32_t k = 0; k < 4; ++k) {
            const auto v = e.firstVertex + k;
            EXPECT_EQ(combined.uv2()[v], meshes[i]->uv2()[k]) << i << "/" << k;
            // The tile's own transform gives the world position that the combined vertex must
            // reach through the root's matrix. Comparing in world space avoids repeating the
            // batch's own conversion here.
            const Vector3 expected = tiles[i]->transform().TransformPoint(meshes[i]->vertices()[k]);
            EXPECT_TRUE(Vector3::Distance(rootToWorld.MultiplyPoint3x4(combined.vertices()[v]),
                                          expected) < 1e-4f)
                << i << "/" << k;
            // Normals turn with the tile; the root's uniform scale leaves them unit length.
            EXPECT_NEAR(combined.normals()[v].Magnitude(), 1.0f, 1e-5f);
        }
        // The entry's triangles name its own vertices, in the source's order.
        const auto& idx = combined.indices();
        // Indices relative to the entry: one whose first vertex is 4 must hold 4, 5, 6, 4, 6, 7 in
        // the combined mesh.
        const std::uint32_t expectedIdx[] = {0, 1, 2, 0, 2, 3};
        ASSERT_EQ(e.indices.count, 6u);
        for (std::uint32_t t = 0; t < 6; ++t) {
            EXPECT_EQ(idx[e.indices.first + t], e.firstVertex + expectedIdx[t]);
        }
    }
}

// Each tile holds one coordinate for all its vertices, as a per-tile lookup would use, so a single
// vertex taking a neighbour's value is an error.
TEST_F(StaticBatchingTest, HexTilesWithPerTileCoordinatesSurviveBatching) {
    auto& root = world.CreateObject("Arena");
    Material& material = NewMaterial();
    Mesh& prototype = Meshes::HexPrism(world, 1.0f, 0.5f, true);
    const int n = 25;
    for (int i = 0; i < n; ++i) {
        // Each tile needs its own copy, since SetUV2 on a shared mesh would change all the tiles
        // at once.
        Mesh& own = prototype.Copy(world);
        // The centre of the tile's cell in a 5 by 5 grid: tile 7 is in column 2, row 1, which
        // gives (0.5, 0.3).
        const Vector2 uv{(float(i % 5) + 0.5f) / 5.0f, (float(i / 5) + 0.5f) / 5.0f};
        own.SetUV2(std::vector<Vector2>(own.vertices().size(), uv));
        Drawn("Tile", own, material, {float(i % 5) * 1.8f, 0, float(i / 5) * 1.5f},
              &root.transform());
    }
    StaticBatch(root);

    ASSERT_EQ(render.staticBatches().size(), 1u);
    const auto& batch = *render.staticBatches().front();
    const Mesh& combined = *batch.mesh();
    ASSERT_EQ(batch.entries().size(), std::size_t(n));
    for (int i = 0; i < n; ++i) {
        const auto& e = batch.entries()[std::size_t(i)];
        const Vector2 uv{(float(i % 5) + 0.5f) / 5.0f, (float(i / 5) + 0.5f) / 5.0f};
        EXPECT_EQ(e.vertexCount, std::uint32_t(prototype.vertexCount()));
        for (std::uint32_t v = e.firstVertex; v < e.firstVertex + e.vertexCount; ++v) {
            // An assertion rather than an expectation, so a wrong tile stops the test at its first
            // bad vertex instead of reporting every one.
            ASSERT_EQ(combined.uv2()[v], uv) << "tile " << i;
        }
    }
    EXPECT_EQ(Frame().drawCalls(), 1);
}

TEST_F(StaticBatchingTest, BatchesGroupByMaterialAndCloseAtTheVertexCap) {
    render.SetMaxBatchVertices(1024);  // the smallest cap: 256 quads
    auto& root = world.CreateObject("Root");
    Material& a = NewMaterial("A");
    Material& b = NewMaterial("B");
    for (int i = 0; i < 300; ++i) {
        Drawn("QA", Quad(0), a, {}, &root.transform());
    }
    Drawn("QB", Quad(0), b, {}, &root.transform());
    StaticBatch(root);

    // 300 quads make 1200 vertices. The first batch of A takes 256 quads and is full at 1024, the
    // second takes the other 44, and B needs a batch of its own however much room is left.
    ASSERT_EQ(render.staticBatches().size(), 3u);
    EXPECT_EQ(render.staticBatches()[0]->material(), &a);
    EXPECT_EQ(render.staticBatches()[0]->mesh()->vertexCount(), 1024);
    EXPECT_EQ(render.staticBatches()[1]->material(), &a);
    EXPECT_EQ(render.staticBatches()[1]->mesh()->vertexCount(), 44 * 4);
    EXPECT_EQ(render.staticBatches()[2]->material(), &b);
    EXPECT_EQ(Frame().drawCalls(), 3);
}

// Apart from the plain one, each renderer here fails exactly one condition, so one entry in the
// batch means that each condition was applied.
TEST_F(StaticBatchingTest, OnlyEnabledActiveUnbatchedRenderersWithoutOverridesAreTaken) {
    auto& root = world.CreateObject("Root");
    Material& m = NewMaterial();
    Drawn("Plain", Quad(0), m, {}, &root.transform());
    Drawn("Disabled", Quad(0), m, {}, &root.transform()).SetEnabled(false);
    Drawn("Inactive", Quad(0), m, {}, &root.transform()).sceneObject().SetActive(false);
    MaterialPropertyBlock block;
    block.SetFloat("_Phase", 1.0f);
    auto& overridden = Drawn("Overridden", Quad(0), m, {}, &root.transform());
    overridden.SetPropertyBlock(block);
    // Has a filter and a material but no mesh, so it has nothing to merge and nothing to draw.
    auto& noMesh = world.CreateObject("NoMesh", &root.transform());
    noMesh.AddComponent<MeshFilter>();
    noMesh.AddComponent<MeshRenderer>().SetSharedMaterial(&m);

    StaticBatch(root);
    StaticBatch(root);  // again: nothing left to take

    ASSERT_EQ(render.staticBatches().size(), 1u);
    EXPECT_EQ(render.staticBatches().front()->entries().size(), 1u);
    // Its property block holds values for this renderer alone, which a draw shared with others
    // could not carry.
    EXPECT_FALSE(overridden.isPartOfStaticBatch());
    // The batch, and the overridden renderer on its own.
    EXPECT_EQ(Frame().drawCalls(), 2);
}

TEST_F(StaticBatchingTest, HiddenAndDestroyedRenderersDropOutOfTheDrawnRanges) {
    auto& root = world.CreateObject("Root");
    Material& m = NewMaterial();
    std::vector<MeshRenderer*> r;
    for (int i = 0; i < 5; ++i) {
        r.push_back(&Drawn("Q", Quad(0), m, {}, &root.transform()));
    }
    StaticBatch(root);
    // Turns the ranges of the list's first item into (first index, index count) pairs that can be
    // compared directly.
    const auto ranges = [&](const DrawList& list) {
        std::vector<std::pair<std::uint32_t, std::uint32_t>> out;
        const DrawItem& item = list.items.at(0);
        for (std::uint32_t i = 0; i < item.rangeCount; ++i) {
            const IndexRange& range = list.ranges[item.firstRange + i];
            out.emplace_back(range.first, range.count);
        }
        return out;
    };
    using Ranges = std::vector<std::pair<std::uint32_t, std::uint32_t>>;
    // Five quads of six indices each, quad n starting at index 6n.
    EXPECT_EQ(ranges(Frame()), (Ranges{{0, 30}}));  // adjacent entries merge

    r[1]->SetEnabled(false);
    r[3]->sceneObject().SetActive(false);
    // Without quads 1 and 3 the rest no longer touch, so three ranges remain, still within one
    // draw item.
    EXPECT_EQ(ranges(Frame()), (Ranges{{0, 6}, {12, 6}, {24, 6}}));

    r[1]->SetEnabled(true);
    world.Destroy(r[4]->sceneObject());
    // Quad 1 is back, quad 3 is still inactive and quad 4 is gone: quads 0 to 2 join into 18
    // indices.
    EXPECT_EQ(ranges(Frame()), (Ranges{{0, 18}}));

    // The reference is taken while the batch still exists, so that the mesh can be asked about
    // after the batch is gone.
    Ref<Mesh> combined = render.staticBatches().front()->mesh();
    // Quad 3 is destroyed too: being inactive only hides it, and it would still belong to the
    // batch.
    for (int i : {0, 1, 2, 3}) {
        world.Destroy(r[std::size_t(i)]->sceneObject());
    }
    const DrawList& empty = Frame();
    EXPECT_EQ(empty.drawCalls(), 0);
    EXPECT_TRUE(render.staticBatches().empty());
    Frames(1);
    EXPECT_FALSE(combined.IsLive());  // the batch's own mesh went with it
}

TEST_F(StaticBatchingTest, TheBatchFollowsItsRootAndARendererMovedOnItsOwnLeavesIt) {
    auto& root = world.CreateObject("Car");
    Material& m = NewMaterial();
    auto& body = Drawn("Body", Quad(0), m, {1, 0, 0}, &root.transform());
    auto& wing = Drawn("Wing", Quad(0), m, {2, 0, 0}, &root.transform());
    StaticBatch(root);

    // The root drives: the batch follows it and keeps both.
    root.transform().SetPosition({0, 5, 0});
    const DrawList& list = Frame();
    ASSERT_EQ(list.drawCalls(), 1);
    EXPECT_TRUE(body.isPartOfStaticBatch());
    const Matrix4x4& m4 = list.matrices[list.items[0].firstInstance];
    // The item is drawn with the root's matrix, so moving the root needs no change to the combined
    // vertices.
    EXPECT_EQ(m4, root.transform().localToWorldMatrix());
    const Mesh& combined = *list.items[0].mesh;
    // Vertex 0 is the body's corner, at (1, 0, 0) in the root's space; the root's rise of 5 takes
    // it to (1, 5, 0).
    EXPECT_TRUE(Vector3::Distance(m4.MultiplyPoint3x4(combined.vertices()[0]), {1, 5, 0}) < 1e-5f);
    EXPECT_EQ(list.ranges[list.items[0].firstRange].count, 12u);

    // One part moved on its own is not left drawn where it was: it draws by itself.
    body.transform().SetLocalPosition({100, 0, 0});
    const DrawList& after = Frame();
    EXPECT_FALSE(body.isPartOfStaticBatch());
    EXPECT_TRUE(wing.isPartOfStaticBatch());
    ASSERT_EQ(after.drawCalls(), 2);
    int batched = 0;
    for (const DrawItem& item : after.items) {
        // An item without a batch is a renderer drawn by itself.
        if (item.batch != nullptr) {
            ++batched;
            ASSERT_EQ(item.rangeCount, 1u);
            // The body's six indices came first and stay in the combined mesh; the drawn range
            // just starts after them.
            EXPECT_EQ(after.ranges[item.firstRange].first, 6u);  // the wing's triangles only
            EXPECT_EQ(after.ranges[item.firstRange].count, 6u);
        } else {
            EXPECT_EQ(item.renderer, &body);
            // The fourth column is the translation: the root's (0, 5, 0) plus the body's local
            // (100, 0, 0).
            EXPECT_EQ(after.matrices[item.firstInstance].GetColumn(3), Vector4(100, 5, 0, 1));
        }
    }
    EXPECT_EQ(batched, 1);
}

TEST_F(StaticBatchingTest, AMirroringTransformKeepsTrianglesFacingOut) {
    auto& root = world.CreateObject("Root");
    Material& m = NewMaterial();
    auto& quad = Drawn("Mirrored", Quad(0), m, {}, &root.transform());
    // Negating one axis reverses the winding. Edges (0, 0, 1) and (1, 0, 1) have a cross product
    // pointing up, but with x negated it points down, so the indices cannot be copied in their old
    // order.
    quad.transform().SetLocalScale({-1, 1, 1});
    StaticBatch(root);

    const Mesh& combined = *render.staticBatches().front()->mesh();
    const auto& v = combined.vertices();
    const auto& idx = combined.indices();
    for (std::size_t t = 0; t < idx.size(); t += 3) {
        // The side a triangle faces by its winding must agree with the normal stored at its first
        // vertex.
        const Vector3 face = Vector3::Cross(v[idx[t + 1]] - v[idx[t]], v[idx[t + 2]] - v[idx[t]]);
        EXPECT_GT(Vector3::Dot(face, combined.normals()[idx[t]]), 0.0f);
    }
}

TEST_F(StaticBatchingTest, LosingTheRootOrTheBatchMeshEndsTheBatch) {
    auto& grid = world.CreateObject("Grid");
    Material& m = NewMaterial();
    Drawn("Q", Quad(0), m, {}, &grid.transform());
    StaticBatch(grid);
    // Destroyed at once, so the batch must be gone without a frame in between.
    world.DestroyImmediate(grid);
    EXPECT_TRUE(render.staticBatches().empty());

    auto& other = world.CreateObject("Other");
    auto& r = Drawn("Q", Quad(0), m, {}, &other.transform());
    StaticBatch(other);
    ASSERT_EQ(render.staticBatches().size(), 1u);
    // Here the root and the renderer survive and only the combined mesh is lost, so the renderer
    // has to go back to its own mesh instead of vanishing.
    world.DestroyImmediate(*render.staticBatches().front()->mesh());
    EXPECT_TRUE(render.staticBatches().empty());
    EXPECT_FALSE(r.isPartOfStaticBatch());
    const DrawList& list = Frame();
    ASSERT_EQ(list.drawCalls(), 1);  // drawn on its own again
    EXPECT_EQ(list.items[0].renderer, &r);
}

}  // namespace
