/*
 * Carries a run of matches from the first online request to the last frame and writes down what
 * happens. Record keeps the account, and the free functions write to it as cars come and go,
 * online play fails or a match ends. StepFrames drives the world while callbacks inside it call
 * the other functions; they share the match's start time by reference, so RunGoesOn can restart
 * the time limit of a loop already running. LinkRun holds a run back until its invite link is
 * answered, then fills in the room that StartOnline joins.
 */
#include "MatchDirector.h"

#include <fmt/format.h>

#include <cmath>
#include <thread>

#include "CarAccount.h"
#include "ShareSheet.h"
#include "engine/Application.h"
#include "engine/Time.h"
#include "framework/Game.h"
#include "gameplay/links/ActivityView.h"
#include "gameplay/links/DynamicLinksHandler.h"
#include "gameplay/links/InviteLinkSharing.h"
#include "gameplay/links/InviteLinks.h"
#include "network/NetworkManager.h"
#include "players/PlayerController.h"

namespace Content::MatchDirector {

namespace {

using GameKit::NetworkManager;

// The fixed step of game time per frame, used for real-time pacing as well.
constexpr float kFrameSeconds = 1.f / 60.f;

}  // namespace

// Keeps a reference to `lines`, which must outlive the record.
Record::Record(std::vector<std::string>& lines, std::function<void(const std::string&)> onLine)
    : lines_(lines), onLine_(std::move(onLine)) {}

// Empties an existing file. When opening fails the stream is dropped again, so Event writes
// nothing for the rest of the run.
void Record::OpenEvents(const std::string& file) {
    if (file.empty()) {
        return;
    }
    events_ = std::make_unique<std::ofstream>(file, std::ios::trunc);
    if (!*events_) {
        Line("cannot write the events log " + file);
        events_.reset();
    }
}

void Record::Line(const std::string& text) {
    Plain(fmt::format("[{:7.2f} s] {}", Now(), text));
}

void Record::Plain(std::string line) {
    if (onLine_) {
        // Called before the move below, which leaves `line` without its text.
        onLine_(line);
    }
    lines_.push_back(std::move(line));
}

void Record::Event(nlohmann::json json, int match) {
    if (!events_) {
        return;
    }
    // Rounded to milliseconds: 12.34567 is written as 12.346.
    json["t"] = std::round(Now() * 1000.0) / 1000.0;
    json["match"] = match;
    // Runs last, so the mode's fields win over others of the same name.
    if (fields_) {
        fields_(json);
    }
    *events_ << json.dump() << '\n';
    // Flushed per event, so the log is complete up to the last event even if the run ends
    // abruptly.
    events_->flush();
}

double Now() {
    return Engine::Time::timeAsDouble();
}

void StartOnline(const OnlineChoice& online) {
    switch (online.mode) {
        case NetworkManager::PlayMode::OnlineQuick:
            NetworkManager::PlayOnlineQuick();
            break;
        case NetworkManager::PlayMode::OnlineCreatePrivate:
            NetworkManager::PlayOnlineCreatePrivate();
            break;
        case NetworkManager::PlayMode::OnlineJoin:
            NetworkManager::PlayOnlineJoin(online.room);
            break;
        case NetworkManager::PlayMode::Offline:
            break;
    }
}

std::string OnlineFailed(Record& record, Engine::World& world, std::string reason, bool stop,
                         int match) {
    // Replaced first, so that the event, the line and the returned reason agree.
    if (reason.empty()) {
        reason = "unknown";
    }
    record.Event({{"event", "online-failed"}, {"reason", reason}}, match);
    record.Line(fmt::format("online play failed: {}{}", reason, stop ? "" : "; playing offline"));
    if (stop) {
        world.RequestQuit();
    }
    return reason;
}

void CarAdded(Record& record, const GameKit::PlayerController& car, bool withOwner, int match) {
    // A car that does not know yet whether it is an AI is listed as not being one.
    record.Line(fmt::format("spawn {}{}", CarLabel(car), car.isAI().value_or(false) ? ", AI" : ""));
    nlohmann::json json = CarJson(car, withOwner);
    json["event"] = "spawn";
    record.Event(std::move(json), match);
}

void CarOut(Record& record, const GameKit::PlayerController& car, bool withOwner, int match) {
    record.Line(fmt::format("{} is out", CarLabel(car)));
    nlohmann::json json = CarJson(car, withOwner);
    json["event"] = "death";
    record.Event(std::move(json), match);
}

bool RunGoesOn(Record& record, Engine::World& world, int played, int matches, bool& ok,
               double& matchStartedAt) {
    // Zero or less means no limit. With `matches` 3, the run goes on after 2 played and ends after
    // 3.
    if (matches > 0 && played >= matches) {
        ok = true;
        world.RequestQuit();
        return false;
    }
    record.Line(fmt::format("next match ({} played)", played));
    matchStartedAt = Now();
    return true;
}

void EnterNextMatch(const OnlineChoice& online) {
    if (online.mode != NetworkManager::PlayMode::Offline) {
        // The restart path reboots offline; online play is entered again instead.
        StartOnline(online);
        return;
    }
    if (GameFramework::Game* game = GameFramework::Game::Instance()) {
        game->Restart();
    }
}

void AddInviteLinks(Engine::World& world, const std::optional<Services::HttpUrl>& httpSide,
                    bool linkPart) {
    Engine::SceneObject& object = world.CreateObject("DynamicLinksHandler");
    auto& handler = object.AddComponent<GameKit::DynamicLinksHandler>();
    GameKit::DynamicLinksHandler::Settings settings;
    if (httpSide) {
        settings.domain = "http://" + httpSide->host + ":" + std::to_string(httpSide->port);
        settings.service = *httpSide;
        // The given address may carry a path of its own; the link service starts from the root.
        settings.service->path = "/";
    }
    handler.SetSettings(std::move(settings));
    if (linkPart) {
        Engine::SceneObject& sharing = world.CreateObject("InviteLinkSharing");
        sharing.AddComponent<InviteLinkSharing>();
        world.DontDestroyOnLoad(sharing);
    }
    // A run starts like a fresh program.
    InviteLinks::ResetStatics();
    GameKit::ActivityView::ResetStatics();
    // Comes after the resets, so they cannot undo it.
    if (Engine::Application::IsHeadless()) {
        ShareSheet::InstallHeadless();
    }
}

// The connections are the last members, so an event can reach this object only when the fields its
// handlers use are set. They capture `this`, which is why a LinkRun cannot be copied.
LinkRun::LinkRun(Record& record, std::string url, OnlineChoice& online,
                 std::function<void()> failed)
    : record_(record),
      url_(std::move(url)),
      online_(online),
      failed_(std::move(failed)),
      handled_(InviteLinks::onDynamicLinkHandled,
               [this](const std::string&, const std::string& room) { Handled(room); }),
      refused_(GameKit::DynamicLinksHandler::onOpenURLFailed,
               [this](const std::string&, const std::string& reason) {
                   Refused("invite link: " + reason);
               }) {}

// The answer arrives through Handled or Refused, not from this call.
void LinkRun::Open() const {
    if (GameKit::DynamicLinksHandler* links = GameKit::DynamicLinksHandler::Instance()) {
        links->OpenURL(url_);
    }
}

void LinkRun::Handled(const std::string& room) {
    // Only the first answer counts; links opened later in the run do not change its room.
    if (!awaiting_) {
        return;
    }
    if (room.empty()) {
        // Called while `awaiting_` is still true, since Refused returns at once otherwise.
        Refused("invalid invite link");
        return;
    }
    awaiting_ = false;
    online_.room = room;
    record_.Line("invite link: joining room " + room);
}

void LinkRun::Refused(const std::string& reason) {
    if (!awaiting_) {
        return;
    }
    // Cleared, and the reason stored, before the callback runs, so that `failed_` sees the
    // finished state and a second refusal does nothing.
    awaiting_ = false;
    NetworkManager::SetLastOnlineFailure(reason);
    if (failed_) {
        failed_();
    }
}

long StepFrames(Engine::World& world, bool realTime, double maxSeconds,
                const double& matchStartedAt, std::vector<std::string>& lines) {
    using Clock = std::chrono::steady_clock;
    // The limit counts game time since the match began, not real time, and `matchStartedAt` is
    // read anew each frame.
    long frames = 0;
    Clock::time_point next = Clock::now();
    while (!world.quitRequested() && world.clock().time - matchStartedAt < maxSeconds) {
        world.Step(kFrameSeconds);
        ++frames;
        if (realTime) {
            // Deadlines are added up from the start (16666 microseconds each) instead of sleeping
            // a fixed time, so a slow frame is made up by shorter waits after it.
            next += std::chrono::microseconds(static_cast<long>(kFrameSeconds * 1e6));
            std::this_thread::sleep_until(next);
        }
    }
    // Tells the two ways out of the loop apart: no quit request means the time ran out.
    if (!world.quitRequested()) {
        lines.push_back(fmt::format("stopped: a match ran {:.0f} s of game time", maxSeconds));
    }
    return frames;
}

}  // namespace Content::MatchDirector
