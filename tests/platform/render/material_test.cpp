/*
 * Checks how materials hold their settings and how renderers vary them without touching a shared
 * material. A renderer can differ in two ways: material() swaps in a private copy that the
 * renderer owns, while a property block lays values over the shared material. Named properties
 * work alike in both, with one value of one kind per name. Version counters rise on a change, so
 * whoever remembers an old number can tell that something is new.
 */
#include <gtest/gtest.h>

#include "RenderFixture.h"
#include "render/Material.h"
#include "render/MaterialPropertyBlock.h"
#include "render/Texture2D.h"

using namespace Engine;

namespace {

class MaterialTest : public RenderTesting::RenderTest {};

TEST_F(MaterialTest, MainColourAndTextureAreNamedProperties) {
    Material& m = NewMaterial();
    EXPECT_EQ(m.color(), Color::white());
    m.SetColor(Color::green());
    // The colour goes in by its setter and out by name; the texture below goes the other way, so
    // both paths must reach the same property.
    EXPECT_EQ(m.GetColor("_Color"), Color::green());
    Texture2D& t = world.CreateAsset<Texture2D>(1, 1);
    m.SetTexture("_MainTex", &t);
    EXPECT_EQ(m.mainTexture(), &t);
    EXPECT_FALSE(m.HasProperty("_Glossiness"));
    // A missing property reads as zero, so only HasProperty can tell it from one that was set to
    // 0.
    EXPECT_EQ(m.GetFloat("_Glossiness"), 0.0f);
}

TEST_F(MaterialTest, CopyTakesEverySettingAndStaysIndependent) {
    Material& source = NewMaterial("Tile");
    source.SetShaderName("Volteka/Tile");
    source.SetColor(Color::red());
    source.SetFloat("_Drop", 3.0f);
    source.SetVector("_Offset", {1, 2, 3, 4});
    source.SetEnableInstancing(true);
    source.SetRenderQueue(RenderQueue::kTransparent);

    Material& copy = source.Copy(world);
    EXPECT_NE(copy.GetInstanceId(), source.GetInstanceId());
    EXPECT_EQ(copy.Name(), "Tile");
    EXPECT_EQ(copy.shaderName(), "Volteka/Tile");
    EXPECT_EQ(copy.color(), Color::red());
    EXPECT_EQ(copy.GetFloat("_Drop"), 3.0f);
    EXPECT_EQ(copy.GetVector("_Offset"), (Vector4{1, 2, 3, 4}));
    EXPECT_TRUE(copy.enableInstancing());
    EXPECT_EQ(copy.renderQueue(), RenderQueue::kTransparent);

    // Changing the copy after the comparison shows that the two don't share their property
    // storage.
    copy.SetColor(Color::blue());
    copy.SetFloat("_Drop", 1.0f);
    EXPECT_EQ(source.color(), Color::red());
    EXPECT_EQ(source.GetFloat("_Drop"), 3.0f);
}

TEST_F(MaterialTest, VersionGrowsWithEveryChangeIncludingATakeover) {
    Material& m = NewMaterial();
    Material& other = NewMaterial();
    auto last = m.version();
    // Moves last forward on each call, so a check covers just the changes made since the one
    // before.
    const auto grew = [&] {
        const bool g = m.version() > last;
        last = m.version();
        return g;
    };
    m.SetFloat("_A", 1.0f);
    EXPECT_TRUE(grew());
    m.SetRenderQueue(3000);
    EXPECT_TRUE(grew());
    m.SetEnableInstancing(true);
    EXPECT_TRUE(grew());
    // Runs the counter well ahead of the other material's. If the takeover below copied the
    // version too, the number would fall and the change would go unnoticed.
    for (int i = 0; i < 20; ++i) {
        m.SetFloat("_A", static_cast<float>(i));
    }
    // Without this, the loop's own changes would make the next check pass.
    last = m.version();
    m.CopyPropertiesFrom(other);  // other's counter is far behind ours
    EXPECT_TRUE(grew());
}

TEST_F(MaterialTest, RendererMakesItsOwnCopyOnceAndLeavesTheSharedOneAlone) {
    Material& shared = NewMaterial("Paint");
    Mesh& mesh = Meshes::Box(world, Vector3::one());
    MeshRenderer& a = Drawn("A", mesh, shared);
    MeshRenderer& b = Drawn("B", mesh, shared);

    // The first call makes the copy and puts it in the renderer's slot, so sharedMaterial()
    // returns the copy from then on.
    Material* own = a.material();
    ASSERT_NE(own, nullptr);
    EXPECT_NE(own, &shared);
    EXPECT_EQ(a.sharedMaterial(), own);
    EXPECT_EQ(a.material(), own);  // no second copy
    own->SetColor(Color::yellow());
    EXPECT_EQ(shared.color(), Color::white());
    EXPECT_EQ(b.sharedMaterial(), &shared);

    // Back to the shared one; asking again makes a fresh copy.
    a.SetSharedMaterial(&shared);
    Material* again = a.material();
    EXPECT_NE(again, &shared);
    EXPECT_NE(again, own);
}

TEST_F(MaterialTest, CopiesARendererMadeAreDestroyedWithIt) {
    Material& shared = NewMaterial();
    MeshRenderer& r = Drawn("R", Meshes::Box(world, Vector3::one()), shared);
    // The same material in two slots still gives two separate copies, one for each slot.
    r.SetSharedMaterials({&shared, &shared});
    const auto copies = r.materials();
    ASSERT_EQ(copies.size(), 2u);
    // Refs can be asked after the objects are gone, which the raw pointers in copies can't.
    Ref<Material> first = copies[0];
    Ref<Material> second = copies[1];
    EXPECT_NE(first, second);
    world.Destroy(r.sceneObject());
    // Destroy takes effect with the frame, so the copies are checked only after it has run.
    Frames(1);
    EXPECT_FALSE(first.IsLive());
    EXPECT_FALSE(second.IsLive());
    // The renderer owns just the copies it made; the material it was given lives on.
    EXPECT_TRUE(Ref<Material>(shared).IsLive());
}

TEST_F(MaterialTest, PropertyBlockOverridesPerRendererAndAnEmptyOneRemovesIt) {
    Material& shared = NewMaterial();
    MeshRenderer& r = Drawn("R", Meshes::Box(world, Vector3::one()), shared);
    EXPECT_FALSE(r.HasPropertyBlock());
    EXPECT_EQ(r.propertyBlock(), nullptr);

    MaterialPropertyBlock block;
    block.SetColor("_Color", Color::red());
    block.SetFloat("_Phase", 0.25f);
    const auto before = r.version();
    r.SetPropertyBlock(block);
    EXPECT_GT(r.version(), before);
    ASSERT_TRUE(r.HasPropertyBlock());

    MaterialPropertyBlock out;
    r.GetPropertyBlock(out);
    EXPECT_EQ(out.GetColor("_Color"), Color::red());
    EXPECT_EQ(out.GetFloat("_Phase"), 0.25f);
    // The override stays with the renderer: the material still has its default white.
    EXPECT_EQ(shared.color(), Color::white());

    r.SetPropertyBlock(MaterialPropertyBlock{});
    EXPECT_FALSE(r.HasPropertyBlock());
}

TEST_F(MaterialTest, PropertyKindsDoNotLeakIntoEachOther) {
    MaterialPropertyBlock block;
    Texture2D& t = world.CreateAsset<Texture2D>(1, 1);
    block.SetTexture("_X", &t);
    // The name exists but holds a texture, so asking for a float finds nothing rather than a
    // converted value.
    EXPECT_FALSE(block.FindFloat(Shader::PropertyToID("_X")).has_value());
    block.SetFloat("_X", 2.0f);  // same name, new kind
    EXPECT_EQ(block.GetTexture("_X"), nullptr);
    EXPECT_EQ(block.GetFloat("_X"), 2.0f);
    // The float replaced the texture under the same name, so one entry is left instead of two.
    EXPECT_EQ(block.properties().size(), 1u);

    block.SetTexture("_Y", &t);
    world.DestroyImmediate(t);
    // A destroyed texture reads as null, yet its entry remains until Remove takes it out, which is
    // why Remove still reports true.
    EXPECT_EQ(block.GetTexture("_Y"), nullptr);
    EXPECT_TRUE(block.Remove(Shader::PropertyToID("_Y")));
    EXPECT_FALSE(block.Has("_Y"));
}

}  // namespace
