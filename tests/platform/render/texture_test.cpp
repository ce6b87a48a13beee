#include <gtest/gtest.h>

#include <vector>

#include "RenderFixture.h"
#include "render/Shader.h"
#include "render/Texture2D.h"

using namespace Engine;

namespace {

class TextureTest : public RenderTesting::RenderTest {};

TEST_F(TextureTest, RawBytesAreRowsFromTheBottomAndWritable) {
    Texture2D& t = world.CreateAsset<Texture2D>(4, 2);
    auto bytes = t.GetRawTextureData();
    ASSERT_EQ(bytes.size(), 4u * 2u * 4u);
    for (auto b : bytes) {
        EXPECT_EQ(b, 0);
    }
    // Texel (3, 1): offset (3 + 1 * 4) * 4.
    bytes[28] = 10;
    bytes[29] = 20;
    bytes[30] = 30;
    bytes[31] = 40;
    EXPECT_EQ(t.GetPixel(3, 1), (Color32{10, 20, 30, 40}));

    t.SetPixel(1, 0, {1, 2, 3, 4});
    EXPECT_EQ(t.GetRawTextureData()[4], 1);
    EXPECT_EQ(t.GetRawTextureData()[7], 4);
}

TEST_F(TextureTest, ApplyCountsUploadsAndOnlyItAndSamplerChangesBumpTheVersion) {
    Texture2D& t = world.CreateAsset<Texture2D>(2, 2);
    const auto v0 = t.version();
    EXPECT_EQ(t.uploadCount(), 0u);
    t.SetPixel(0, 0, {255, 0, 0, 255});
    t.GetRawTextureData()[5] = 7;
    EXPECT_EQ(t.version(), v0);  // CPU writes wait for Apply

    t.Apply();
    EXPECT_EQ(t.uploadCount(), 1u);
    const auto v1 = t.version();
    EXPECT_GT(v1, v0);
    t.Apply();
    EXPECT_EQ(t.uploadCount(), 2u);
    EXPECT_GT(t.version(), v1);

    const auto v2 = t.version();
    t.SetFilterMode(FilterMode::Point);
    t.SetWrapMode(TextureWrapMode::Clamp);
    EXPECT_GT(t.version(), v2);
    EXPECT_EQ(t.uploadCount(), 2u);
}

TEST_F(TextureTest, ReadsOutsideFollowTheWrapModeAndWritesOutsideAreIgnored) {
    Texture2D& t = world.CreateAsset<Texture2D>(2, 2);
    t.SetPixel(0, 0, {1, 0, 0, 255});
    t.SetPixel(1, 1, {2, 0, 0, 255});
    t.SetPixel(2, 0, {99, 99, 99, 99});
    t.SetPixel(-1, 0, {99, 99, 99, 99});

    t.SetWrapMode(TextureWrapMode::Repeat);
    EXPECT_EQ(t.GetPixel(2, 2).r, 1);
    EXPECT_EQ(t.GetPixel(-1, -1).r, 2);
    t.SetWrapMode(TextureWrapMode::Clamp);
    EXPECT_EQ(t.GetPixel(5, 5).r, 2);
    EXPECT_EQ(t.GetPixel(-3, -3).r, 1);
    for (auto b : t.GetRawTextureData()) {
        EXPECT_NE(b, 99);
    }
}

TEST_F(TextureTest, OtherFormatsStoreTheirOwnTexelSize) {
    Texture2D& r8 = world.CreateAsset<Texture2D>(3, 3, TextureFormat::R8);
    EXPECT_EQ(r8.GetRawTextureData().size(), 9u);
    r8.SetPixel(2, 2, {200, 1, 2, 3});
    EXPECT_EQ(r8.GetRawTextureData()[8], 200);
    EXPECT_EQ(r8.GetPixel(2, 2), (Color32{200, 200, 200, 255}));

    Texture2D& f = world.CreateAsset<Texture2D>(2, 1, TextureFormat::RGBAFloat);
    EXPECT_EQ(f.GetRawTextureData().size(), 2u * 16u);
    f.SetPixel(1, 0, {51, 102, 153, 204});
    EXPECT_EQ(f.GetPixel(1, 0), (Color32{51, 102, 153, 204}));
}

TEST_F(TextureTest, LoadRawDataNeedsTheExactSizeAndInvalidSizesLeaveAnEmptyTexture) {
    Texture2D& t = world.CreateAsset<Texture2D>(1, 1);
    EXPECT_FALSE(t.LoadRawTextureData(std::vector<std::uint8_t>(3, 1)));
    EXPECT_TRUE(log().ContainsSubstring(LogType::Error, "3 bytes for a texture of 4"));
    EXPECT_TRUE(t.LoadRawTextureData(std::vector<std::uint8_t>{9, 8, 7, 6}));
    EXPECT_EQ(t.GetPixel(0, 0), (Color32{9, 8, 7, 6}));

    for (const auto& [w, h] : {std::pair{0, 4}, std::pair{4, -1}, std::pair{20000, 1}}) {
        Texture2D& bad = world.CreateAsset<Texture2D>(w, h);
        EXPECT_EQ(bad.width(), 0);
        EXPECT_TRUE(bad.GetRawTextureData().empty());
        bad.SetPixel(0, 0, {1, 1, 1, 1});
        bad.Fill({1, 1, 1, 1});
        EXPECT_EQ(bad.GetPixel(0, 0), (Color32{0, 0, 0, 0}));
    }
    EXPECT_EQ(log().Lines(LogType::Error).size(), 4u);
}

// ---- global shader values ----

class ShaderGlobalsTest : public RenderTesting::RenderTest {};

TEST_F(ShaderGlobalsTest, GlobalTextureReadsAsNoneOnceTheTextureIsDestroyed) {
    Texture2D& t = world.CreateAsset<Texture2D>(8, 8);
    const int id = Shader::PropertyToID("_HexGridInstancing");
    Shader::SetGlobalTexture(id, &t);
    EXPECT_EQ(Shader::GetGlobalTexture("_HexGridInstancing"), &t);
    world.DestroyImmediate(t);
    EXPECT_EQ(Shader::GetGlobalTexture(id), nullptr);

    // Replacing it with the built-in white texture, as a released data texture does.
    Shader::SetGlobalTexture(id, &render.whiteTexture());
    EXPECT_EQ(Shader::GetGlobalTexture(id)->GetPixel(1, 1), (Color32{255, 255, 255, 255}));
}

TEST_F(ShaderGlobalsTest, ValuesBelongToTheirWorld) {
    Shader::SetGlobalFloat("_Wobble", 2.5f);
    Shader::SetGlobalColor("_Tint", Color::red());
    EXPECT_EQ(Shader::GetGlobalFloat("_Wobble"), 2.5f);
    EXPECT_EQ(Shader::GetGlobalColor("_Tint"), Color::red());
    EXPECT_EQ(Shader::GetGlobalVector("_Tint"), (Vector4{1, 0, 0, 1}));
    {
        World other;  // current while it lives
        EXPECT_EQ(Shader::GetGlobalFloat("_Wobble"), 0.0f);
        EXPECT_EQ(RenderSystem::Find(other), nullptr);  // reading created nothing
        Shader::SetGlobalFloat("_Wobble", 7.0f);
    }
    EXPECT_EQ(Shader::GetGlobalFloat("_Wobble"), 2.5f);
}

TEST_F(ShaderGlobalsTest, PropertyIdsAreStableAndNamed) {
    const int a = Shader::PropertyToID("_Alpha");
    EXPECT_EQ(Shader::PropertyToID("_Alpha"), a);
    EXPECT_NE(Shader::PropertyToID("_Beta"), a);
    EXPECT_EQ(Shader::PropertyName(a), "_Alpha");
    EXPECT_EQ(Shader::PropertyName(-5), "");
}

}  // namespace
