/*
 * Tests the manager that updates only those tiles that are changing. Tiles register when enabled;
 * a marked tile enters the current set and puts itself into the next one each frame until it is
 * idle, with two sets taking turns. The tests cover the set's order and holes, the registry, this
 * handover between frames, and the rule of a single manager.
 */
#include <gtest/gtest.h>

#include <vector>

#include "ArenaFixture.h"
#include "arena/TileController.h"
#include "arena/TileManager.h"

namespace {

using State = TileController::State;

class TileManagerTest : public ArenaTesting::TileTest {};

TEST_F(TileManagerTest, TileSetKeepsInsertionOrderAndEachTileOnce) {
    grid.GenerateHexagon(2);
    TileManager::TileSet set;
    EXPECT_TRUE(set.Add(Tile(3)));
    EXPECT_TRUE(set.Add(Tile(1)));
    EXPECT_FALSE(set.Add(Tile(3)));
    EXPECT_TRUE(set.Add(Tile(5)));
    EXPECT_TRUE(set.Remove(Tile(1)));
    EXPECT_FALSE(set.Remove(Tile(1)));
    EXPECT_EQ(set.size(), 2u);
    // The removed entry stays as a hole, so a list being walked keeps its positions.
    EXPECT_EQ(set.tiles(), (std::vector<TileController*>{&Tile(3), nullptr, &Tile(5)}));
    EXPECT_FALSE(set.Contains(Tile(1)));
    set.Clear();
    EXPECT_EQ(set.size(), 0u);
    EXPECT_FALSE(set.Contains(Tile(3)));
    EXPECT_TRUE(set.Add(Tile(3)));
}

TEST_F(TileManagerTest, RegistryFollowsEnabledTiles) {
    grid.GenerateHexagon(2);
    // All seven are registered before any step, so being enabled is enough and a tile need not
    // have been started.
    EXPECT_EQ(manager.tileCount(), 7u);
    manager.Add(&Tile(0));
    manager.Add(nullptr);
    EXPECT_EQ(manager.tileCount(), 7u);
    Tile(0).SetEnabled(false);
    EXPECT_FALSE(manager.Contains(Tile(0)));
    // Disabling already took the tile out, so this second removal changes nothing and the count
    // drops by one only.
    manager.Remove(&Tile(0));
    EXPECT_EQ(manager.tileCount(), 6u);
    grid.DestroyTiles();
    Steps(1);
    EXPECT_EQ(manager.tileCount(), 0u);
}

TEST_F(TileManagerTest, OnlyChangingTilesAreUpdatedAndTheyLeaveWhenIdle) {
    grid.GenerateMap(8);  // 100 tiles
    Steps(1);
    EXPECT_EQ(manager.currentTileSet().size(), 0u);
    auto& car = Car({0.f, 0.f, 0.f});
    // The map is ten tiles wide, so 12 is column 2 of row 1; none of these lies in the first or
    // last row or column.
    const std::vector<std::size_t> marked = {12, 44, 77};  // playable, not border
    for (std::size_t i : marked) {
        Tile(i).Mark(&car.transform());
    }
    for (int frame = 0; frame < 5; ++frame) {
        const int index = manager.currentTileSetIndex();
        Steps(1);
        // The sets alternate every frame; the changing tiles put themselves into the new one.
        EXPECT_NE(manager.currentTileSetIndex(), index);
        ASSERT_EQ(manager.currentTileSet().size(), marked.size());
        for (std::size_t k = 0; k < marked.size(); ++k) {
            // The order of marking survives each change of set.
            EXPECT_EQ(manager.currentTileSet().tiles()[k], &Tile(marked[k]));
        }
    }
    // Five steps have run already, so 15 more reach the 20 of the timeout, and 16 steps are the
    // four seconds.
    Steps(15 + 16);  // timeout, then the four seconds open
    for (std::size_t i : marked) {
        EXPECT_EQ(Tile(i).state(), State::Idle);
    }
    EXPECT_EQ(manager.currentTileSet().size(), 0u);
}

TEST_F(TileManagerTest, SecondManagerRemovesItself) {
    auto& twin = world.CreateObject("Twin");
    twin.AddComponent<TileManager>();
    // The twin is destroyed during the step, so its fate is read through a Ref instead of the
    // plain reference.
    const Engine::Ref<Engine::SceneObject> ref(twin);
    Steps(1);
    EXPECT_FALSE(ref.IsLive());
    EXPECT_EQ(TileManager::Instance(), &manager);
}

}  // namespace
