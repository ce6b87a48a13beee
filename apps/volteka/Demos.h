#pragma once

#include <string>
#include <vector>

// The engine's earlier headless runs, kept for checking the layers one by one (--demo). Each
// prints a short account and adds its numbers to the closing result line.
namespace Demos {

struct Outcome {
    bool ok = false;
    // "key":value pairs for the RESULT line, already JSON-encoded values.
    std::vector<std::pair<std::string, std::string>> fields;
};

struct Options {
    double maxSeconds = 60.0;
    unsigned seed = 1;
    float dt = 1.f / 60.f;
};

Outcome RunEngine(const Options& options);
Outcome RunFramework(const Options& options);
Outcome RunArena(const Options& options);
// Sixteen AI cars on a 50-map until one is left (at most 180 s of game time).
Outcome RunAiArena(const Options& options);

// The game's first scenes against a game server: offline, a reboot into `online` (quick, create or
// join:ROOM), an online room, and back offline; or the fallback to offline when that fails.
Outcome RunNetwork(const std::string& server, const std::string& configUrl,
                   const std::string& online, double maxSeconds);

// One client of a two-player room with two AI cars (`role` host or guest): lists every car with
// its view id, owner and authority once all four exist.
Outcome RunRoom(const std::string& server, const std::string& role, double maxSeconds);

// Names accepted by --demo, in the order "all" runs them.
const std::vector<std::string>& Names();
Outcome Run(const std::string& name, const Options& options);

}  // namespace Demos
