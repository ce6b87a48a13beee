#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Engine {
class World;
}

namespace Content {

// What the arena demo saw: a ball rolls across a 20-map marking tiles, they open behind it, it
// turns back, stops over an open tile and falls into its hole.
struct ArenaDemoReport {
    int mapSize = 0;
    int tiles = 0;
    int borderTiles = 0;
    int textureSize = 0;
    int staticBatches = 0;

    float rolledDistance = 0;
    float rollSeconds = 0;
    int tilesMarked = 0;
    int tilesOpened = 0;
    // Opened once the ball was at least the tile's distance away, or at the timeout.
    int openedByDistance = 0;
    int openedByTimeout = 0;
    int tilesRisen = 0;

    bool stoppedOverOpenTile = false;
    float stopTime = 0;
    int stopQ = 0;
    int stopR = 0;
    std::string stopPhase;  // "dropping", "waiting" or "rising"

    bool dead = false;
    // Killed inside the hole trigger of an open tile (not by the floor below the arena).
    bool killedInHole = false;
    float deathTime = 0;
    float deathHeight = 0;

    std::uint32_t textureUploads = 0;
    long frames = 0;
    float gameSeconds = 0;

    // The short account, one line each.
    std::vector<std::string> Lines() const;
};

// Registers the demo's scene ("ArenaDemo") and the tile template on the world. Once the ball has
// died the scene asks the world to quit.
void RegisterArenaDemo(Engine::World& world);
// The account gathered since RegisterArenaDemo.
const ArenaDemoReport& ArenaDemoAccount();
// Registers, loads and steps the demo by `dt` until it quits or `maxSeconds` of game time pass.
ArenaDemoReport RunArenaDemo(Engine::World& world, double maxSeconds = 30.0, float dt = 1.f / 60.f);

}  // namespace Content
