/*
 * Follows single tiles through their life: off, idle, marked by a car, opened as a hole, and idle
 * again. A step of the fixture advances 0.25 s, so durations are checked as step counts: 20 steps
 * for the timeout, 16 for the open time. Each test looks at the state together with its visible
 * effects, namely which child parts are active, how high the ground lies, the texel written for
 * the renderer, and whether the tile is in the manager's current set. The later tests cover
 * freezing at the end of a level, disabling, and destruction in the middle of a change.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ArenaFixture.h"
#include "arena/TileController.h"
#include "arena/TileManager.h"
#include "gameplay/GameplayManager.h"

namespace {

using State = TileController::State;
using Bytes = std::vector<int>;

class TileControllerTest : public ArenaTesting::TileTest {
protected:
    // One playable tile, started and idle.
    TileController& OneTile() {
        // The step after generating is needed: a new tile is Off until it has been started, and
        // marking it before then does nothing.
        grid.GenerateHexagon(1);
        Steps(1);
        return Tile(0);
    }
    float GroundY(std::size_t i) const { return Part(i, "Ground").transform().localPosition().y; }
    bool HoleOn(std::size_t i) const { return Part(i, "Hole").activeSelf(); }
    bool GroundOn(std::size_t i) const { return Part(i, "Ground").activeSelf(); }
    bool ViewOn(std::size_t i) const { return Part(i, "Renderer").activeSelf(); }
};

TEST_F(TileControllerTest, FullCycleWithDefaultDurations) {
    TileController& tile = OneTile();
    auto& car = Car({0.f, 0.5f, 0.f});
    ASSERT_EQ(tile.state(), State::Idle);
    EXPECT_TRUE(ViewOn(0));
    EXPECT_TRUE(GroundOn(0));
    EXPECT_FALSE(HoleOn(0));

    // The car stays half a metre from the centre throughout, so distance never opens the tile and
    // only the timeout can.
    tile.Mark(&car.transform());
    const float markedAt = Engine::Time::time();
    EXPECT_EQ(tile.state(), State::Pending);
    EXPECT_EQ(tile.stateStartTime(), markedAt);
    EXPECT_EQ(tile.instigator(), &car.transform());
    Steps(1);
    // Expected texels are the stored values times 256, cut to a whole number: 0.5 gives 128.
    EXPECT_EQ(Texel(0), (Bytes{0, 128, 0, 0}));  // colour half way after 0.25 of 0.5 s
    Steps(1);
    // The cap keeps a full value inside a byte: 0.99 * 256 = 253.44 gives 253, whereas 1 would
    // give 256.
    EXPECT_EQ(Texel(0), (Bytes{0, 253, 0, 0}));  // capped at 0.99
    Steps(17);                                   // 4.75 s after the mark
    EXPECT_EQ(tile.state(), State::Pending);
    EXPECT_FALSE(HoleOn(0));

    Steps(1);  // 5 s: the timeout opens it
    EXPECT_EQ(tile.state(), State::Animating);
    // Exact comparison works here because multiples of 0.25 add up without rounding in binary
    // floating point.
    EXPECT_EQ(tile.stateStartTime(), markedAt + 5.f);
    EXPECT_EQ(tile.instigator(), nullptr);
    EXPECT_TRUE(HoleOn(0));
    EXPECT_TRUE(GroundOn(0));
    // The ground is lowered in the very frame of opening; the gradual drop and rise exist only in
    // the texel.
    EXPECT_FLOAT_EQ(GroundY(0), -5.f);
    EXPECT_TRUE(ViewOn(0));
    EXPECT_EQ(Texel(0), (Bytes{0, 253, 0, 0}));

    struct Phase {
        int frames;  // to step before checking
        Bytes texel;
    };
    // The steps add up, so the rows lie at 0.25, 1.75, 2, 2.75, 3 and 3.75 s after opening. The
    // first channel tells the phase and the third the share of it that has passed: 1.75 / 2 =
    // 0.875 gives 224, and 0.75 of a one-second phase gives 192. A moment exactly on a boundary
    // belongs to the next phase.
    const Phase phases[] = {
        {1, {25, 253, 32, 0}},   // 0.25 s: dropping, 0.25 / 2
        {6, {25, 253, 224, 0}},  // 1.75 s
        {1, {51, 253, 0, 0}},    // 2 s exactly: waiting from 0
        {3, {51, 253, 192, 0}},  // 2.75 s
        {1, {76, 253, 0, 0}},    // 3 s exactly: rising from 0
        {3, {76, 253, 192, 0}},  // 3.75 s
    };
    for (const Phase& p : phases) {
        Steps(p.frames);
        EXPECT_EQ(tile.state(), State::Animating);
        EXPECT_EQ(Texel(0), p.texel) << Engine::Time::time() - markedAt - 5.f;
        EXPECT_TRUE(HoleOn(0));
    }

    Steps(1);  // 4 s after opening
    EXPECT_EQ(tile.state(), State::Idle);
    EXPECT_EQ(Texel(0), (Bytes{0, 0, 0, 0}));
    EXPECT_FALSE(HoleOn(0));
    EXPECT_FLOAT_EQ(GroundY(0), 0.f);
    Steps(1);
    EXPECT_EQ(manager.currentTileSet().size(), 0u);

    // A completed cycle leaves the tile ready to be marked again.
    tile.Mark(&car.transform());
    EXPECT_EQ(tile.state(), State::Pending);
}

TEST_F(TileControllerTest, PendingTileOpensInTheFirstFrameTheCarIsFarEnough) {
    TileController& tile = OneTile();
    // The distance is measured in 3D from the tile's centre.
    auto& car = Car({0.f, 0.5f, 0.f});
    tile.Mark(&car.transform());
    // Height is set to 0 so that the distance is a plain right triangle: 3 and 4 give exactly 5,
    // which already counts as far, while 3 and 3.99 stay just below.
    car.transform().SetPosition({3.f, 0.f, 3.99f});  // 4.99 m away
    Steps(1);
    EXPECT_EQ(tile.state(), State::Pending);
    car.transform().SetPosition({3.f, 0.f, 4.f});  // 5 m
    Steps(1);
    EXPECT_EQ(tile.state(), State::Animating);
}

TEST_F(TileControllerTest, CarCirclingCloseByOpensItAtTheTimeout) {
    TileController& tile = OneTile();
    // With the height included the car is sqrt(4.9 * 4.9 + 0.5 * 0.5), about 4.93 m, from the
    // centre, just under the limit.
    auto& car = Car({4.9f, 0.5f, 0.f});
    tile.Mark(&car.transform());
    for (int frame = 1; frame < 20; ++frame) {
        // Each frame moves the car more than 3 m along the circle, so it soon has driven far more
        // than 5 m; only the distance from the centre counts, not the path driven.
        const float a = static_cast<float>(frame) * 0.7f;
        car.transform().SetPosition({4.9f * std::cos(a), 0.5f, 4.9f * std::sin(a)});
        Steps(1);
        ASSERT_EQ(tile.state(), State::Pending) << frame;
    }
    Steps(1);
    EXPECT_EQ(tile.state(), State::Animating);
}

TEST_F(TileControllerTest, DestroyedInstigatorNoLongerOpensItEarly) {
    TileController& tile = OneTile();
    auto& car = Car({0.f, 0.5f, 0.f});
    tile.Mark(&car.transform());
    car.transform().SetPosition({50.f, 0.f, 0.f});
    // At 50 m this car would have opened the tile on the next step. Once it is gone there is
    // nothing to measure, so even a 1 m limit reports not far and the timeout decides.
    world.DestroyImmediate(car);
    EXPECT_FALSE(tile.IsFarFromInstigator(1.f));
    Steps(19);
    EXPECT_EQ(tile.state(), State::Pending);
    Steps(1);
    EXPECT_EQ(tile.state(), State::Animating);
}

TEST_F(TileControllerTest, OnlyIdleTilesCanBeMarked) {
    grid.GenerateMap(1);
    EXPECT_EQ(Tile(4).state(), State::Off);
    auto& first = Car({0.f, 0.f, 0.f});
    auto& second = Car({0.f, 0.f, 0.f});
    Tile(4).Mark(&first.transform());  // not started yet
    EXPECT_EQ(Tile(4).state(), State::Off);
    Steps(1);
    Tile(0).Mark(&first.transform());  // border
    EXPECT_EQ(Tile(0).state(), State::Border);
    Tile(4).Mark(&first.transform());
    // A second mark must change neither the instigator nor the start time; otherwise a stream of
    // cars could keep putting off the opening.
    const float markedAt = Tile(4).stateStartTime();
    Steps(1);
    Tile(4).Mark(&second.transform());
    EXPECT_EQ(Tile(4).instigator(), &first.transform());
    EXPECT_EQ(Tile(4).stateStartTime(), markedAt);
}

TEST_F(TileControllerTest, BorderTilesAreOpenInvisibleHolesFromTheStart) {
    grid.GenerateMap(1);
    for (std::size_t i = 0; i < 9; ++i) {
        EXPECT_EQ(Tile(i).state(), State::Off);
        EXPECT_TRUE(ViewOn(i)) << "visible until started";
        EXPECT_FALSE(GroundOn(i));
    }
    Steps(1);
    for (std::size_t i = 0; i < 9; ++i) {
        // Nine tiles form a 3 by 3 map, and index 4 is its centre.
        const bool border = i != 4;
        EXPECT_EQ(Tile(i).state(), border ? State::Border : State::Idle) << i;
        EXPECT_EQ(ViewOn(i), !border) << i;
        EXPECT_EQ(HoleOn(i), border) << i;
        EXPECT_TRUE(GroundOn(i)) << i;
        // A border tile has the same lowered ground as an opened one, so cars fall in, but its
        // renderer is off.
        EXPECT_FLOAT_EQ(GroundY(i), border ? -5.f : 0.f) << i;
        EXPECT_EQ(Texel(i), (Bytes{0, 0, 0, 0}));
    }
    // Idle and border tiles cost nothing per frame.
    Steps(1);
    EXPECT_EQ(manager.currentTileSet().size(), 0u);
    EXPECT_EQ(manager.tileCount(), 9u);
}

TEST_F(TileControllerTest, LevelCompletedFreezesTilesAsTheyAre) {
    grid.GenerateHexagon(2);
    Steps(1);
    auto& car = Car({0.f, 0.f, 0.f});
    Tile(0).Mark(&car.transform());
    // Moves the car beyond the limit so that the tile opens on the next step rather than at the
    // timeout.
    car.transform().SetPosition({100.f, 0.f, 0.f});
    Steps(1);
    ASSERT_EQ(Tile(0).state(), State::Animating);
    Steps(2);
    const Bytes texel = Texel(0);
    EXPECT_EQ(texel[0], 25);

    GameKit::GameplayManager::onLevelCompleted.Invoke();
    const std::uint32_t uploads = instancing.texture()->uploadCount();
    // 7.5 s is longer than the four seconds a tile stays open, so without freezing it would be
    // idle again by now.
    Steps(30);
    EXPECT_TRUE(Tile(0).frozen());
    EXPECT_EQ(Tile(0).state(), State::Animating);
    EXPECT_EQ(Texel(0), texel);
    EXPECT_TRUE(HoleOn(0));
    EXPECT_FLOAT_EQ(GroundY(0), -5.f);
    EXPECT_EQ(instancing.texture()->uploadCount(), uploads);
    EXPECT_EQ(manager.currentTileSet().size(), 0u);
    // This tile was idle when the level ended, and being frozen it refuses the mark.
    Tile(1).Mark(&car.transform());
    EXPECT_EQ(Tile(1).state(), State::Idle);

    // A new map brings new, unfrozen tiles.
    grid.GenerateHexagon(1);
    Steps(1);
    Tile(0).Mark(&car.transform());
    EXPECT_EQ(Tile(0).state(), State::Pending);
}

TEST_F(TileControllerTest, TilesWithoutAManagerStillFreeze) {
    // With the manager gone before the tiles are made, a tile can learn of the completed level
    // only through its own subscription.
    world.DestroyImmediate(manager.sceneObject());
    grid.GenerateHexagon(1);
    Steps(1);
    EXPECT_FALSE(Tile(0).frozen());
    GameKit::GameplayManager::onLevelCompleted.Invoke();
    EXPECT_TRUE(Tile(0).frozen());
    // Disabling unsubscribes: the notification no longer reaches it.
    const std::size_t listeners = GameKit::GameplayManager::onLevelCompleted.Count();
    Tile(0).SetEnabled(false);
    EXPECT_EQ(GameKit::GameplayManager::onLevelCompleted.Count(), listeners - 1);
}

TEST_F(TileControllerTest, FullColourIsNotRewrittenWhilePending) {
    TileController& tile = OneTile();
    auto& car = Car({0.f, 0.f, 0.f});
    tile.Mark(&car.transform());
    // After 0.5 s the colour has reached its cap. Ten more steps bring the tile to 3 s, still
    // pending, and since the stored value no longer changes there is nothing to upload.
    Steps(2);
    const std::uint32_t uploads = instancing.texture()->uploadCount();
    Steps(10);
    EXPECT_EQ(tile.state(), State::Pending);
    EXPECT_EQ(instancing.texture()->uploadCount(), uploads);
    EXPECT_FLOAT_EQ(tile.values().y, 0.99f);
}

TEST_F(TileControllerTest, StoredValuesAreCappedAndEqualWritesSkipped) {
    TileController& tile = OneTile();
    tile.SetInstanceValues({0.3f, 1.f, 5.f, 0.f});
    EXPECT_EQ(tile.values(), Engine::Vector4(0.3f, 0.99f, 0.99f, 0.f));
    EXPECT_TRUE(instancing.dirty());
    Steps(1);
    // Capping comes before the comparison: the 1s become 0.99, which equals what is stored, so
    // nothing is marked dirty. The step before it cleared the flag left by the first write.
    tile.SetInstanceValues({0.3f, 1.f, 1.f, 0.f});
    EXPECT_FALSE(instancing.dirty());
}

TEST_F(TileControllerTest, DisablingSwitchesTheTileOffAndOutOfTheManager) {
    TileController& tile = OneTile();
    auto& car = Car({0.f, 0.f, 0.f});
    tile.Mark(&car.transform());
    // Marking puts the tile into the current set at once, without waiting for a step, so disabling
    // has an entry to take out.
    ASSERT_TRUE(manager.currentTileSet().Contains(tile));
    tile.SetEnabled(false);
    EXPECT_EQ(tile.state(), State::Off);
    EXPECT_FALSE(GroundOn(0));
    EXPECT_FALSE(HoleOn(0));
    EXPECT_FALSE(ViewOn(0));
    EXPECT_FALSE(manager.Contains(tile));
    EXPECT_FALSE(manager.currentTileSet().Contains(tile));
    Steps(3);
    EXPECT_EQ(tile.state(), State::Off);

    tile.SetEnabled(true);
    // Unlike a newly generated tile, one that is enabled again becomes idle without a further
    // step.
    EXPECT_EQ(tile.state(), State::Idle);
    EXPECT_TRUE(manager.Contains(tile));
    EXPECT_TRUE(GroundOn(0));
    EXPECT_TRUE(ViewOn(0));
}

TEST_F(TileControllerTest, TilesDestroyedWhileChangingLeaveTheUpdateCleanly) {
    grid.GenerateHexagon(3);
    Steps(1);
    auto& car = Car({0.f, 0.f, 0.f});
    for (std::size_t i = 0; i < grid.tiles().size(); ++i) {
        Tile(i).Mark(&car.transform());
    }
    car.transform().SetPosition({100.f, 0.f, 0.f});
    Steps(2);
    // The tiles are animating and listed in the manager here. One is destroyed on its own and then
    // the whole grid, and neither may leave an entry behind for the next update to walk over.
    world.DestroyImmediate(grid.tiles()[5]->sceneObject());
    Steps(1);
    world.Destroy(grid.sceneObject());
    Steps(2);
    EXPECT_EQ(manager.tileCount(), 0u);
    EXPECT_EQ(manager.currentTileSet().size(), 0u);
}

}  // namespace
