/*
 * Checks where a hex grid puts its tiles, which ones it marks as border and when it notifies. Each
 * generation first drops the old tiles and raises onDestroy, then derives a layout from the tile
 * template, places the tiles, raises onGenerate and last of all batches them if asked to. A bad
 * template or size stops after the first step and leaves the grid empty. Removed tiles leave the
 * list at once, but their objects live until the end of the frame.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ArenaFixture.h"
#include "arena/HexGrid.h"
#include "engine/Transform.h"
#include "render/Renderer.h"

namespace {

using GameKit::Hex;
using GameKit::HexGrid;
using GameKit::HexTile;
using GameKit::HexTop;

// The square root of 3: the distance between neighbours in a row of pointy hexes of radius 1.
constexpr float kS = 1.7320508f;

class HexGridTest : public ArenaTesting::ArenaTest {
protected:
    HexGridTest() { RegisterPlainTile("Tile"); }
    // The grids' handlers write into `events`: the world goes first.
    ~HexGridTest() override { worldPtr_.reset(); }

    // The grid's notifications as they arrive.
    void Record(HexGrid& grid) {
        // The tokens are not kept, so the handlers stay on the grid for the rest of the test.
        // Recording the same grid twice would enter each event twice.
        grid.onGenerate.Add([this] { events.emplace_back("generate"); });
        grid.onDestroy.Add([this] { events.emplace_back("destroy"); });
    }

    static int BorderCount(const HexGrid& grid) {
        int n = 0;
        // Dereferences each entry, so it must not be used on a grid with a tile destroyed behind
        // its back.
        for (const auto& tile : grid.tiles()) {
            n += tile->isBorder ? 1 : 0;
        }
        return n;
    }

    std::vector<std::string> events;
};

TEST_F(HexGridTest, RectangleFourByThreePlacesTwelveTilesRowByRow) {
    HexGrid& grid = MakeGrid("Tile");
    grid.GenerateRectangle(4, 3);
    struct Expected {
        float x;
        float z;
        bool border;
    };
    // Rows are 1.5 apart and every second row is moved right by half a tile, so the middle one
    // starts at -1.5 instead of -2 widths. Only its two inner tiles have neighbours on all sides.
    const Expected expected[] = {
        {-2 * kS, -1.5f, true}, {-kS, -1.5f, true},     {0, -1.5f, true},      {kS, -1.5f, true},
        {-1.5f * kS, 0, true},  {-0.5f * kS, 0, false}, {0.5f * kS, 0, false}, {1.5f * kS, 0, true},
        {-2 * kS, 1.5f, true},  {-kS, 1.5f, true},      {0, 1.5f, true},       {kS, 1.5f, true},
    };
    ASSERT_EQ(grid.tiles().size(), 12u);
    for (std::size_t i = 0; i < 12; ++i) {
        const HexTile* tile = grid.tiles()[i].get();
        ASSERT_NE(tile, nullptr);
        const Engine::Vector3 p = tile->transform().position();
        EXPECT_NEAR(p.x, expected[i].x, 1e-4f) << "tile " << i;
        EXPECT_NEAR(p.y, 0.f, 1e-6f) << "tile " << i;
        EXPECT_NEAR(p.z, expected[i].z, 1e-4f) << "tile " << i;
        EXPECT_EQ(tile->isBorder, expected[i].border) << "tile " << i;
        EXPECT_EQ(tile->transform().parent(), &grid.transform());
    }
    ASSERT_TRUE(grid.tilesHexLayout().has_value());
    EXPECT_EQ(grid.tilesHexLayout()->orientation, GameKit::HexOrientation::layout_pointy);
    EXPECT_EQ(grid.tilesHexLayout()->origin, Engine::Vector2(0.f, 0.f));
    // The map size belongs to GenerateMap alone; a plain rectangle leaves it unset.
    EXPECT_FALSE(grid.mapSize().has_value());
}

TEST_F(HexGridTest, TilesFollowTheGridPositionButNotItsHeightOffset) {
    HexGrid& grid = MakeGrid("Tile", false, {10.f, 2.f, -4.f});
    // Radius 1 is a single tile at the centre of the layout, so its position should equal the
    // grid's.
    grid.GenerateHexagon(1);
    ASSERT_EQ(grid.tiles().size(), 1u);
    const Engine::Vector3 p = grid.tiles()[0]->transform().position();
    EXPECT_NEAR(p.x, 10.f, 1e-5f);
    EXPECT_NEAR(p.y, 2.f, 1e-5f);
    EXPECT_NEAR(p.z, -4.f, 1e-5f);
    EXPECT_FALSE(grid.tiles()[0]->isBorder);
}

TEST_F(HexGridTest, MapOfZeroOrNegativeSizeIsThreeByThreeWithMapSizeOne) {
    // Sizes below 1 are raised to 1. One playable tile with a border around it makes 3 x 3, and
    // index 4 is the middle.
    for (int size : {0, -5, 1}) {
        HexGrid& grid = MakeGrid("Tile");
        grid.GenerateMap(size);
        ASSERT_EQ(grid.tiles().size(), 9u) << size;
        ASSERT_EQ(grid.mapSize(), std::optional<int>(1)) << size;
        for (std::size_t i = 0; i < 9; ++i) {
            EXPECT_EQ(grid.tiles()[i]->isBorder, i != 4) << size << " tile " << i;
        }
    }
}

TEST_F(HexGridTest, MapHasPlayableSquareInsideOneBorderRing) {
    HexGrid& grid = MakeGrid("Tile");
    // One border tile at each end makes 12 x 12 = 144 tiles, of which the inner 100 are playable.
    grid.GenerateMap(10);
    EXPECT_EQ(grid.tiles().size(), 144u);
    EXPECT_EQ(BorderCount(grid), 144 - 100);
    EXPECT_EQ(grid.mapSize(), std::optional<int>(10));
}

TEST_F(HexGridTest, HexagonCountsAndOrder) {
    struct Case {
        int radius;
        std::size_t tiles;
    };
    // A radius of R counts the centre as 1 and gives 3 * R * (R - 1) + 1 tiles: for 3 that is 19,
    // for 5 it is 61.
    for (const Case c : {Case{1, 1}, Case{2, 7}, Case{3, 19}, Case{5, 61}}) {
        HexGrid& grid = MakeGrid("Tile");
        grid.GenerateHexagon(c.radius);
        EXPECT_EQ(grid.tiles().size(), c.tiles) << c.radius;
        // Unlike rectangles, hexagons mark no outer tiles as border.
        EXPECT_EQ(BorderCount(grid), 0);
        EXPECT_FALSE(grid.mapSize().has_value());
    }
    // q-major: for R = 2 the first tiles are q = -1 with r = 0, 1.
    HexGrid& grid = MakeGrid("Tile");
    grid.GenerateHexagon(2);
    const auto x = [&](int i) {
        return grid.tiles()[static_cast<std::size_t>(i)]->transform().position();
    };
    EXPECT_NEAR(x(0).x, -kS, 1e-4f);
    EXPECT_NEAR(x(0).z, 0.f, 1e-4f);
    // This is q = -1, r = 1: each step in r moves half a width right and 1.5 up.
    EXPECT_NEAR(x(1).x, -kS + kS / 2, 1e-4f);
    EXPECT_NEAR(x(1).z, 1.5f, 1e-4f);
    EXPECT_NEAR(x(3).x, 0.f, 1e-4f);  // the centre, q = 0, r = 0
    EXPECT_NEAR(x(3).z, 0.f, 1e-4f);
}

TEST_F(HexGridTest, SingleRectangleTileIsABorderTile) {
    HexGrid& grid = MakeGrid("Tile");
    // The only tile is both first and last in its row and column, whereas the single tile of a
    // hexagon is no border.
    grid.GenerateRectangle(1, 1);
    ASSERT_EQ(grid.tiles().size(), 1u);
    EXPECT_TRUE(grid.tiles()[0]->isBorder);
}

TEST_F(HexGridTest, LayoutUsesOnlyTheZScalesOfGridAndTile) {
    RegisterPlainTile("Half", 0.5f);
    HexGrid& grid = MakeGrid("Half");
    // The three scales differ so that using the wrong one shows. Size is radius times Z scale, 0.5
    // * 2 = 1; X would give 2.5 and Y 3.5.
    grid.transform().SetLocalScale({5.f, 7.f, 2.f});
    const auto layout = grid.LayoutFromTile(grid.tileTemplate());
    ASSERT_TRUE(layout.has_value());
    EXPECT_FLOAT_EQ(layout->size.x, 1.f);
    EXPECT_FLOAT_EQ(layout->size.y, 1.f);

    // The tile's own Z scale counts too.
    world.templates().Register("Scaled", [](Engine::SceneObject& root) {
        root.AddComponent<HexTile>().SetRadius(0.5f);
        root.transform().SetLocalScale({1.f, 1.f, 3.f});
    });
    grid.SetTileTemplate("Scaled");
    // The grid keeps its Z scale of 2, so the size is 0.5 * 2 * 3 = 3.
    EXPECT_FLOAT_EQ(grid.LayoutFromTile(grid.tileTemplate())->size.x, 3.f);
}

TEST_F(HexGridTest, OrientationComesFromTheTemplatesTop) {
    RegisterPlainTile("Flat", 1.f, HexTop::Flat);
    HexGrid& grid = MakeGrid("Flat");
    grid.GenerateHexagon(2);
    ASSERT_TRUE(grid.tilesHexLayout().has_value());
    EXPECT_EQ(grid.tilesHexLayout()->orientation, GameKit::HexOrientation::layout_flat);
    // Flat layout: the q neighbour sits 1.5 along X and sqrt(3)/2 along Z.
    const Engine::Vector3 p = grid.tiles()[0]->transform().position();
    // The first tile is q = -1, r = 0, so both offsets are negative.
    EXPECT_NEAR(p.x, -1.5f, 1e-4f);
    EXPECT_NEAR(p.z, -0.8660254f, 1e-4f);
}

TEST_F(HexGridTest, NotificationsDestroyBeforeEveryGeneration) {
    HexGrid& grid = MakeGrid("Tile");
    Record(grid);
    grid.GenerateRectangle(2, 2);
    // The destroy notice comes even though the grid had no tiles yet, so a handler must cope with
    // having nothing to release.
    EXPECT_EQ(events, (std::vector<std::string>{"destroy", "generate"}));
    events.clear();
    grid.GenerateMap(3);
    // GenerateMap raises destroy twice before it generates; handlers must bear being called again
    // without a generation in between.
    EXPECT_EQ(events, (std::vector<std::string>{"destroy", "destroy", "generate"}));
    events.clear();
    grid.DestroyTiles();
    grid.DestroyTiles();
    EXPECT_EQ(events, (std::vector<std::string>{"destroy", "destroy"}));
}

TEST_F(HexGridTest, FailedGenerationsDestroyButDoNotGenerate) {
    world.templates().Register("ZeroRadius", [](Engine::SceneObject& root) {
        root.AddComponent<HexTile>().SetRadius(0.f);
    });
    world.templates().Register("NoHexTile", [](Engine::SceneObject&) {});
    struct Case {
        std::string tileTemplate;
        int width;
        int height;
    };
    // A radius of zero, a template without a hex tile, no template name, and a width or height
    // below 1 each end the generation early.
    const Case cases[] = {
        {"ZeroRadius", 3, 3}, {"NoHexTile", 3, 3}, {"", 3, 3}, {"Tile", 0, 3}, {"Tile", 3, -1},
    };
    for (const Case& c : cases) {
        HexGrid& grid = MakeGrid("Tile");
        // A good map comes first, so the checks show that a failed generation removes the old
        // tiles and their layout instead of keeping them.
        grid.GenerateMap(2);
        ASSERT_FALSE(grid.tiles().empty());
        grid.SetTileTemplate(c.tileTemplate);
        events.clear();
        // Recording starts after the good map, so only the failing call is listed.
        Record(grid);
        grid.GenerateRectangle(c.width, c.height);
        EXPECT_EQ(events, std::vector<std::string>{"destroy"}) << c.tileTemplate << c.width;
        EXPECT_TRUE(grid.tiles().empty());
        EXPECT_FALSE(grid.tilesHexLayout().has_value());
        EXPECT_FALSE(grid.mapSize().has_value());
    }
    HexGrid& grid = MakeGrid("ZeroRadius");
    // The size is valid here but the template is not, and the map size must not be set for a map
    // that was never built.
    grid.GenerateMap(10);
    EXPECT_FALSE(grid.mapSize().has_value());
    grid.GenerateHexagon(0);
    EXPECT_TRUE(grid.tiles().empty());
}

TEST_F(HexGridTest, UnknownShapeChangesNothing) {
    HexGrid& grid = MakeGrid("Tile");
    grid.Generate(HexGrid::Shape::Rectangle, 0, 3, 2);
    ASSERT_EQ(grid.tiles().size(), 6u);
    Record(grid);
    // A value outside the named shapes is turned away before anything is destroyed, unlike a bad
    // size or template, which costs the old tiles.
    grid.Generate(static_cast<HexGrid::Shape>(7), 2, 2, 2);
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(grid.tiles().size(), 6u);
    // The numbers are radius, width and height. A hexagon reads only the radius, so the two zeros
    // do no harm.
    grid.Generate(HexGrid::Shape::Hexagon, 2, 0, 0);
    EXPECT_EQ(grid.tiles().size(), 7u);
}

TEST_F(HexGridTest, DestroyTilesForgetsLayoutAndRemovesTilesAtFrameEnd) {
    HexGrid& grid = MakeGrid("Tile");
    grid.GenerateMap(2);
    // Held separately because the grid's list is emptied before the tile itself is gone.
    const Engine::Ref<HexTile> first = grid.tiles().front();
    // One tile already gone: skipped.
    world.DestroyImmediate(grid.tiles().back()->sceneObject());
    grid.DestroyTiles();
    EXPECT_TRUE(grid.tiles().empty());
    EXPECT_FALSE(grid.tilesHexLayout().has_value());
    EXPECT_FALSE(grid.mapSize().has_value());
    // Destruction is deferred, so code later in the same frame can still meet the old tiles in the
    // scene.
    EXPECT_TRUE(first.IsLive());
    Frames(1);
    EXPECT_FALSE(first.IsLive());
    EXPECT_EQ(grid.transform().childCount(), 0);
}

TEST_F(HexGridTest, AutoGenerationOnStartAndDestructionOnDisable) {
    HexGrid& grid = MakeGrid("Tile");
    grid.SetAutoGenerate(true);
    grid.SetShape(HexGrid::Shape::Rectangle);
    grid.SetShapeWidth(3);
    grid.SetShapeHeight(2);
    // The setters only store values. Generation waits for the first frame, so shape and size may
    // be set after auto generation is switched on.
    EXPECT_TRUE(grid.tiles().empty());
    Frames(1);
    EXPECT_EQ(grid.tiles().size(), 6u);
    Record(grid);
    grid.SetEnabled(false);
    EXPECT_EQ(events, std::vector<std::string>{"destroy"});
    EXPECT_TRUE(grid.tiles().empty());
}

TEST_F(HexGridTest, StaticBatchingFollowsTheGeneratedNotification) {
    HexGrid& grid = MakeGrid("Tile", true);
    bool batchedBeforeNotification = true;
    // Handlers may still replace meshes, as instancing does, so they must run before the meshes
    // are joined. The locals are captured by reference, which is why the handler is removed
    // straight after.
    const auto token = grid.onGenerate.Add([&] {
        const auto* renderer =
            grid.tiles().front()->sceneObject().GetComponentInChildren<Engine::Renderer>();
        batchedBeforeNotification = renderer->isPartOfStaticBatch();
    });
    grid.GenerateMap(2);
    grid.onGenerate.Remove(token);
    EXPECT_FALSE(batchedBeforeNotification);
    for (const auto& tile : grid.tiles()) {
        EXPECT_TRUE(
            tile->sceneObject().GetComponentInChildren<Engine::Renderer>()->isPartOfStaticBatch());
    }
    EXPECT_FALSE(render.staticBatches().empty());

    // The same template without the flag shows that the batching comes from the grid's setting and
    // not from the tiles.
    HexGrid& plain = MakeGrid("Tile", false);
    plain.GenerateHexagon(2);
    EXPECT_FALSE(plain.tiles()
                     .front()
                     ->sceneObject()
                     .GetComponentInChildren<Engine::Renderer>()
                     ->isPartOfStaticBatch());
}

TEST_F(HexGridTest, DestroyingTheGridWithItsTilesIsClean) {
    HexGrid& grid = MakeGrid("Tile", true);
    grid.GenerateMap(3);
    const Engine::Ref<HexTile> tile = grid.tiles()[7];
    // The grid's object is the parent of the tiles, so destroying it has to take along both the
    // tiles and the batches that were built from their renderers.
    world.Destroy(grid.sceneObject());
    Frames(1);
    EXPECT_FALSE(tile.IsLive());
    EXPECT_TRUE(render.staticBatches().empty());
}

}  // namespace
