/*
 * Runs the arena demo once and checks the report it returns, from the size of the map to the
 * ball's death in an open tile.
 */
#include "content/ArenaDemo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/WorldFixture.h"

namespace {

using ArenaDemo = Testing::WorldTest;

TEST_F(ArenaDemo, BallMarksTilesThatOpenBehindItThenDiesInAnOpenTile) {
    const Content::ArenaDemoReport r = Content::RunArenaDemo(world, 30.0);
    EXPECT_EQ(r.mapSize, 20);
    // The 20 playable tiles per side gain one border tile at each end. The resulting 484 tiles
    // overflow a 16 x 16 texture, which holds 256, hence 32.
    EXPECT_EQ(r.tiles, 22 * 22);
    EXPECT_EQ(r.borderTiles, 22 * 22 - 20 * 20);
    EXPECT_EQ(r.textureSize, 32);
    EXPECT_GT(r.tilesMarked, 5);
    EXPECT_GT(r.openedByDistance, 3);
    EXPECT_TRUE(r.stoppedOverOpenTile);
    EXPECT_TRUE(r.dead);
    EXPECT_TRUE(r.killedInHole);
    EXPECT_GT(r.deathTime, r.stopTime);
    EXPECT_TRUE(world.quitRequested());
    const std::vector<std::string> lines = r.Lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines[4].find("hole trigger"), std::string::npos) << lines[4];
}

}  // namespace
