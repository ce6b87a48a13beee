/*
 * Checks that separate body pieces sharing a material are merged into one mesh without losing
 * vertex data. Piece builds small triangles with known colours, positions and optional second
 * coordinates; a frame then lets the parts component merge them, and the test reads the combined
 * mesh back vertex by vertex.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/SceneObject.h"
#include "engine/Transform.h"
#include "engine/World.h"
#include "players/VehicleModelParts.h"
#include "render/Material.h"
#include "render/Mesh.h"
#include "render/MeshFilter.h"
#include "render/Renderer.h"
#include "testing/WorldFixture.h"

namespace {

using Engine::Color32;
using Engine::SceneObject;
using Engine::Vector2;
using Engine::Vector3;

// Adds a builder for body pieces to the plain world fixture, so that a test can vary position,
// colour and second coordinates separately.
class VehicleModelPartsTest : public Testing::WorldTest {
protected:
    // A one-triangle piece under `body`, at `x`, painted `colour`; with second coordinates
    // (0, v) on request.
    Engine::MeshRenderer& Piece(SceneObject& body, Engine::Material& material, float x,
                                Color32 colour, bool withUv2, float v) {
        // A new mesh per call, so the pieces share the material but not their vertex data.
        auto& mesh = world.CreateAsset<Engine::Mesh>("Piece");
        mesh.SetVertices({{0.f, 0.f, 0.f}, {0.f, 1.f, 0.f}, {1.f, 0.f, 0.f}});
        mesh.SetNormals({{0.f, 0.f, -1.f}, {0.f, 0.f, -1.f}, {0.f, 0.f, -1.f}});
        mesh.SetColors({colour, colour, colour});
        // Without the request the second coordinates are left unset rather than filled with zeros,
        // which is the case the merge has to pad.
        if (withUv2) {
            mesh.SetUV2({{0.f, v}, {0.f, v}, {0.f, v}});
        }
        mesh.SetTriangles({0, 1, 2}, 0);
        SceneObject& piece = world.CreateObject("Piece", &body.transform());
        // The offset is in the transform and not in the vertices, so a merge that ignored the
        // piece's transform would put both triangles in the same place.
        piece.transform().SetLocalPosition({x, 0.f, 0.f});
        piece.AddComponent<Engine::MeshFilter>().SetSharedMesh(&mesh);
        auto& renderer = piece.AddComponent<Engine::MeshRenderer>();
        renderer.SetSharedMaterial(&material);
        return renderer;
    }
};

// Pieces sharing a material become one mesh: every vertex keeps its colour and its second
// coordinates, or the merged body would lose its trim colours.
TEST_F(VehicleModelPartsTest, MergedPiecesKeepTheirColoursAndSecondCoordinates) {
    SceneObject& model = world.CreateObject("Model");
    SceneObject& body = world.CreateObject("Body", &model.transform());
    auto& material = world.CreateAsset<Engine::Material>("Standard");
    const Color32 red{200, 10, 10, 255};
    const Color32 yellow{250, 240, 180, 255};
    // The two pieces differ in colour, offset and second coordinates, so mixed-up or dropped data
    // shows in the merged arrays.
    Engine::MeshRenderer& first = Piece(body, material, 0.f, red, true, 0.25f);
    Engine::MeshRenderer& second = Piece(body, material, 2.f, yellow, false, 0.f);
    // The pieces are already under the body when the component is added, and the frame below gives
    // it the chance to merge them.
    auto& parts = model.AddComponent<GameKit::VehicleModelParts>();
    parts.SetBody(&body.transform());
    parts.SetStaticBatchBody(false);
    Frames(1);

    const Engine::Transform* combined = body.transform().Find("Combined 0");
    ASSERT_NE(combined, nullptr);
    const Engine::Mesh* mesh =
        combined->sceneObject().GetComponent<Engine::MeshFilter>()->sharedMesh();
    ASSERT_NE(mesh, nullptr);
    // Two triangles of three vertices each. The size is asserted because the checks below index up
    // to 5.
    ASSERT_EQ(mesh->vertices().size(), 6u);
    EXPECT_EQ(mesh->colors(), (std::vector<Color32>{red, red, red, yellow, yellow, yellow}));
    // The piece without second coordinates gets zeros, the other keeps its own.
    ASSERT_EQ(mesh->uv2().size(), 6u);
    EXPECT_EQ(mesh->uv2()[0].y, 0.25f);
    EXPECT_EQ(mesh->uv2()[5].y, 0.f);
    // The last vertex of the second piece: local x of 1 plus the piece's offset of 2 gives 3, in
    // the body's space.
    EXPECT_EQ(mesh->vertices()[5], (Vector3{3.f, 0.f, 0.f}));
    // The source renderers have to be off, or each piece would be drawn a second time on top of
    // the merged mesh.
    EXPECT_FALSE(first.enabled());
    EXPECT_FALSE(second.enabled());
}

}  // namespace
