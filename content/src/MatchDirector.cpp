#include "MatchDirector.h"

#include <fmt/format.h>

#include <cmath>
#include <thread>

#include "CarAccount.h"
#include "engine/Time.h"
#include "framework/Game.h"
#include "network/NetworkManager.h"
#include "players/PlayerController.h"

namespace Content::MatchDirector {

namespace {

using GameKit::NetworkManager;

constexpr float kFrameSeconds = 1.f / 60.f;

}  // namespace

Record::Record(std::vector<std::string>& lines, std::function<void(const std::string&)> onLine)
    : lines_(lines), onLine_(std::move(onLine)) {}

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
        onLine_(line);
    }
    lines_.push_back(std::move(line));
}

void Record::Event(nlohmann::json json, int match) {
    if (!events_) {
        return;
    }
    json["t"] = std::round(Now() * 1000.0) / 1000.0;
    json["match"] = match;
    if (fields_) {
        fields_(json);
    }
    *events_ << json.dump() << '\n';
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

long StepFrames(Engine::World& world, bool realTime, double maxSeconds,
                const double& matchStartedAt, std::vector<std::string>& lines) {
    using Clock = std::chrono::steady_clock;
    long frames = 0;
    Clock::time_point next = Clock::now();
    while (!world.quitRequested() && world.clock().time - matchStartedAt < maxSeconds) {
        world.Step(kFrameSeconds);
        ++frames;
        if (realTime) {
            next += std::chrono::microseconds(static_cast<long>(kFrameSeconds * 1e6));
            std::this_thread::sleep_until(next);
        }
    }
    if (!world.quitRequested()) {
        lines.push_back(fmt::format("stopped: a match ran {:.0f} s of game time", maxSeconds));
    }
    return frames;
}

}  // namespace Content::MatchDirector
