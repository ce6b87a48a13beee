/*
 * Checks how a frame turns renderers, static batches, cameras and lights into draw lists. A test
 * places objects, Frame() renders once and hands back the first camera's list, and the test counts
 * or inspects its items. RecordingBackend notes what a device would be given and in which order.
 * The later tests destroy meshes, materials and renderers between frames, because lists and
 * batches point at these objects and have to let go of them in time.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "RenderFixture.h"
#include "engine/StaticBatching.h"
#include "render/Light.h"
#include "render/RenderBackend.h"
#include "render/Texture2D.h"

using namespace Engine;

namespace {

// Records what a device would be asked to do.
class RecordingBackend : public IRenderBackend {
public:
    void BeginFrame(int width, int height) override {
        journal.push_back("begin " + std::to_string(width) + "x" + std::to_string(height));
    }
    void Draw(const DrawList& list) override {
        // Noted as text at once, so the journal doesn't depend on the list or its camera staying
        // alive.
        journal.push_back("draw " + list.camera->sceneObject().name() + " " +
                          std::to_string(list.drawCalls()));
    }
    void EndFrame() override { journal.push_back("end"); }
    // Declines, which leaves captures to the render system.
    bool Capture(Texture2D&) override { return false; }
    // Keeps the id rather than a pointer, since the object is on its way out.
    void Released(const Object& object) override { released.push_back(object.GetInstanceId()); }

    std::vector<std::string> journal;
    std::vector<InstanceId> released;
};

class RenderSystemTest : public RenderTesting::RenderTest {
protected:
    RenderSystemTest() {
        // The camera looks along positive z, so objects near the origin are about ten units in
        // front of it.
        camera.transform().SetPosition({0, 0, -10});
        mesh = &Meshes::Box(world, Vector3::one());
    }

    // The reference points into the render system's lists, so take a new one after another frame
    // or after destroying something a list names. With several cameras it is the list of the one
    // that draws first.
    const DrawList& Frame() {
        Frames(1);
        return render.drawLists().at(0);
    }

    Camera& camera = MakeCamera();
    Mesh* mesh = nullptr;
};

TEST_F(RenderSystemTest, EachUnbatchedRendererIsADrawAndABatchIsOnePerMaterial) {
    Material& a = NewMaterial("A");
    Material& b = NewMaterial("B");
    auto& grid = world.CreateObject("Grid");
    for (int i = 0; i < 4; ++i) {
        Drawn("TileA", *mesh, a, {float(i), 0, 0}, &grid.transform());
        Drawn("TileB", *mesh, b, {float(i), 1, 0}, &grid.transform());
    }
    // Shares a material with the A tiles but isn't under the grid, so batching leaves it as a draw
    // of its own.
    Drawn("Loose", *mesh, a, {0, -1, 0});
    // Four A tiles, four B tiles and the loose one make nine. Batched, it is one draw per material
    // plus the loose one: three.
    EXPECT_EQ(Frame().drawCalls(), 9);
    EXPECT_EQ(render.drawCalls(), 9);

    StaticBatch(grid);
    EXPECT_EQ(Frame().drawCalls(), 3);
}

TEST_F(RenderSystemTest, TheCullingMaskSelectsLayersOfRenderersAndBatchEntries) {
    Material& m = NewMaterial();
    auto& far = Drawn("OnLayer8", *mesh, m);
    far.sceneObject().SetLayer(8);
    Drawn("OnDefault", *mesh, m);
    auto& grid = world.CreateObject("Grid");
    auto& batched = Drawn("Batched", *mesh, m, {}, &grid.transform());
    batched.sceneObject().SetLayer(8);
    StaticBatch(grid);

    EXPECT_EQ(Frame().drawCalls(), 3);
    // Everything but layer 8: just the object on the default layer is left.
    camera.SetCullingMask(~(1u << 8));
    EXPECT_EQ(Frame().drawCalls(), 1);
    camera.SetCullingMask(1u << 8);
    // The loose object and the batched one, both on layer 8. Batch entries are thus still chosen
    // by their own object's layer.
    EXPECT_EQ(Frame().drawCalls(), 2);
    camera.SetCullingMask(0);
    EXPECT_EQ(Frame().drawCalls(), 0);
}

TEST_F(RenderSystemTest, DisabledOrInactiveRenderersAreNotDrawnUntilBack) {
    Material& m = NewMaterial();
    auto& r = Drawn("R", *mesh, m);
    r.SetEnabled(false);
    EXPECT_EQ(Frame().drawCalls(), 0);
    r.SetEnabled(true);
    r.sceneObject().SetActive(false);
    EXPECT_EQ(Frame().drawCalls(), 0);
    // An inactive object's renderer is taken off the system's list altogether, not just skipped
    // while drawing.
    EXPECT_EQ(render.rendererCount(), 0u);
    r.sceneObject().SetActive(true);
    EXPECT_EQ(Frame().drawCalls(), 1);
}

TEST_F(RenderSystemTest, WhatLiesOutsideTheViewIsLeftOut) {
    Material& m = NewMaterial();
    // The camera is at z = -10 facing forward, so z = -20 is behind it. The next two are too far
    // to the side and too far ahead.
    Drawn("Behind", *mesh, m, {0, 0, -20});
    Drawn("FarSide", *mesh, m, {500, 0, 0});
    Drawn("BeyondFar", *mesh, m, {0, 0, 2000});
    auto& seen = Drawn("Seen", *mesh, m, {0, 0, 5});
    const DrawList& list = Frame();
    ASSERT_EQ(list.drawCalls(), 1);
    EXPECT_EQ(list.items[0].renderer, &seen);

    // Without culling all four are drawn, which shows that position alone kept the other three
    // out.
    render.SetFrustumCulling(false);
    EXPECT_EQ(Frame().drawCalls(), 4);
}

TEST_F(RenderSystemTest, SubMeshesDrawWithTheirOwnMaterials) {
    Mesh& twoParts = world.CreateAsset<Mesh>();
    twoParts.SetVertices({{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {1, 1, 0}});
    twoParts.SetTriangles({0, 1, 2}, 0);
    twoParts.SetTriangles({1, 3, 2}, 1);
    Material& a = NewMaterial("A");
    Material& b = NewMaterial("B");
    auto& r = Drawn("R", twoParts, a);
    EXPECT_EQ(Frame().drawCalls(), 1);  // the second part has no material

    r.SetSharedMaterials({&a, &b});
    const DrawList& list = Frame();
    ASSERT_EQ(list.drawCalls(), 2);
    // An item refers to its ranges by index, and a range gives its start in the mesh's index
    // buffer: 0 for the first triangle, 3 for the second.
    EXPECT_EQ(list.ranges[list.items[0].firstRange].first, 0u);
    EXPECT_EQ(list.ranges[list.items[1].firstRange].first, 3u);
}

TEST_F(RenderSystemTest, InstancedMaterialDrawsSharedMeshesInOneCall) {
    Material& shared = NewMaterial();
    shared.SetEnableInstancing(true);
    std::vector<MeshRenderer*> wheels;
    for (int i = 0; i < 4; ++i) {
        wheels.push_back(&Drawn("Wheel", *mesh, shared, {float(i), 0, 0}));
    }
    const DrawList& list = Frame();
    ASSERT_EQ(list.drawCalls(), 1);
    EXPECT_EQ(list.items[0].instanceCount, 4u);
    // The single draw carries one matrix per wheel.
    ASSERT_EQ(list.matrices.size(), 4u);

    MaterialPropertyBlock block;
    block.SetColor("_Color", Color::red());
    wheels[2]->SetPropertyBlock(block);  // own values: drawn apart
    // Three wheels still share one instanced draw and the one with the block gets its own.
    EXPECT_EQ(Frame().drawCalls(), 2);

    shared.SetEnableInstancing(false);
    EXPECT_EQ(Frame().drawCalls(), 4);
}

TEST_F(RenderSystemTest, TransparentDrawsComeLastFromBackToFront) {
    Material& glass = NewMaterial("Glass");
    glass.SetRenderQueue(RenderQueue::kTransparent);
    Material& solid = NewMaterial("Solid");
    // Created in an order that differs from the expected one. Seen from z = -10 the distances are
    // 10, 40 and 20, so the solid wall must win by its queue and the far glass by its depth.
    auto& nearGlass = Drawn("NearGlass", *mesh, glass, {0, 0, 0});
    auto& farGlass = Drawn("FarGlass", *mesh, glass, {0, 0, 30});
    auto& wall = Drawn("Wall", *mesh, solid, {0, 0, 10});
    const DrawList& list = Frame();
    ASSERT_EQ(list.drawCalls(), 3);
    EXPECT_EQ(list.items[0].renderer, &wall);
    EXPECT_EQ(list.items[1].renderer, &farGlass);
    EXPECT_EQ(list.items[2].renderer, &nearGlass);
}

TEST_F(RenderSystemTest, CamerasDrawInDepthOrderAndTheBackendSeesEachList) {
    auto backend = std::make_shared<RecordingBackend>();
    render.SetBackend(backend);
    Material& m = NewMaterial();
    Drawn("R", *mesh, m);
    Camera& overlay = MakeCamera("Overlay", false);
    overlay.transform().SetPosition({0, 0, -10});
    // A lower depth draws earlier, so this camera comes before the main one although it was made
    // later.
    overlay.SetDepth(-1.0f);
    // Sees no layer, yet its empty list still reaches the backend; the disabled camera below gets
    // no list at all.
    overlay.SetCullingMask(0);
    Camera& off = MakeCamera("Off", false);
    off.SetEnabled(false);

    Frames(1);
    EXPECT_EQ(backend->journal, (std::vector<std::string>{"begin 1280x720", "draw Overlay 0",
                                                          "draw Camera 1", "end"}));
    ASSERT_EQ(render.drawLists().size(), 2u);
    EXPECT_EQ(render.drawLists()[1].camera, &camera);
    EXPECT_EQ(render.drawLists()[1].globals, &render.globals());

    // Read before the mesh is destroyed, since it can't be asked afterwards.
    const InstanceId meshId = mesh->GetInstanceId();
    world.DestroyImmediate(*mesh);
    EXPECT_EQ(backend->released, std::vector<InstanceId>{meshId});
}

TEST_F(RenderSystemTest, LightsReachTheDrawList) {
    auto& sun = world.CreateObject("Sun");
    // A turn of 90 degrees about x points the light's forward axis straight down.
    sun.transform().SetRotation(Quaternion::Euler(90, 0, 0));
    auto& light = sun.AddComponent<Light>();
    light.SetColor(Color::yellow());
    light.SetIntensity(1.5f);
    // Read this list in full before the Frame() call at the end replaces it.
    const DrawList& list = Frame();
    ASSERT_EQ(list.lights.size(), 1u);
    EXPECT_TRUE(Vector3::Approximately(list.lights[0].direction, Vector3::down()));
    EXPECT_EQ(list.lights[0].intensity, 1.5f);
    light.SetEnabled(false);
    EXPECT_TRUE(Frame().lights.empty());
}

// ---- lifetimes: run under the sanitizers ----

TEST_F(RenderSystemTest, DestroyedMeshesMaterialsAndRenderersNeverDangle) {
    Material& m = NewMaterial();
    Material& other = NewMaterial();
    // A and C share a material, A and B don't share a mesh, so each destruction below takes out
    // exactly one renderer's draw.
    auto& a = Drawn("A", *mesh, m);
    auto& b = Drawn("B", Meshes::Box(world, Vector3::one()), other);
    auto& c = Drawn("C", Meshes::Box(world, Vector3::one()), m);
    EXPECT_EQ(Frame().drawCalls(), 3);

    world.DestroyImmediate(*mesh);            // A keeps its filter, with no mesh
    EXPECT_TRUE(render.drawLists().empty());  // they named the mesh
    EXPECT_EQ(render.drawCalls(), 3);         // the count of that frame stays
    world.DestroyImmediate(other);            // B has no live material left
    EXPECT_EQ(Frame().drawCalls(), 1);
    EXPECT_EQ(render.drawLists()[0].items[0].renderer, &c);

    world.DestroyImmediate(c);
    EXPECT_EQ(Frame().drawCalls(), 0);
    // A and B can't draw any more but are still registered; they leave only when their objects are
    // destroyed.
    EXPECT_EQ(render.rendererCount(), 2u);
    world.Destroy(a.sceneObject());
    world.Destroy(b.sceneObject());
    Frames(2);
    EXPECT_EQ(render.rendererCount(), 0u);
}

TEST_F(RenderSystemTest, DestroyingEverythingMidwayThroughBatchesIsSafe) {
    Material& m = NewMaterial();
    auto& grid = world.CreateObject("Grid");
    for (int i = 0; i < 10; ++i) {
        // Each tile has a mesh of its own, as a generated grid would, so batching can't rely on a
        // shared one.
        Drawn("Tile", Meshes::HexPrism(world, 1, 1, true), m, {float(i), 0, 0}, &grid.transform());
    }
    StaticBatch(grid);
    Frames(1);
    // The grid regenerates: old tiles go at the end of the frame, new ones are batched at once.
    for (Transform* child : grid.transform().children()) {
        // Destroy is deferred, so the list of children isn't changed while the loop walks over it.
        world.Destroy(child->sceneObject());
    }
    for (int i = 0; i < 10; ++i) {
        Drawn("Tile", Meshes::HexPrism(world, 1, 1, true), m, {float(i), 0, 0}, &grid.transform());
    }
    StaticBatch(grid);
    // The old batch is still there beside the new one, because its tiles haven't gone yet.
    ASSERT_EQ(render.staticBatches().size(), 2u);
    EXPECT_EQ(Frame().drawCalls(), 1);
    EXPECT_EQ(render.staticBatches().size(), 1u);
    // Both the batch and the tiles need this material, so the batch goes at once and the next
    // frame draws nothing.
    world.DestroyImmediate(m);
    EXPECT_TRUE(render.staticBatches().empty());
    EXPECT_EQ(Frame().drawCalls(), 0);
}

TEST_F(RenderSystemTest, ABatcherOutlivesItsWorld) {
    {
        World other;
        // Called for its effect alone; the world and its render system end with this scope.
        RenderSystem::Of(other);
    }
    // The batcher the dead world's system installed still serves this one.
    Material& m = NewMaterial();
    auto& grid = world.CreateObject("Grid");
    Drawn("Tile", *mesh, m, {}, &grid.transform());
    StaticBatch(grid);
    EXPECT_EQ(render.staticBatches().size(), 1u);
}

}  // namespace
