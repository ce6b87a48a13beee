/*
 * Checks how a grid's tiles get one texel each in a shared data texture. When the grid generates,
 * instancing sizes the texture, gives each tile with a single mesh filter its own mesh copy whose
 * second coordinates point at its texel, and publishes the texture globally. Values written
 * through a tile land in a byte buffer and mark it dirty; the next frame uploads the buffer once.
 * When the grid destroys its tiles, the texture goes and a white one takes its place.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <set>
#include <vector>

#include "ArenaFixture.h"
#include "arena/HexGridInstancing.h"
#include "arena/HexTileInstance.h"
#include "render/MeshFilter.h"
#include "render/Shader.h"
#include "render/StaticMeshBatch.h"

namespace {

using GameKit::HexGrid;
using GameKit::HexGridInstancing;
using GameKit::HexTileInstance;

class InstancingTest : public ArenaTesting::ArenaTest {
protected:
    InstancingTest() { RegisterPlainTile("Tile"); }

    // Gives null for a tile that was not given an instance component, which the tests use to
    // detect skipped tiles.
    static HexTileInstance* InstanceOf(const HexGrid& grid, std::size_t i) {
        return grid.tiles()[i]->sceneObject().GetComponent<HexTileInstance>();
    }
    static Engine::Mesh* MeshOf(const HexGrid& grid, std::size_t i) {
        return grid.tiles()[i]
            ->sceneObject()
            .GetComponentInChildren<Engine::MeshFilter>()
            ->sharedMesh();
    }
    static Engine::Texture2D* GlobalTexture() {
        return Engine::Shader::GetGlobalTexture(HexGridInstancing::kGlobalTextureName);
    }
};

TEST_F(InstancingTest, TextureSideIsTheSmallestPowerOfTwoHoldingEveryTile) {
    struct Case {
        int width;
        int height;
        int side;
    };
    // Five tiles do not fit 2 x 2, so the side is 4; 17 just overflow 4 x 4 and need 8. The 144
    // tiles of 12 x 12 would fit a side of 12, but the next power of two is 16.
    const Case cases[] = {{1, 1, 1}, {2, 1, 2}, {5, 1, 4}, {4, 4, 4}, {17, 1, 8}, {12, 12, 16}};
    for (const Case& c : cases) {
        HexGrid& grid = MakeGrid("Tile");
        HexGridInstancing& instancing = AddInstancing(grid);
        grid.GenerateRectangle(c.width, c.height);
        ASSERT_NE(instancing.texture(), nullptr) << c.width << "x" << c.height;
        EXPECT_EQ(instancing.texture()->width(), c.side) << c.width << "x" << c.height;
        EXPECT_EQ(instancing.texture()->height(), c.side);
        // Four bytes per texel, for unused texels too: five tiles take 4 * 4 * 4 = 64 bytes.
        EXPECT_EQ(instancing.bytes().size(), static_cast<std::size_t>(c.side * c.side * 4));
        // The cases share one world and one global texture name, so this grid is switched off
        // before the next one is made.
        grid.SetEnabled(false);
    }
}

TEST_F(InstancingTest, TexelCoordinatesAndBytesForFiveTiles) {
    HexGrid& grid = MakeGrid("Tile");
    HexGridInstancing& instancing = AddInstancing(grid);
    grid.GenerateRectangle(5, 1);
    Engine::Texture2D* texture = instancing.texture();
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->format(), Engine::TextureFormat::RGBA8);
    // Point filtering keeps neighbouring tiles' values from blending into each other, since each
    // texel holds data and not a picture.
    EXPECT_EQ(texture->filterMode(), Engine::FilterMode::Point);
    EXPECT_EQ(texture->wrapMode(), Engine::TextureWrapMode::Clamp);
    EXPECT_EQ(GlobalTexture(), texture);
    for (std::uint8_t b : instancing.bytes()) {
        ASSERT_EQ(b, 0);
    }

    // Row by row from the bottom left of the 4 x 4 texture.
    const Engine::Vector2 expected[] = {
        {0.125f, 0.125f}, {0.375f, 0.125f}, {0.625f, 0.125f}, {0.875f, 0.125f}, {0.125f, 0.375f}};
    // Collects the addresses of the mesh copies; two tiles sharing a copy would leave fewer than
    // five.
    std::set<const Engine::Mesh*> meshes;
    for (std::size_t i = 0; i < 5; ++i) {
        HexTileInstance* instance = InstanceOf(grid, i);
        ASSERT_NE(instance, nullptr);
        EXPECT_EQ(instance->instancing(), &instancing);
        // Column i % 4 and row i / 4, moved half a texel to the middle. Tile 4 is column 0, row 1:
        // 0.5 / 4 = 0.125 and 1.5 / 4 = 0.375.
        EXPECT_EQ(instance->uv(), expected[i]) << i;
        const Engine::Mesh* mesh = MeshOf(grid, i);
        EXPECT_NE(mesh, &PlainMesh());
        EXPECT_EQ(mesh->vertexCount(), PlainMesh().vertexCount());
        meshes.insert(mesh);
        // Every vertex carries the same coordinate, so the whole tile reads one texel whichever
        // part is drawn.
        for (const Engine::Vector2& uv : mesh->uv2()) {
            ASSERT_EQ(uv, expected[i]) << i;
        }
    }
    EXPECT_EQ(meshes.size(), 5u);

    // Each value is multiplied by 256 and cut: 0.1 gives 25.6 and so 25, 0.99 gives 253.44 and so
    // 253.
    InstanceOf(grid, 4)->SetInstanceValues({0.1f, 0.2f, 0.3f, 0.99f});
    EXPECT_TRUE(instancing.dirty());
    // Texel (0, 1): byte (0 + 1 * 4) * 4.
    const std::vector<std::uint8_t>& bytes = instancing.bytes();
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + 16, bytes.begin() + 20),
              (std::vector<std::uint8_t>{25, 51, 76, 253}));
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i < 16 || i >= 20) {
            ASSERT_EQ(bytes[i], 0) << i;
        }
    }
}

TEST_F(InstancingTest, LargeMapsFitTheirSquares) {
    HexGrid& grid = MakeGrid("Tile");
    HexGridInstancing& instancing = AddInstancing(grid);
    grid.GenerateMap(10);
    EXPECT_EQ(instancing.texture()->width(), 16);
    grid.GenerateMap(100);
    // A map of 100 is 102 x 102 with its border. A side of 64 holds only 4096 texels, so it takes
    // 128.
    ASSERT_EQ(grid.tiles().size(), 10404u);
    EXPECT_EQ(instancing.texture()->width(), 128);
    // The last tile falls in column 35 of row 81, as 81 * 128 + 35 = 10403.
    EXPECT_EQ(InstanceOf(grid, 10403)->uv(),
              Engine::Vector2((10403 % 128 + 0.5f) / 128.f, (10403 / 128 + 0.5f) / 128.f));
}

TEST_F(InstancingTest, DeadTileLeavesItsTexelEmpty) {
    HexGrid& grid = MakeGrid("Tile");
    HexGridInstancing& instancing = AddInstancing(grid);
    grid.GenerateRectangle(3, 1);
    // The grid's list keeps an entry for the destroyed tile, so the texture is rebuilt here over a
    // list with a gap.
    world.DestroyImmediate(grid.tiles()[1]->sceneObject());
    instancing.GenerateTexture();
    // Still three entries: N = 2, and the third tile keeps texel index 2.
    EXPECT_EQ(instancing.texture()->width(), 2);
    EXPECT_EQ(InstanceOf(grid, 0)->uv(), Engine::Vector2(0.25f, 0.25f));
    // Index 2 in a 2 x 2 texture is column 0, row 1. Closing the gap would have moved this tile to
    // index 1, at 0.75, 0.25.
    EXPECT_EQ(InstanceOf(grid, 2)->uv(), Engine::Vector2(0.25f, 0.75f));
}

TEST_F(InstancingTest, TileWithoutExactlyOneMeshFilterKeepsItsMeshAndGetsNoTexel) {
    // With two filters or none there is no single mesh to copy, so both kinds of tile must be
    // passed over while the texture is still made.
    RegisterPlainTile("Twin", 1.f, GameKit::HexTop::Pointy, 2);
    RegisterPlainTile("Bare", 1.f, GameKit::HexTop::Pointy, 0);
    for (const char* name : {"Twin", "Bare"}) {
        HexGrid& grid = MakeGrid(name);
        HexGridInstancing& instancing = AddInstancing(grid);
        grid.GenerateHexagon(1);
        ASSERT_NE(instancing.texture(), nullptr);
        EXPECT_EQ(InstanceOf(grid, 0), nullptr) << name;
        for (auto* filter :
             grid.tiles()[0]->sceneObject().GetComponentsInChildren<Engine::MeshFilter>()) {
            EXPECT_EQ(filter->sharedMesh(), &PlainMesh());
        }
        grid.SetEnabled(false);
    }
}

TEST_F(InstancingTest, TemplateWithItsOwnInstanceComponentIsLinkedNotDoubled) {
    // Here the mesh filter sits on the root and not on a child, and the component is already
    // present before instancing looks at the tile.
    world.templates().Register("WithInstance", [this](Engine::SceneObject& root) {
        root.AddComponent<GameKit::HexTile>().SetTop(GameKit::HexTop::Pointy);
        root.AddComponent<HexTileInstance>();
        root.AddComponent<Engine::MeshFilter>().SetSharedMesh(&PlainMesh());
    });
    HexGrid& grid = MakeGrid("WithInstance");
    HexGridInstancing& instancing = AddInstancing(grid);
    grid.GenerateHexagon(1);
    EXPECT_EQ(grid.tiles()[0]->sceneObject().GetComponents<HexTileInstance>().size(), 1u);
    EXPECT_EQ(InstanceOf(grid, 0)->instancing(), &instancing);
}

TEST_F(InstancingTest, FloatToByteTruncatesTheFraction) {
    struct Case {
        float value;
        std::uint8_t byte;
    };
    // The scale is 256, so 1 would become 256, which does not fit a byte, and it ends as 0 and not
    // 255. Callers that want a nearly full value have to stay below 1, as with 0.99. Negative
    // values and NaN give 0 as well.
    const Case cases[] = {
        {0.f, 0},    {0.1f, 25},
        {0.2f, 51},  {0.3f, 76},
        {0.5f, 128}, {0.99f, 253},
        {1.f, 0},    {-0.5f, 0},
        {2.f, 0},    {std::numeric_limits<float>::quiet_NaN(), 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HexGridInstancing::FloatToByte(c.value), c.byte) << c.value;
    }
}

TEST_F(InstancingTest, UploadsOncePerFrameOnlyWhenDirty) {
    HexGrid& grid = MakeGrid("Tile");
    HexGridInstancing& instancing = AddInstancing(grid);
    grid.GenerateRectangle(3, 3);
    Engine::Texture2D& texture = *instancing.texture();
    // Generation may already have uploaded, so later counts are compared with this one.
    const std::uint32_t atStart = texture.uploadCount();
    Frames(2);
    EXPECT_EQ(texture.uploadCount(), atStart);

    // Nine writes in the same frame must lead to a single upload.
    for (std::size_t i = 0; i < 9; ++i) {
        InstanceOf(grid, i)->SetInstanceValues({0.5f, 0.f, 0.f, 0.f});
    }
    EXPECT_EQ(texture.GetPixel(0, 0).r, 0);  // not before the upload
    Frames(1);
    EXPECT_EQ(texture.uploadCount(), atStart + 1);
    EXPECT_FALSE(instancing.dirty());
    EXPECT_EQ(texture.GetPixel(0, 0).r, 128);
    // Tile 8 lies in column 0, row 2 of the 4 x 4 texture, so the last write is covered as well as
    // the first.
    EXPECT_EQ(texture.GetPixel(0, 2).r, 128);
    Frames(1);
    EXPECT_EQ(texture.uploadCount(), atStart + 1);
}

TEST_F(InstancingTest, WritesAreIgnoredForForeignTilesOrWithoutTexture) {
    HexGrid& grid = MakeGrid("Tile");
    HexGridInstancing& instancing = AddInstancing(grid);
    grid.GenerateRectangle(2, 1);
    HexGrid& other = MakeGrid("Tile");
    HexGridInstancing& otherInstancing = AddInstancing(other);
    other.GenerateRectangle(2, 1);

    // The tile is valid but linked to the other grid's instancing. Writing it here would overwrite
    // the texel of whichever tile has the same index in this grid.
    instancing.SetInstanceValues(InstanceOf(other, 0), {0.5f, 0.5f, 0.5f, 0.5f});
    instancing.SetInstanceValues(nullptr, {0.5f, 0.5f, 0.5f, 0.5f});
    EXPECT_FALSE(instancing.dirty());

    otherInstancing.DestroyTexture();
    // The tile still points at its instancing, so the write arrives there and has to be dropped
    // for want of a buffer.
    InstanceOf(other, 0)->SetInstanceValues({0.5f, 0.5f, 0.5f, 0.5f});
    EXPECT_FALSE(otherInstancing.dirty());
    EXPECT_TRUE(otherInstancing.bytes().empty());
}

TEST_F(InstancingTest, RegenerationPublishesWhiteBetweenOldAndNewTexture) {
    HexGrid& grid = MakeGrid("Tile");
    HexGridInstancing& instancing = AddInstancing(grid);
    grid.GenerateRectangle(2, 2);
    // These references can be asked whether their object still lives after it has been destroyed.
    const Engine::Ref<Engine::Texture2D> old = instancing.texture();
    const Engine::Ref<Engine::Mesh> oldMesh = MeshOf(grid, 0);
    bool oldGoneAtDestroy = false;
    Engine::Texture2D* globalAtDestroy = nullptr;
    // GenerateMap raises onDestroy twice, so the two locals keep what the last call saw. The
    // handler refers to them by reference and is removed before they go out of scope.
    const auto token = grid.onDestroy.Add([&] {
        oldGoneAtDestroy = !old.IsLive();
        globalAtDestroy = GlobalTexture();
    });
    grid.GenerateMap(2);
    grid.onDestroy.Remove(token);
    EXPECT_TRUE(oldGoneAtDestroy);
    EXPECT_EQ(globalAtDestroy, &render.whiteTexture());
    ASSERT_NE(instancing.texture(), nullptr);
    EXPECT_EQ(GlobalTexture(), instancing.texture());
    // A map of 2 is 4 x 4 with its border, which fills the texture exactly.
    EXPECT_EQ(instancing.texture()->width(), 4);
    // The old map's mesh copies go with it.
    Frames(1);
    // The copies are checked only after a frame, since the old tiles that use them are also
    // removed at the end of one.
    EXPECT_FALSE(oldMesh.IsLive());
    EXPECT_TRUE(MeshOf(grid, 0) != nullptr);
}

TEST_F(InstancingTest, DisablingReleasesTheTextureAndStopsFollowingTheGrid) {
    HexGrid& grid = MakeGrid("Tile");
    HexGridInstancing& instancing = AddInstancing(grid);
    grid.GenerateRectangle(2, 2);
    instancing.SetEnabled(false);
    EXPECT_EQ(instancing.texture(), nullptr);
    EXPECT_EQ(GlobalTexture(), &render.whiteTexture());
    // The grid still makes tiles and notifies, but disabled instancing must not react and create a
    // texture.
    grid.GenerateRectangle(3, 3);
    EXPECT_EQ(instancing.texture(), nullptr);
    instancing.SetEnabled(true);
    grid.GenerateRectangle(3, 3);
    EXPECT_NE(instancing.texture(), nullptr);
}

TEST_F(InstancingTest, StaticBatchKeepsEveryTilesOwnCoordinates) {
    HexGrid& grid = MakeGrid("Tile", true);
    AddInstancing(grid);
    grid.GenerateMap(3);
    ASSERT_FALSE(render.staticBatches().empty());
    std::size_t checked = 0;
    for (const auto& batch : render.staticBatches()) {
        // A batch joins many tiles into one mesh, and each entry names the range of vertices that
        // came from one renderer. Batching before the coordinates were written would lose them.
        const std::vector<Engine::Vector2>& uv2 = batch->mesh()->uv2();
        for (const auto& entry : batch->entries()) {
            // The renderer is on the mesh child while the instance component is on the tile's
            // root, one level up.
            const auto* tile = entry.renderer->sceneObject()
                                   .transform()
                                   .parent()
                                   ->sceneObject()
                                   .GetComponent<HexTileInstance>();
            ASSERT_NE(tile, nullptr);
            for (std::uint32_t v = 0; v < entry.vertexCount; ++v) {
                ASSERT_EQ(uv2[entry.firstVertex + v], tile->uv());
            }
            ++checked;
        }
    }
    // Guards against passing on a few batches while other tiles were left out.
    EXPECT_EQ(checked, grid.tiles().size());
}

}  // namespace
