/*
 * Checks that a sprite renderer shows a texture as a quad of the right shape. The renderer
 * supplies the mesh and a block with texture and tint, while one material serves all sprites.
 * Shape follows from the texture's aspect and unitsHigh, and renderMesh() brings the quad up to
 * date when asked, so a frame or a direct call sees the latest values.
 */
#include <gtest/gtest.h>

#include "RenderFixture.h"
#include "render/MaterialPropertyBlock.h"
#include "render/SpriteRenderer.h"
#include "render/Texture2D.h"

using namespace Engine;

namespace {

class SpriteRendererTest : public RenderTesting::RenderTest {
protected:
    SpriteRendererTest() { camera.transform().SetPosition({0, 0, -10}); }

    SpriteRenderer& Sprite(const std::string& name) {
        return world.CreateObject(name).AddComponent<SpriteRenderer>();
    }
    Texture2D& NewTexture(int width, int height) {
        return world.CreateAsset<Texture2D>(width, height);
    }
    const DrawList& Frame() {
        Frames(1);
        return render.drawLists().at(0);
    }

    Camera& camera = MakeCamera();
};

TEST_F(SpriteRendererTest, ASpriteIsAQuadOfItsAspectTintedAndDrawnWithTheTransparentOnes) {
    SpriteRenderer& a = Sprite("A");
    SpriteRenderer& b = Sprite("B");
    EXPECT_EQ(Frame().drawCalls(), 0);  // nothing to show yet

    Texture2D& wide = NewTexture(64, 32);
    a.SetSprite(&wide);
    // The width follows from the aspect: 2 * 64 / 32 = 4 units. Sprite B keeps the default height,
    // and its square texture makes it 1 unit wide.
    a.unitsHigh = 2.0f;
    b.SetSprite(&NewTexture(16, 16));
    b.SetColor({1.f, 0.f, 0.f, 0.5f});
    const DrawList& list = Frame();
    ASSERT_EQ(list.drawCalls(), 2);
    // Both sprites are equally far away, so the loop finds them by renderer instead of assuming an
    // order.
    for (const DrawItem& item : list.items) {
        EXPECT_EQ(item.material, &render.spriteMaterial());  // one material for all
        EXPECT_EQ(item.renderQueue, RenderQueue::kTransparent);
        ASSERT_NE(item.properties, nullptr);
        if (item.renderer == &a) {
            EXPECT_EQ(item.properties->GetTexture("_MainTex"), &wide);
            EXPECT_EQ(item.properties->GetColor("_Color"), Color::white());
            EXPECT_FLOAT_EQ(item.mesh->bounds().size().x, 4.0f);
            EXPECT_FLOAT_EQ(item.mesh->bounds().size().y, 2.0f);
        } else {
            EXPECT_EQ(item.properties->GetColor("_Color"), (Color{1.f, 0.f, 0.f, 0.5f}));
            EXPECT_FLOAT_EQ(item.mesh->bounds().size().x, 1.0f);
        }
    }

    a.SetSprite(nullptr);
    EXPECT_EQ(Frame().drawCalls(), 1);
}

TEST_F(SpriteRendererTest, TheQuadIsRebuiltForANewShapeAndGoesWithTheRenderer) {
    SpriteRenderer& a = Sprite("A");
    a.SetSprite(&NewTexture(32, 32));
    // A Ref, so that the last check can tell whether the mesh is gone.
    Ref<Mesh> quad = a.renderMesh();
    ASSERT_TRUE(quad);
    a.SetSprite(&NewTexture(8, 8));
    EXPECT_EQ(a.renderMesh(), quad.get());  // same aspect: the same quad, unchanged
    EXPECT_FLOAT_EQ(quad->bounds().size().x, 1.0f);
    // Half as wide as high: 1 * 8 / 16 = 0.5.
    a.SetSprite(&NewTexture(8, 16));
    EXPECT_FLOAT_EQ(a.renderMesh()->bounds().size().x, 0.5f);
    // A plain field that runs no code when set, so renderMesh() has to notice the unusable height
    // itself and return no mesh.
    a.unitsHigh = -1.0f;
    EXPECT_EQ(a.renderMesh(), nullptr);
    world.DestroyImmediate(a.sceneObject());
    // The quad belongs to the renderer and must be gone by the end of this frame.
    Frames(1);
    EXPECT_FALSE(quad);
}

}  // namespace
