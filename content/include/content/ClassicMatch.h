#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Engine {
class World;
}

// The game as a player meets it: the classic match scene (first scene, build index 0, for both
// offline and online play), its persistent managers, the HUD, and a director that writes the
// account and the events log of every match and restarts through the game's own restart path.
namespace Content {

inline constexpr const char* kClassicMatchScene = "ClassicMatch";
// Network settings of the game: both play modes land in the classic match scene.
inline constexpr const char* kClassicNetworkSettingsAsset = "ClassicNetworkSettings";

struct ClassicMatchOptions {
    std::uint32_t seed = 1;
    // The local car gets the AI brain, so matches run unattended.
    bool bot = false;
    // Empty: offline against AI cars; otherwise "quick", "create" or "join:ROOM".
    std::string online;
    // "HOST:PORT" of the game server (default 127.0.0.1:5055) and the remote configuration
    // (default http://HOST:PORT+1/config); used online only.
    std::string server;
    std::string configUrl;
    // An invite link (long, short or "volteka://open?link=...") that opened the game: the run
    // starts offline and joins the link's room once the first level has loaded. Not with
    // `online`.
    std::string openUrl;
    // Matches to play in a row, each after the previous one through the restart path; 0 plays
    // until the world quits.
    int matches = 1;
    // Restart by itself after a match (headless and bot runs); otherwise a tap restarts.
    bool autoRestart = true;
    // An online request that falls back offline ends the run (headless: the caller asked for
    // online play, and an offline match is not what it gets); otherwise the player plays on.
    bool stopOnOnlineFailure = true;
    // What the simulated viewer does with advertisements: "accept", "decline", "unavailable", or
    // empty (the window's player decides; headless none is available).
    std::string ads;
    // JSON lines of what happened; empty writes none.
    std::string eventsFile;
    // The rooms this client creates.
    int mapSize = 50;
    int numPlayers = 4;
    bool verbose = false;
    // Each account line as it happens.
    std::function<void(const std::string&)> onLine;
};

struct ClassicMatchResult {
    // 0 is the winner.
    int rank = 0;
    int points = 0;
    int best = 0;
    bool online = false;
    std::string room;
};

struct ClassicMatchReport {
    // Set when the options could not be used; nothing ran then.
    std::string error;
    std::vector<std::string> lines;
    std::vector<ClassicMatchResult> results;
    // Why online play was asked for and not had ("timeout", "nobody joined", ...); empty when
    // it was, or was not asked for.
    std::string onlineFailure;
    long frames = 0;
    double seconds = 0;
    // Game time at which the match under way began.
    double matchStartedAt = 0;
    // Every asked-for match finished.
    bool ok = false;
};

// Registers the templates and the scene on the world, sets up the service client and the
// remote configuration, and adds the director. Load build index 0 afterwards. False (with
// `error`) when the options are unusable.
bool SetUpClassicMatch(Engine::World& world, const ClassicMatchOptions& options,
                       std::string& error);
// The account gathered since SetUpClassicMatch.
const ClassicMatchReport& ClassicMatchAccount();
// Frames the world until the director is done or a match ran `maxSeconds`. Offline the game clock
// runs as fast as the machine allows (so runs are repeatable); online it follows real time, as
// the other clients do.
ClassicMatchReport RunClassicMatch(const ClassicMatchOptions& options, double maxSeconds);

}  // namespace Content
