#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Engine {
class World;
}

namespace Content {

struct AiArenaOptions {
    // Spreads the cars' start headings; the same seed gives the same match.
    std::uint32_t seed = 1;
    int cars = 16;
    int mapSize = 50;
    double maxSeconds = 180.0;
    float frameTime = 1.f / 60.f;
    // Cars that would die are put back on the start circle instead (steady load for
    // benchmarks); the match then only ends at maxSeconds.
    bool respawn = false;
    // Every car in this car model; empty: the models in turn.
    std::string carModel;
};

struct AiArenaDeath {
    std::string car;
    float time = 0.f;
    // Cars still alive after this one.
    int left = 0;
};

// What one AI arena match saw.
struct AiArenaReport {
    std::uint32_t seed = 0;
    int cars = 0;
    int mapSize = 0;
    int tiles = 0;
    std::vector<AiArenaDeath> deaths;
    std::optional<std::string> winner;
    // Alive when the match ended (the winner alone, or several at the time limit).
    std::vector<std::string> survivors;
    float endTime = 0.f;
    bool timeUp = false;
    int jumps = 0;
    int respawns = 0;
    long frames = 0;

    // The account, one line each: the match, every death with its time, the end.
    std::vector<std::string> Lines() const;
};

// Registers the "AiArena" scene (and the tile and car templates) on the world: a grid of the
// options' size with its TileManager and a kill floor, a minimal gameplay manager that loads and
// starts at once, and the AI cars on a circle. The match ends when one car is left or at the
// time limit, and the scene then asks the world to quit.
void RegisterAiArena(Engine::World& world, const AiArenaOptions& options = {});
// The account gathered since RegisterAiArena.
const AiArenaReport& AiArenaAccount();
// Registers, loads and steps the match until it ends.
AiArenaReport RunAiArena(Engine::World& world, const AiArenaOptions& options = {});

}  // namespace Content
