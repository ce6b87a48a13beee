/*
 * Checks the mesh container and the generators that fill it. A mesh keeps vertices, optional
 * attributes with one entry per vertex, and a single index buffer cut into sub-meshes. Its setters
 * validate against the current vertex count, so vertices go in first and a refused call leaves the
 * mesh as it was. The second half builds prisms, boxes, spheres and cylinders and verifies their
 * winding, normals and extents from the raw data.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "RenderFixture.h"
#include "render/Mesh.h"
#include "render/Meshes.h"

using namespace Engine;

namespace {

class MeshTest : public RenderTesting::RenderTest {
protected:
    // Two triangles (one per sub-mesh) over four vertices, every attribute set.
    Mesh& Quad() {
        Mesh& m = world.CreateAsset<Mesh>("Quad");
        // Has to come first: the attributes and triangle indices below are checked against these
        // four vertices.
        m.SetVertices({{0, 0, 0}, {0, 0, 1}, {1, 0, 1}, {1, 0, 0}});
        m.SetNormals({{0, 1, 0}, {0, 1, 0}, {0, 1, 0}, {0, 1, 0}});
        m.SetUV({{0, 0}, {0, 1}, {1, 1}, {1, 0}});
        m.SetUV2({{0.1f, 0.2f}, {0.3f, 0.4f}, {0.5f, 0.6f}, {0.7f, 0.8f}});
        m.SetColors({{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16}});
        m.SetTriangles({0, 1, 2}, 0);
        // Both triangles run clockwise seen from above and share the edge between vertices 0 and
        // 2.
        m.SetTriangles({0, 2, 3}, 1);
        return m;
    }
};

TEST_F(MeshTest, CopyIsANewAssetWithEveryAttributeAndStaysIndependent) {
    Mesh& source = Quad();
    Mesh& copy = source.Copy(world);

    EXPECT_NE(copy.GetInstanceId(), source.GetInstanceId());
    EXPECT_EQ(copy.Name(), "Quad");
    EXPECT_EQ(copy.vertices().size(), 4u);
    EXPECT_EQ(copy.uv2()[2].x, 0.5f);
    EXPECT_EQ(copy.colors()[3], (Color32{13, 14, 15, 16}));
    EXPECT_EQ(copy.subMeshCount(), 2);
    EXPECT_EQ(copy.GetTriangles(1), (std::vector<std::uint32_t>{0, 2, 3}));
    EXPECT_EQ(copy.bounds(), source.bounds());

    // Overwrites one attribute and one sub-mesh of the copy, then reads the source to show that
    // neither buffer is shared.
    copy.SetUV2({{9, 9}, {9, 9}, {9, 9}, {9, 9}});
    copy.SetTriangles({1, 2, 3}, 0);
    EXPECT_EQ(source.uv2()[0].x, 0.1f);
    EXPECT_EQ(source.GetTriangles(0), (std::vector<std::uint32_t>{0, 1, 2}));

    // The copy must outlive its source, so it can't refer to the source's data.
    world.DestroyImmediate(source);
    EXPECT_EQ(copy.vertexCount(), 4);
}

TEST_F(MeshTest, BoundsEncloseTheVertices) {
    Mesh& m = world.CreateAsset<Mesh>();
    EXPECT_EQ(m.bounds().size(), Vector3::zero());
    m.SetVertices({{-1, 2, 3}, {4, -5, 6}, {0, 0, -7}});
    // The limits are found per axis, so a corner needn't be a vertex: here -1, -5 and -7 come from
    // three different ones.
    EXPECT_EQ(m.bounds().min(), (Vector3{-1, -5, -7}));
    EXPECT_EQ(m.bounds().max(), (Vector3{4, 2, 6}));
    m.Clear();
    EXPECT_EQ(m.bounds().size(), Vector3::zero());
    EXPECT_EQ(m.vertexCount(), 0);
}

TEST_F(MeshTest, MalformedTrianglesAreRefusedWithAnErrorAndChangeNothing) {
    struct Case {
        std::vector<std::uint32_t> triangles;
        int subMesh;
        // Serves twice: as the text the logged error must contain and as the label of a failing
        // case.
        const char* why;
    };
    // With four vertices the highest valid index is 3, so the 4 in the second case is the first
    // one out of range.
    const Case cases[] = {
        {{0, 1}, 0, "whole number of triangles"},
        {{0, 1, 4}, 0, "out of range"},
        {{0, 1, 2}, -1, "negative sub-mesh"},
    };
    for (const Case& c : cases) {
        // A fresh quad for each case, so that one case can't influence the next.
        Mesh& m = Quad();
        const auto version = m.version();
        // Drops earlier messages; the match below must come from this case's own call.
        log().Clear();
        EXPECT_FALSE(m.SetTriangles(c.triangles, c.subMesh)) << c.why;
        EXPECT_TRUE(log().ContainsSubstring(LogType::Error, c.why)) << c.why;
        EXPECT_EQ(m.GetTriangles(0), (std::vector<std::uint32_t>{0, 1, 2})) << c.why;
        EXPECT_EQ(m.subMeshCount(), 2) << c.why;
        EXPECT_EQ(m.version(), version) << c.why;
    }
}

TEST_F(MeshTest, AttributeOfTheWrongLengthIsRefusedAndAnEmptyOneClears) {
    Mesh& m = Quad();
    // The refused call also keeps the four old entries instead of clearing them.
    EXPECT_FALSE(m.SetUV2({{1, 1}}));
    EXPECT_TRUE(log().ContainsSubstring(LogType::Error, "uv2 has 1 entries for 4 vertices"));
    EXPECT_EQ(m.uv2().size(), 4u);
    // An empty list is accepted for any vertex count and means that the mesh has no such
    // attribute.
    EXPECT_TRUE(m.SetColors({}));
    EXPECT_TRUE(m.colors().empty());
}

TEST_F(MeshTest, ChangingTheVertexCountDropsWhatNoLongerFits) {
    Mesh& grown = Quad();
    // Going from four vertices to five leaves the attributes one entry short, so they go. The
    // indices 0 to 3 are still valid, so the triangles stay.
    grown.SetVertices({{0, 0, 0}, {0, 0, 1}, {1, 0, 1}, {1, 0, 0}, {2, 0, 0}});
    EXPECT_TRUE(grown.uv2().empty());
    EXPECT_TRUE(grown.normals().empty());
    EXPECT_EQ(grown.GetTriangles(1), (std::vector<std::uint32_t>{0, 2, 3}));

    Mesh& shrunk = Quad();
    // Index 3 no longer exists. The whole index buffer is emptied, including the first triangle 0,
    // 1, 2, which would still have fitted.
    shrunk.SetVertices({{0, 0, 0}, {0, 0, 1}, {1, 0, 1}});
    EXPECT_TRUE(shrunk.indices().empty());
    EXPECT_EQ(shrunk.subMesh(0).count, 0u);

    Mesh& same = Quad();
    // The same count keeps attributes and triangles, but the bounds follow the new positions: with
    // every y at 1, the centre's y is 1.
    same.SetVertices({{0, 1, 0}, {0, 1, 1}, {1, 1, 1}, {1, 1, 0}});
    EXPECT_EQ(same.uv2().size(), 4u);
    EXPECT_EQ(same.indices().size(), 6u);
    EXPECT_EQ(same.bounds().center.y, 1.0f);
}

TEST_F(MeshTest, SubMeshesShareOneIndexBufferInOrder) {
    Mesh& m = Quad();
    m.SetTriangles({0, 1, 2, 0, 2, 3}, 0);  // grows the first: the second moves along
    EXPECT_EQ(m.subMesh(0).first, 0u);
    EXPECT_EQ(m.subMesh(0).count, 6u);
    // The first sub-mesh now takes indices 0 to 5, so the second starts at 6 and the buffer holds
    // 6 + 3 = 9.
    EXPECT_EQ(m.subMesh(1).first, 6u);
    EXPECT_EQ(m.GetTriangles(1), (std::vector<std::uint32_t>{0, 2, 3}));
    EXPECT_EQ(m.indices().size(), 9u);

    m.SetTriangles({1, 2, 3}, 3);  // sub-mesh 2 appears empty on the way
    EXPECT_EQ(m.subMeshCount(), 4);
    EXPECT_EQ(m.subMesh(2).count, 0u);
    EXPECT_EQ(m.GetTriangles(3), (std::vector<std::uint32_t>{1, 2, 3}));

    // Cuts the buffer as well: of the 12 indices only the first sub-mesh's 6 remain. Asking for a
    // dropped sub-mesh then gives an empty list.
    m.SetSubMeshCount(1);
    EXPECT_EQ(m.indices().size(), 6u);
    EXPECT_TRUE(m.GetTriangles(1).empty());
}

TEST_F(MeshTest, RecalculatedNormalsFaceTheClockwiseSide) {
    Mesh& m = world.CreateAsset<Mesh>();
    // Clockwise seen from above.
    m.SetVertices({{0, 0, 0}, {0, 0, 1}, {1, 0, 1}, {1, 0, 0}, {5, 5, 5}});
    m.SetTriangles({0, 1, 2, 0, 2, 3});
    // For the first triangle the edges from vertex 0 are (0,0,1) and (1,0,1), and their cross
    // product is (0,1,0), which points up.
    m.RecalculateNormals();
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(Vector3::Approximately(m.normals()[static_cast<std::size_t>(i)], Vector3::up()))
            << i;
    }
    EXPECT_EQ(m.normals()[4], Vector3::zero());  // in no triangle
}

TEST_F(MeshTest, EveryChangeBumpsTheVersion) {
    Mesh& m = Quad();
    // The steps run in order on one mesh, each starting from what the last one left. Clear comes
    // last because it takes away what the others work on.
    const std::vector<std::function<void()>> changes = {
        [&] {
            // These are the positions the quad already has: the version must rise even when the
            // values are equal.
            m.SetVertices({{0, 0, 0}, {0, 0, 1}, {1, 0, 1}, {1, 0, 0}});
        },
        [&] { m.SetNormals({}); },
        [&] {
            m.SetUV2({{1, 1}, {1, 1}, {1, 1}, {1, 1}});
        },
        [&] {
            m.SetTriangles({0, 1, 3}, 1);
        },
        [&] { m.SetSubMeshCount(1); },
        [&] { m.RecalculateNormals(); },
        [&] { m.Clear(); },
    };
    for (std::size_t i = 0; i < changes.size(); ++i) {
        const auto before = m.version();
        changes[i]();
        EXPECT_GT(m.version(), before) << i;
    }
}

// ---- procedural meshes ----

class ProceduralMeshTest : public RenderTesting::RenderTest {};

TEST_F(ProceduralMeshTest, TrianglesFaceTheirNormalsAndSecondUvIsZero) {
    struct Case {
        const char* name;
        std::function<Mesh&()> make;
    };
    // The lambdas spell out Mesh& because a deduced return type would be a plain Mesh, not a
    // reference to the asset.
    const Case cases[] = {
        {"hex pointy", [&]() -> Mesh& { return Meshes::HexPrism(world, 1.0f, 0.5f, true, true); }},
        {"hex flat", [&]() -> Mesh& { return Meshes::HexPrism(world, 2.0f, 1.0f, false); }},
        {"box",
         [&]() -> Mesh& {
             return Meshes::Box(world, {1, 2, 3});
         }},
        {"sphere", [&]() -> Mesh& { return Meshes::Sphere(world, 1.5f, 12); }},
        {"cylinder x", [&]() -> Mesh& { return Meshes::Cylinder(world, 0.5f, 0.3f, 10, Axis::X); }},
        {"cylinder y", [&]() -> Mesh& { return Meshes::Cylinder(world, 0.5f, 0.3f, 10, Axis::Y); }},
        {"cylinder z", [&]() -> Mesh& { return Meshes::Cylinder(world, 0.5f, 0.3f, 10, Axis::Z); }},
    };
    for (const Case& c : cases) {
        const Mesh& m = c.make();
        // Stops here on an empty mesh, since the loops below would pass without checking anything.
        ASSERT_GT(m.vertexCount(), 0) << c.name;
        ASSERT_EQ(m.normals().size(), m.vertices().size()) << c.name;
        // The second UV set must be present and zero for each vertex; leaving it out isn't enough.
        ASSERT_EQ(m.uv2().size(), m.vertices().size()) << c.name;
        for (const auto& t : m.uv2()) {
            EXPECT_EQ(t, Vector2::zero()) << c.name;
        }
        for (const auto& n : m.normals()) {
            EXPECT_NEAR(n.Magnitude(), 1.0f, 1e-4f) << c.name;
        }
        const auto& v = m.vertices();
        const auto& idx = m.indices();
        ASSERT_EQ(idx.size() % 3, 0u) << c.name;
        for (std::size_t t = 0; t < idx.size(); t += 3) {
            // The cross product of two edges is perpendicular to the triangle and twice its area
            // long, so a zero length means that corners coincide or lie on one line.
            const Vector3 face =
                Vector3::Cross(v[idx[t + 1]] - v[idx[t]], v[idx[t + 2]] - v[idx[t]]);
            EXPECT_GT(face.SqrMagnitude(), 0.0f) << c.name << " triangle " << t / 3;
            // Corner normals may differ on curved surfaces. Their sum gives the side the triangle
            // should face, and a positive dot product says that it does.
            const Vector3 n =
                m.normals()[idx[t]] + m.normals()[idx[t + 1]] + m.normals()[idx[t + 2]];
            EXPECT_GT(Vector3::Dot(face, n), 0.0f) << c.name << " triangle " << t / 3;
        }
    }
}

TEST_F(ProceduralMeshTest, HexPrismTopLiesAtZeroWithCornersOfItsOrientation) {
    const float r = 2.0f;
    const Mesh& pointy = Meshes::HexPrism(world, r, 0.5f, true, false);
    const Mesh& flat = Meshes::HexPrism(world, r, 0.5f, false, true);

    // Compares by distance, which allows for rounding and doesn't depend on the corner the ring
    // starts with.
    const auto hasCorner = [](const Mesh& m, const Vector3& p) {
        for (int i = 1; i <= 6; ++i) {  // the top face's corners come right after its centre
            if (Vector3::Distance(m.vertices()[static_cast<std::size_t>(i)], p) < 1e-4f) {
                return true;
            }
        }
        return false;
    };
    // A pointy prism has corners on the z axis and a flat one on the x axis; checking the opposite
    // axis too catches swapped orientations.
    EXPECT_TRUE(hasCorner(pointy, {0, 0, r}));
    EXPECT_FALSE(hasCorner(pointy, {r, 0, 0}));
    EXPECT_TRUE(hasCorner(flat, {r, 0, 0}));
    EXPECT_FALSE(hasCorner(flat, {0, 0, r}));
    // Starts at 0 to include the centre, so the whole top face is known to be level.
    for (int i = 0; i <= 6; ++i) {
        EXPECT_EQ(pointy.vertices()[static_cast<std::size_t>(i)].y, 0.0f);
        EXPECT_EQ(pointy.normals()[static_cast<std::size_t>(i)], Vector3::up());
    }
    EXPECT_NEAR(pointy.bounds().max().y, 0.0f, 1e-6f);
    EXPECT_NEAR(pointy.bounds().min().y, -0.5f, 1e-6f);
    EXPECT_NEAR(pointy.bounds().max().z, r, 1e-5f);
    // Across its flat sides a hexagon reaches r * sqrt(3) / 2 from the centre, about 1.732 for r =
    // 2.
    EXPECT_NEAR(pointy.bounds().max().x, r * std::sqrt(3.0f) / 2.0f, 1e-5f);
    // Top (6) and sides (12) triangles, plus the bottom (6) when asked for.
    EXPECT_EQ(pointy.indices().size(), 18u * 3u);
    EXPECT_EQ(flat.indices().size(), 24u * 3u);
}

TEST_F(ProceduralMeshTest, CylinderRunsAlongItsAxis) {
    // Extents are half sizes: 0.3 / 2 = 0.15 along the axis and the radius 0.5 across it.
    const Vector3 expected[] = {{0.15f, 0.5f, 0.5f}, {0.5f, 0.15f, 0.5f}, {0.5f, 0.5f, 0.15f}};
    const Axis axes[] = {Axis::X, Axis::Y, Axis::Z};
    for (int i = 0; i < 3; ++i) {
        // Sixteen is a multiple of four, so the rim can touch both cross axes and reach the full
        // radius on each.
        const Mesh& m = Meshes::Cylinder(world, 0.5f, 0.3f, 16, axes[i]);
        const Vector3 e = m.bounds().extents;
        EXPECT_NEAR(e.x, expected[i].x, 1e-4f) << i;
        EXPECT_NEAR(e.y, expected[i].y, 1e-4f) << i;
        EXPECT_NEAR(e.z, expected[i].z, 1e-4f) << i;
    }
}

TEST_F(ProceduralMeshTest, BadSizesGiveAnEmptyMeshAndAnError) {
    EXPECT_EQ(Meshes::HexPrism(world, 0.0f, 1.0f, true).vertexCount(), 0);
    EXPECT_EQ(Meshes::Box(world, {1, -1, 1}).vertexCount(), 0);
    EXPECT_EQ(Meshes::Sphere(world, NAN, 8).vertexCount(), 0);
    EXPECT_EQ(Meshes::Cylinder(world, 1.0f, 0.0f, 8, Axis::Y).vertexCount(), 0);
    // One error for each of the four refused calls above.
    EXPECT_EQ(log().Lines(LogType::Error).size(), 4u);
    // Too few segments are raised to the minimum rather than refused.
    EXPECT_GT(Meshes::Sphere(world, 1.0f, 1).vertexCount(), 0);
}

}  // namespace
