/*
 * Checks the tile shader against the same arithmetic done on the CPU. The first test pins down how
 * the reference reads a texel; the field tests then build hexagonal tiles, give them one texel
 * each in a shared data texture, draw a frame and compare the pixels with the colour and position
 * the reference predicts. Build must run before Expected, which needs its camera and tile centres.
 * The last test lays out a full-size arena of its own to bound the draw calls.
 */
#include <gtest/gtest.h>

#include <vector>

#include "GlFixture.h"
#include "engine/StaticBatching.h"
#include "gl/TileShading.h"
#include "render/Meshes.h"
#include "render/Shader.h"
#include "render/Texture2D.h"

using namespace Engine;
using GlTesting::Near;
namespace Tile = Gl::TileShading;

namespace {

TEST(TileShadingReference, DecodesTheArenaTexelValues) {
    // The arena stores floor(v * 256) of its values, capped at 0.99.
    EXPECT_EQ(Tile::PhaseOf(0), Tile::Phase::Rest);
    // By that rule 0.1, 0.2 and 0.3 are stored as 25, 51 and 76, and the cap 0.99 as floor(253.44)
    // = 253, which therefore has to count as full progress.
    EXPECT_EQ(Tile::PhaseOf(25), Tile::Phase::Dropping);
    EXPECT_EQ(Tile::PhaseOf(51), Tile::Phase::Waiting);
    EXPECT_EQ(Tile::PhaseOf(76), Tile::Phase::Rising);
    EXPECT_EQ(Tile::PhaseOf(255), Tile::Phase::Rest);
    EXPECT_FLOAT_EQ(Tile::ColourProgress(253), 1.f);
    EXPECT_FLOAT_EQ(Tile::ColourProgress(0), 0.f);
    EXPECT_FLOAT_EQ(Tile::Lowered(Tile::Phase::Dropping, 0.f), 0.f);
    EXPECT_FLOAT_EQ(Tile::Lowered(Tile::Phase::Dropping, 1.f), 1.f);
    EXPECT_FLOAT_EQ(Tile::Lowered(Tile::Phase::Waiting, 0.3f), 1.f);
    EXPECT_FLOAT_EQ(Tile::Lowered(Tile::Phase::Rising, 0.f), 1.f);
    EXPECT_FLOAT_EQ(Tile::Lowered(Tile::Phase::Rising, 1.f), 0.f);
    // Falling speeds up, rising slows down.
    EXPECT_LT(Tile::Lowered(Tile::Phase::Dropping, 0.5f), 0.5f);
    EXPECT_LT(Tile::Lowered(Tile::Phase::Rising, 0.5f), 0.5f);
    // The white stand-in bound before any tile data exists shows tiles at rest, idle.
    const Tile::Look none = Tile::LookOf({255, 255, 255, 255});
    EXPECT_EQ(none.lowered, 0.f);
    EXPECT_EQ(none.colourMix, 0.f);
}

// A row of tiles, one per texel, each in the state its texel says, seen from above and in front.
class TileFieldTest : public GlTesting::GlTest {
public:
    struct Case {
        const char* name;
        Color32 texel;
    };

protected:
    // The same numbers go to the material and into Expected, so shader and reference work from
    // equal inputs.
    static constexpr float kDepth = 5.f;
    static constexpr float kFade = 0.5f;
    static constexpr Color kIdle{0.2f, 0.4f, 0.9f, 1.f};
    static constexpr Color kMarked{0.9f, 0.3f, 0.1f, 1.f};
    static constexpr Color kBackground{0.f, 0.f, 0.f, 1.f};

    void Build(const std::vector<Case>& cases, bool batch) {
        camera = &MakeCamera({0.f, 12.f, -11.f}, {0.f, 0.f, 0.f}, kBackground);
        MakeSun();
        data = &world.CreateAsset<Texture2D>(4, 4);
        data->SetFilterMode(FilterMode::Point);
        data->SetWrapMode(TextureWrapMode::Clamp);
        data->Fill({0, 0, 0, 0});
        Shader::SetGlobalTexture(Tile::kDataTexture, data);
        material = &world.CreateAsset<Material>("Volteka/HexTile");
        material->SetColor(Tile::kIdleColor, kIdle);
        material->SetColor(Tile::kMarkedColor, kMarked);
        material->SetFloat(Tile::kDropDepth, kDepth);
        material->SetFloat(Tile::kDropFade, kFade);
        Mesh& shape = Meshes::HexPrism(world, 1.f, 0.5f, true);
        root = &world.CreateObject("Arena");
        for (std::size_t i = 0; i < cases.size(); ++i) {
            const int tx = static_cast<int>(i % 4);
            const int ty = static_cast<int>(i / 4);
            Mesh& mesh = shape.Copy(world);
            // All vertices of a tile carry the centre of its texel, so the whole tile reads one
            // state. Tile 5 has tx = 1, ty = 1 and gets (0.375, 0.375). As the coordinates differ
            // from tile to tile, each needs its own mesh copy. The 4 x 4 texture has room for 16
            // tiles.
            mesh.SetUV2(std::vector<Vector2>(static_cast<std::size_t>(mesh.vertexCount()),
                                             {(tx + 0.5f) / 4.f, (ty + 0.5f) / 4.f}));
            // The row is centred on the origin with a spacing of 3: seven tiles run from x = -9 to
            // x = 9.
            const Vector3 centre{(static_cast<float>(i) - (cases.size() - 1) * 0.5f) * 3.f, 0.f,
                                 0.f};
            Drawn(mesh, *material, centre, &root->transform());
            centres.push_back(centre);
            data->SetPixel(tx, ty, cases[i].texel);
        }
        data->Apply();
        // Batching comes last because it works on the root, which must already hold the tiles.
        if (batch) {
            StaticBatch(*root);
        }
    }

    // Where a tile's top centre shows and in which colour, by the reference arithmetic.
    Vector3 Expected(std::size_t i, Color32 texel, Color& colour) const {
        // For the waiting texel {51, 253, 0, 0} the tile is fully lowered and fully marked: light
        // is 1 - 0.5 * 1 = 0.5, the colour is half of kMarked, (0.45, 0.15, 0.05), and the point
        // lies 5 units below the resting centre.
        const Tile::Look look = Tile::LookOf(texel);
        const Color base = Color::LerpUnclamped(kIdle, kMarked, look.colourMix);
        const float light = 1.f - kFade * look.lowered;
        colour = {base.r * light, base.g * light, base.b * light, 1.f};
        return camera->WorldToScreenPoint(centres[i] + Vector3{0.f, -kDepth * look.lowered, 0.f});
    }

    Camera* camera = nullptr;
    Texture2D* data = nullptr;
    Material* material = nullptr;
    SceneObject* root = nullptr;
    std::vector<Vector3> centres;
};

// Red holds the phase, green the colour progress and blue the progress within the phase. The order
// matters: the hole check below takes index 4 as the waiting tile.
const std::vector<TileFieldTest::Case> kPhases = {
    {"idle", {0, 0, 0, 0}},
    {"marked", {0, 253, 0, 0}},
    {"half marked", {0, 128, 0, 0}},
    {"dropping halfway", {25, 253, 128, 0}},
    {"waiting", {51, 253, 0, 0}},
    {"rising three quarters", {76, 253, 192, 0}},
    {"no tile data", {255, 255, 255, 255}},
};

TEST_F(TileFieldTest, EveryTileShowsItsStateWhereTheReferencePutsIt) {
    Build(kPhases, true);
    Frames(1);
    ASSERT_EQ(render.staticBatches().size(), 1u);
    EXPECT_EQ(backend->lastFrame().drawCalls, 1);
    for (std::size_t i = 0; i < kPhases.size(); ++i) {
        Color colour;
        const Vector3 at = Expected(i, kPhases[i].texel, colour);
        EXPECT_TRUE(Near(Pixel(at), colour)) << kPhases[i].name;
    }
    // The waiting tile left a hole where it rests.
    EXPECT_TRUE(Near(Pixel(camera->WorldToScreenPoint(centres[4])), kBackground)) << "hole";
    EXPECT_TRUE(NoErrors());
}

TEST_F(TileFieldTest, TilesFollowTheirTexelsFromFrameToFrame) {
    Build({{"a", {0, 0, 0, 0}}, {"b", {0, 0, 0, 0}}}, false);
    Frames(1);
    Color colour;
    EXPECT_TRUE(Near(Pixel(Expected(1, {0, 0, 0, 0}, colour)), kIdle));
    // The arena rewrites the texture's bytes and uploads them once per frame.
    data->SetPixel(1, 0, {51, 253, 0, 0});
    data->Apply();
    Frames(1);
    EXPECT_TRUE(Near(Pixel(Expected(1, {51, 253, 0, 0}, colour)), colour));
    EXPECT_TRUE(Near(Pixel(camera->WorldToScreenPoint(centres[1])), kBackground));
    EXPECT_TRUE(Near(Pixel(Expected(0, {0, 0, 0, 0}, colour)), kIdle));
    // Two tiles share the one data texture, so a changed texel costs a single upload.
    EXPECT_EQ(backend->lastFrame().textureUploads, 1);
}

TEST_F(TileFieldTest, TheRimOfEachTopFaceIsDarker) {
    Build({{"idle", {0, 0, 0, 0}}}, false);
    material->SetFloat(Tile::kEdgeDarken, 0.5f);
    material->SetFloat(Tile::kEdgeWidth, 0.2f);
    Frames(1);
    // Nearly at the corner pointing at the viewer (pointy tiles have a corner along -z).
    const Vector3 rim = camera->WorldToScreenPoint(centres[0] + Vector3{0.f, 0.f, -0.97f});
    const Color32 edge = Pixel(rim);
    const Color32 middle = Pixel(camera->WorldToScreenPoint(centres[0]));
    EXPECT_TRUE(Near(middle, kIdle));
    // Idle blue is 0.9, about 230 of 255, so the rim has to fall below about 190. The subtraction
    // is done in int and cannot wrap.
    EXPECT_LT(edge.b, middle.b - 40);
}

TEST_F(TileFieldTest, TheLargestArenaDrawsInAtMostFourCalls) {
    // 102 x 102 tiles, each with its own mesh copy and texel, as the arena builds them.
    camera = &MakeCamera({0.f, 120.f, -90.f}, {0.f, 0.f, 0.f});
    MakeSun();
    // Build's small texture cannot hold 102 * 102 = 10404 tiles; 128 * 128 gives 16384 texels. The
    // last tile, 10403, uses column 35 of row 81.
    data = &world.CreateAsset<Texture2D>(128, 128);
    data->SetFilterMode(FilterMode::Point);
    data->SetWrapMode(TextureWrapMode::Clamp);
    data->Fill({0, 0, 0, 0});
    data->Apply();
    Shader::SetGlobalTexture(Tile::kDataTexture, data);
    material = &world.CreateAsset<Material>("Volteka/HexTile");
    material->SetColor(Tile::kIdleColor, kIdle);
    Mesh& shape = Meshes::HexPrism(world, 1.f, 1.f, true);
    root = &world.CreateObject("Arena");
    constexpr int kSide = 102;
    for (int i = 0; i < kSide * kSide; ++i) {
        Mesh& mesh = shape.Copy(world);
        mesh.SetUV2(std::vector<Vector2>(static_cast<std::size_t>(mesh.vertexCount()),
                                         {((i % 128) + 0.5f) / 128.f, ((i / 128) + 0.5f) / 128.f}));
        const int column = i % kSide - kSide / 2;
        const int row = i / kSide - kSide / 2;
        // Pointy hexagons of radius 1 are about 1.732 wide and their rows lie 1.5 apart, with odd
        // rows shifted by half a tile. Testing for "not 0" also catches negative odd rows, where
        // the remainder is -1.
        const float x = (static_cast<float>(column) + (row % 2 != 0 ? 0.5f : 0.f)) * 1.732f;
        const float z = static_cast<float>(row) * 1.5f;
        Drawn(mesh, *material, {x, 0.f, z}, &root->transform());
    }
    StaticBatch(*root);
    Frames(1);
    EXPECT_LE(render.drawCalls(), 4);
    EXPECT_LE(backend->lastFrame().drawCalls, 4);
    // Without a lower bound, a frame that drew nothing would pass the two limits above.
    EXPECT_GE(backend->lastFrame().drawCalls, 1);
    // Tile 51 * 102 + 51 = 5253 has column 0 and row 0, so its top is centred on the origin.
    EXPECT_TRUE(Near(Pixel(camera->WorldToScreenPoint({0.f, 0.f, 0.f})), kIdle, 12));
}

}  // namespace
