/*
 * Checks the GL backend by drawing small scenes and looking at the composed pixels and at the
 * counters of the last frame. Most scenes are a thin box seen from straight above, so the world
 * origin lands on the middle pixel (160, 120) and positions elsewhere go through
 * WorldToScreenPoint. Colours are chosen so that the expected value follows from simple
 * arithmetic. Counters describe the latest frame, so a test reads them right after the Frames call
 * it is asking about.
 */
#include <gtest/gtest.h>

#include <vector>

#include "GlFixture.h"
#include "render/Meshes.h"
#include "render/ScreenCapture.h"
#include "render/Texture2D.h"

using namespace Engine;
using GlTesting::Near;

namespace {

class BackendTest : public GlTesting::GlTest {
protected:
    // Looking straight down at the origin from 10 units up.
    Camera& TopCamera(const Color& background = Color::black()) {
        auto& object = world.CreateObject("Camera");
        object.SetTag("MainCamera");
        object.transform().SetPosition({0.f, 10.f, 0.f});
        object.transform().SetRotation(Quaternion::Euler(90.f, 0.f, 0.f));
        auto& camera = object.AddComponent<Camera>();
        camera.SetClearFlags(CameraClearFlags::SolidColor);
        camera.SetBackgroundColor(background);
        return camera;
    }
    // Thin enough to act as a flat square: the camera above sees its top face, which reaches one
    // unit from the centre along x and z.
    Mesh& Quad() { return Meshes::Box(world, {2.f, 0.1f, 2.f}); }
};

// The two half-width rects meet at column 160, so columns 40 and 280 lie well inside the red and
// blue halves.
TEST_F(BackendTest, ClearFlagsAndViewportsShapeTheFrame) {
    Camera& left = TopCamera({1.f, 0.f, 0.f, 1.f});
    left.SetRect({0.f, 0.f, 0.5f, 1.f});
    auto& rightObject = world.CreateObject("Right");
    Camera& right = rightObject.AddComponent<Camera>();
    right.SetRect({0.5f, 0.f, 0.5f, 1.f});
    right.SetClearFlags(CameraClearFlags::SolidColor);
    right.SetBackgroundColor({0.f, 0.f, 1.f, 1.f});
    right.SetDepth(1.f);
    // Draws over the whole screen after both, clearing nothing.
    auto& overObject = world.CreateObject("Over");
    Camera& over = overObject.AddComponent<Camera>();
    over.SetClearFlags(CameraClearFlags::Nothing);
    // Depth sets the drawing order, so this camera comes last. If it cleared anything, both
    // colours checked below would be lost.
    over.SetDepth(2.f);
    Frames(1);
    EXPECT_TRUE(Near(Pixel(40, 120), Color::red()));
    EXPECT_TRUE(Near(Pixel(280, 120), Color::blue()));
    EXPECT_EQ(backend->lastFrame().cameras, 3);
    EXPECT_TRUE(NoErrors());
}

TEST_F(BackendTest, LitFacesFollowTheLightAndTheAmbient) {
    TopCamera();
    Light& sun = MakeSun();
    sun.SetIntensity(0.5f);
    render.SetAmbientLight({0.25f, 0.25f, 0.25f, 1.f});
    Drawn(Quad(), NewMaterial("Standard", {0.8f, 0.8f, 0.8f, 1.f}), {});
    // The expected value is 0.8 * (0.25 + 0.5) = 0.6.
    Frames(1);
    // Top face looks up at a light shining down: colour x (ambient + intensity).
    EXPECT_TRUE(Near(Pixel(160, 120), {0.6f, 0.6f, 0.6f, 1.f}));
    sun.transform().SetRotation(Quaternion::Euler(-90.f, 0.f, 0.f));  // now from below
    Frames(1);
    // The top face now points away from the light, whose share drops to zero instead of going
    // negative, leaving 0.8 * 0.25 = 0.2.
    EXPECT_TRUE(Near(Pixel(160, 120), {0.2f, 0.2f, 0.2f, 1.f}));
}

// Both the batching and the placement are checked: a low draw count alone would not show that each
// box landed where it belongs.
TEST_F(BackendTest, InstancedRenderersEachGetTheirOwnMatrix) {
    Camera& camera = TopCamera();
    MakeSun();
    Mesh& mesh = Quad();
    Material& red = NewMaterial("Unlit/Color", Color::red());
    red.SetEnableInstancing(true);
    Material& green = NewMaterial("Unlit/Color", Color::green());
    green.SetEnableInstancing(true);
    const std::vector<Vector3> reds = {{-4.f, 0.f, 2.f}, {0.f, 0.f, 2.f}, {4.f, 0.f, 2.f}};
    const std::vector<Vector3> greens = {{-4.f, 0.f, -2.f}, {4.f, 0.f, -2.f}};
    for (const Vector3& p : reds) {
        Drawn(mesh, red, p);
    }
    for (const Vector3& p : greens) {
        Drawn(mesh, green, p);
    }
    Frames(1);
    // Five renderers share one mesh and two materials, which makes one instanced call per
    // material.
    EXPECT_EQ(backend->lastFrame().drawCalls, 2);
    for (const Vector3& p : reds) {
        EXPECT_TRUE(Near(Pixel(camera.WorldToScreenPoint(p)), Color::red()));
    }
    for (const Vector3& p : greens) {
        EXPECT_TRUE(Near(Pixel(camera.WorldToScreenPoint(p)), Color::green()));
    }
    // The green boxes cover x from -5 to -3 and from 3 to 5, so this gap stays background unless
    // an instance gets a wrong matrix.
    EXPECT_TRUE(Near(Pixel(camera.WorldToScreenPoint({0.f, 0.f, -2.f})), Color::black()));
}

TEST_F(BackendTest, PropertyBlocksOverrideTheMaterialForOneRenderer) {
    Camera& camera = TopCamera();
    Material& shared = NewMaterial("Unlit/Color", Color::red());
    Mesh& mesh = Quad();
    Drawn(mesh, shared, {-3.f, 0.f, 0.f});
    auto& blue = Drawn(mesh, shared, {3.f, 0.f, 0.f});
    MaterialPropertyBlock block;
    // The block uses the same property id as the material's own colour, which is what lets it take
    // that colour's place.
    block.SetColor(Material::ColorId(), Color::blue());
    blue.SetPropertyBlock(block);
    Frames(1);
    // The neighbour with the same material stays red, so the override did not leak into the shared
    // material.
    EXPECT_TRUE(Near(Pixel(camera.WorldToScreenPoint({-3.f, 0.f, 0.f})), Color::red()));
    EXPECT_TRUE(Near(Pixel(camera.WorldToScreenPoint({3.f, 0.f, 0.f})), Color::blue()));
}

TEST_F(BackendTest, TransparentQueuesBlendOverWhatIsBehind) {
    TopCamera(Color::blue());
    Material& glass = NewMaterial("Unlit/Color", {1.f, 0.f, 0.f, 0.5f});
    glass.SetRenderQueue(RenderQueue::kTransparent);
    Drawn(Quad(), glass, {});
    Frames(1);
    // Half of red over half of blue gives (0.5, 0, 0.5). If a second face of the box were blended
    // too, red would rise to 0.75.
    EXPECT_TRUE(Near(Pixel(160, 120), {0.5f, 0.f, 0.5f, 1.f}));
}

TEST_F(BackendTest, ChangedMeshesAndTexturesAreUploadedAgain) {
    TopCamera();
    // All four texels get the same colour, so filtering and texture coordinates cannot affect the
    // result.
    Texture2D& texture = world.CreateAsset<Texture2D>(2, 2);
    texture.Fill({255, 0, 0, 255});
    texture.Apply();
    Material& material = NewMaterial("Unlit/Texture", Color::white());
    material.SetMainTexture(&texture);
    Mesh& mesh = Quad();
    Drawn(mesh, material, {});
    Frames(1);
    EXPECT_TRUE(Near(Pixel(160, 120), Color::red()));
    Frames(1);
    // Nothing changed since the first frame, so the copies already on the device must be reused.
    EXPECT_EQ(backend->lastFrame().meshUploads, 0);
    EXPECT_EQ(backend->lastFrame().textureUploads, 0);

    texture.Fill({0, 255, 0, 255});
    texture.Apply();
    // The vertices are edited in a copy and handed back through SetVertices. The object itself
    // stays at the origin, so only a fresh upload can move the picture.
    std::vector<Vector3> moved = mesh.vertices();
    for (Vector3& v : moved) {
        v.x += 3.f;
    }
    mesh.SetVertices(moved);
    Frames(1);
    EXPECT_EQ(backend->lastFrame().meshUploads, 1);
    EXPECT_EQ(backend->lastFrame().textureUploads, 1);
    // The box now covers x from 2 to 4, which leaves the origin showing background.
    EXPECT_TRUE(Near(Pixel(160, 120), Color::black()));
    // Found through the MainCamera tag that TopCamera sets.
    const Camera* camera = Camera::main();
    ASSERT_NE(camera, nullptr);
    EXPECT_TRUE(Near(Pixel(camera->WorldToScreenPoint({3.f, 0.f, 0.f})), Color::green()));
}

TEST_F(BackendTest, CullingMasksLeaveLayersOut) {
    Camera& camera = TopCamera(Color::blue());
    auto& renderer = Drawn(Quad(), NewMaterial("Unlit/Color", Color::red()), {});
    renderer.sceneObject().SetLayer(5);
    // Layer 5 is bit 5 of the mask, value 32: first every layer but that one is drawn, then that
    // one alone.
    camera.SetCullingMask(~(1u << 5));
    Frames(1);
    EXPECT_TRUE(Near(Pixel(160, 120), Color::blue()));
    camera.SetCullingMask(1u << 5);
    Frames(1);
    EXPECT_TRUE(Near(Pixel(160, 120), Color::red()));
}

TEST_F(BackendTest, ACameraCanDrawIntoATexture) {
    Texture2D& target = world.CreateAsset<Texture2D>(64, 64);
    Camera& offscreen = TopCamera({0.f, 1.f, 0.f, 1.f});
    offscreen.SetTargetTexture(&target);
    Drawn(Quad(), NewMaterial("Unlit/Color", Color::red()), {});
    // The screen camera looks at a quad showing that texture.
    auto& screenObject = world.CreateObject("Screen");
    // A hundred units to the side, so that neither camera has the other's box in view.
    screenObject.transform().SetPosition({100.f, 10.f, 0.f});
    screenObject.transform().SetRotation(Quaternion::Euler(90.f, 0.f, 0.f));
    Camera& screen = screenObject.AddComponent<Camera>();
    // The higher depth puts this camera after the offscreen one, so a single frame is enough for
    // the texture to be filled before it is shown.
    screen.SetDepth(1.f);
    screen.SetClearFlags(CameraClearFlags::SolidColor);
    screen.SetBackgroundColor(Color::black());
    Material& shown = NewMaterial("Unlit/Texture", Color::white());
    shown.SetMainTexture(&target);
    Drawn(Meshes::Box(world, {8.f, 0.1f, 8.f}), shown, {100.f, 0.f, 0.f});
    Frames(1);
    // The middle of the texture holds the red quad, its border the green background.
    EXPECT_TRUE(Near(Pixel(screen.WorldToScreenPoint({100.f, 0.f, 0.f})), Color::red()));
    // The showing box spans x from 96 to 104 and z from -4 to 4, so this point is half a unit
    // inside its corner.
    EXPECT_TRUE(Near(Pixel(screen.WorldToScreenPoint({103.5f, 0.f, 3.5f})), Color::green()));
    EXPECT_TRUE(NoErrors());
}

TEST_F(BackendTest, DestroyedMeshesAndTexturesLeaveTheDevice) {
    TopCamera();
    Texture2D& texture = world.CreateAsset<Texture2D>(2, 2);
    Material& material = NewMaterial("Unlit/Texture", Color::white());
    material.SetMainTexture(&texture);
    Mesh& mesh = Quad();
    auto& renderer = Drawn(mesh, material, {});
    Frames(1);
    // A copy, not a reference, because the next frame replaces these counts.
    const auto before = backend->lastFrame();
    EXPECT_GE(before.meshes, 1u);
    EXPECT_GE(before.textures, 1u);
    // The object goes before the mesh it draws, so no renderer is left pointing at a destroyed
    // mesh when the next frame runs.
    world.Destroy(renderer.sceneObject());
    world.Destroy(mesh);
    world.Destroy(texture);
    Frames(1);
    // Compared with the earlier count instead of zero, so anything else held on the device does
    // not matter.
    EXPECT_EQ(backend->lastFrame().meshes, before.meshes - 1);
    EXPECT_EQ(backend->lastFrame().textures, before.textures - 1);
    EXPECT_TRUE(NoErrors());
}

TEST_F(BackendTest, UnknownShadersDrawAsStandardWithOneWarning) {
    TopCamera();
    // Standard is lit and the ambient is black, so without a light the box would come out black
    // instead of green.
    MakeSun();
    Material& odd = NewMaterial("Nobody/Knows", Color::green());
    Drawn(Quad(), odd, {});
    // Two frames, because a warning given once per frame would then be counted twice.
    Frames(2);
    EXPECT_TRUE(Near(Pixel(160, 120), Color::green()));
    EXPECT_EQ(
        log().Count(LogType::Warning, "GL: unknown shader \"Nobody/Knows\", drawn as Standard"), 1);
}

TEST_F(BackendTest, ALowerRenderScaleStillFillsTheWindow) {
    Camera& camera = TopCamera(Color::blue());
    Drawn(Quad(), NewMaterial("Unlit/Color", Color::red()), {});
    render.display().SetRenderScale(0.5f);
    Frames(1);
    // The camera works in render pixels, 160 across, while Pixel still reads the 320 by 240
    // window.
    EXPECT_EQ(camera.pixelWidth(), kWidth / 2);
    EXPECT_TRUE(Near(Pixel(160, 120), Color::red()));
    EXPECT_TRUE(Near(Pixel(5, 5), Color::blue()));
    // A half-size frame left unstretched would end near the middle of the window and not reach
    // this corner.
    EXPECT_TRUE(Near(Pixel(kWidth - 5, kHeight - 5), Color::blue()));
    // Captures come at the render size.
    Texture2D& shot = ScreenCapture::CaptureScreenshotAsTexture();
    EXPECT_EQ(shot.width(), kWidth / 2);
    EXPECT_EQ(shot.height(), kHeight / 2);
    // The middle of a 160 by 120 capture.
    EXPECT_TRUE(Near(shot.GetPixel(80, 60), Color::red()));
}

TEST_F(BackendTest, AnExplicitResolutionSizesTheOffscreenFrameAndIsStretchedToTheWindow) {
    TopCamera(Color::blue());
    Drawn(Quad(), NewMaterial("Unlit/Color", Color::red()), {});
    // Neither side divides the window evenly: 320 / 213 is about 1.502 and 240 / 160 is 1.5, so
    // the stretch is not a whole factor.
    render.display().SetResolution(213, 160, false);
    Frames(1);
    // The extra parentheses keep the macro from splitting its argument at the comma inside the
    // braces.
    EXPECT_EQ(backend->renderSize(), (Vector2Int{213, 160}));
    std::vector<std::uint8_t> rgba;
    int width = 0;
    int height = 0;
    ASSERT_TRUE(backend->ReadScreen(rgba, width, height));
    EXPECT_EQ(width, kWidth);
    EXPECT_EQ(height, kHeight);
    EXPECT_TRUE(Near(Pixel(kWidth / 2, kHeight / 2), Color::red()));
    EXPECT_TRUE(Near(Pixel(kWidth - 3, kHeight - 3), Color::blue()));

    // Setting a scale also ends the explicit resolution, even though the scale was not changed
    // before in this test.
    render.display().SetRenderScale(1.f);  // back to the window's own size
    Frames(1);
    EXPECT_EQ(backend->renderSize(), (Vector2Int{kWidth, kHeight}));
    EXPECT_TRUE(NoErrors());
}

}  // namespace
