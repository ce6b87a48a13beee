#pragma once

#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "content/OnlinePlay.h"
#include "engine/Event.h"
#include "engine/World.h"
#include "services/HttpUrl.h"

namespace GameKit {
class PlayerController;
}

// What the match directors of the game's modes (the classic match, the battle royale) share: the
// account's lines and the events log, online play entered (again), the cars' spawns and deaths,
// the way on to the next match, and the run's frame loop.
namespace Content::MatchDirector {

// The account a director writes: lines stamped with the game time (also handed to `onLine` as
// they happen) and, when asked for, an events log of JSON lines.
class Record {
public:
    Record(std::vector<std::string>& lines, std::function<void(const std::string&)> onLine);

    // Empty writes no events; a file that cannot be written is said in a line.
    void OpenEvents(const std::string& file);
    // "[  12.34 s] text".
    void Line(const std::string& text);
    // A line as it is: the result lines that scripts read.
    void Plain(std::string line);
    // One JSON line with the game time ("t"), the match's number and the fields of the mode.
    void Event(nlohmann::json json, int match);
    // Fields every event of the mode carries (the battle royale's round).
    void SetEventFields(std::function<void(nlohmann::json&)> fields) {
        fields_ = std::move(fields);
    }

private:
    std::vector<std::string>& lines_;
    std::function<void(const std::string&)> onLine_;
    std::function<void(nlohmann::json&)> fields_;
    std::unique_ptr<std::ofstream> events_;
};

// The seconds of game time the account's lines and events are stamped with.
double Now();

// Enters the online play the run asked for (nothing for offline play).
void StartOnline(const OnlineChoice& online);

// An online request fell back offline (or found nobody): the reason ("unknown" when none is
// known) is logged, written as an event and, with `stop`, ends the run. Returns the reason.
std::string OnlineFailed(Record& record, Engine::World& world, std::string reason, bool stop,
                         int match);

// A car joined the match, or went out of it: a line and a "spawn" / "death" event.
void CarAdded(Record& record, const GameKit::PlayerController& car, bool withOwner, int match);
void CarOut(Record& record, const GameKit::PlayerController& car, bool withOwner, int match);

// After a match: false once the run has played `matches` of them (it is `ok` and quits);
// otherwise the next match's line is written, its start time set, and true.
bool RunGoesOn(Record& record, Engine::World& world, int played, int matches, bool& ok,
               double& matchStartedAt);
// The next match the way the run plays: online play entered again, offline the game's own
// restart path.
void EnterNextMatch(const OnlineChoice& online);

// The run's invite links: the link service is the game server's HTTP side (where its remote
// configuration is), and links begin with that address unless the remote configuration moves
// them. Every run starts with no link and no share dialog of an earlier one (headless, a shared
// link is printed). `linkPart`: the game's side of the links (sharing a private room's link,
// joining a link's room) for scenes whose managers have none (the battle royale's game manager
// has its own).
void AddInviteLinks(Engine::World& world, const std::optional<Services::HttpUrl>& httpSide,
                    bool linkPart);

// A run opened by an invite link: it starts offline, and once its first level has loaded the
// link is read. The room it names is the run's from then on (`online` joins it, the next matches
// too); a link that names none fails the online play through `failed`, as any failed attempt.
class LinkRun {
public:
    LinkRun(Record& record, std::string url, OnlineChoice& online, std::function<void()> failed);
    LinkRun(const LinkRun&) = delete;
    LinkRun& operator=(const LinkRun&) = delete;

    // Until the link named its room (or was refused).
    bool awaiting() const { return awaiting_; }
    // At the run's first frame, in the offline room of its first level.
    void Open() const;

private:
    void Handled(const std::string& room);
    void Refused(const std::string& reason);

    Record& record_;
    std::string url_;
    OnlineChoice& online_;
    std::function<void()> failed_;
    bool awaiting_ = true;
    Engine::ScopedConnection<const std::string&, const std::string&> handled_;
    Engine::ScopedConnection<const std::string&, const std::string&> refused_;
};

// Frames `world` until it quits or the match under way has run `maxSeconds` of game time: as
// fast as the machine allows (offline runs repeat for a seed) or, `realTime`, at the game's
// frame rate as the other clients of a room do. Returns the frames; a line says when the time
// ran out.
long StepFrames(Engine::World& world, bool realTime, double maxSeconds,
                const double& matchStartedAt, std::vector<std::string>& lines);

// A whole run: a world set up by `setUp` (its error, in a report of its own, when the options
// cannot be used), its first scene loaded (`afterLoad` sees it then), framed to its end; the
// account gets the frames and the run's seconds.
template <class Report, class Options>
Report Run(const Options& options, double maxSeconds, bool realTime,
           bool (*setUp)(Engine::World&, const Options&, std::string&), Report& account,
           const std::function<void(Engine::World&)>& afterLoad = {}) {
    const auto start = std::chrono::steady_clock::now();
    {
        Engine::World world;
        std::string error;
        if (!setUp(world, options, error)) {
            Report failed;
            failed.error = error;
            return failed;
        }
        world.scenes().LoadSceneImmediate(0);
        if (afterLoad) {
            afterLoad(world);
        }
        account.frames =
            StepFrames(world, realTime, maxSeconds, account.matchStartedAt, account.lines);
        world.Quit();
    }
    account.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return account;
}

}  // namespace Content::MatchDirector
