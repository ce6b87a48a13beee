#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Engine {
class World;
}

// The battle-royale match as a player meets it: three rounds on fresh arenas, offline against AI
// cars or online with other players and the AI cars the master adds, and a director that writes
// the account and the events log of every match (each round's verdict among them) and starts the
// next one (offline through the game's own restart path, online by entering online play again).
namespace Content {

struct BattleRoyaleMatchOptions {
    std::uint32_t seed = 1;
    // The local car gets the AI brain, so matches run unattended.
    bool bot = false;
    // Empty: offline against AI cars; otherwise "quick", "create" or "join:ROOM".
    std::string online;
    // "HOST:PORT" of the game server and the remote configuration's address, as for the classic
    // match; used online only.
    std::string server;
    std::string configUrl;
    // An invite link that opened the game: the run starts offline and joins the link's room,
    // in battle royale, once the first level has loaded. Not with `online`.
    std::string openUrl;
    // An online request that falls back offline ends the run; otherwise the player plays on.
    bool stopOnOnlineFailure = true;
    // Matches to play in a row; 0 plays until the world quits.
    int matches = 1;
    // Restart by itself after a match; otherwise a tap restarts.
    bool autoRestart = true;
    // JSON lines of what happened; empty writes none.
    std::string eventsFile;
    bool verbose = false;
    // The simulated viewer of sponsored breaks: accept, decline or unavailable ("" for none).
    std::string ads;
    // Each account line as it happens.
    std::function<void(const std::string&)> onLine;
};

struct BattleRoyaleMatchResult {
    // The rank of the match's last verdict: 0 is the winner of the last round; a player out
    // before the last round ranks 3.
    int rank = 0;
    // Every point the match gave: one per round survived before the last, then the last round's.
    int points = 0;
    // The stored best, the running total of all battle-royale points.
    int best = 0;
    // Rounds this player played.
    int rounds = 0;
    bool online = false;
};

struct BattleRoyaleMatchReport {
    // Set when the options could not be used; nothing ran then.
    std::string error;
    // Why online play was asked for and not had; empty when it was, or was not asked for.
    std::string onlineFailure;
    std::vector<std::string> lines;
    std::vector<BattleRoyaleMatchResult> results;
    long frames = 0;
    double seconds = 0;
    double matchStartedAt = 0;
    bool ok = false;
};

bool SetUpBattleRoyaleMatch(Engine::World& world, const BattleRoyaleMatchOptions& options,
                            std::string& error);
const BattleRoyaleMatchReport& BattleRoyaleMatchAccount();
// Frames the world until the director is done or a match ran `maxSeconds` of game time: offline
// as fast as the machine allows (runs repeat for a seed), online in real time.
BattleRoyaleMatchReport RunBattleRoyaleMatch(const BattleRoyaleMatchOptions& options,
                                             double maxSeconds);

}  // namespace Content
