// Three bots, each wearing a skin of its own, in one online room: every client shows every
// player's car in the model that player chose.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "BotMatch.h"
#include "engine/Settings.h"
#include "progression/skins/SkinCatalog.h"
#include "server/RoomServer.h"
#include "testing/WorldFixture.h"

namespace {

using BotMatch::Child;
using BotMatch::ClientRun;
using Clock = std::chrono::steady_clock;

// What one client's events say about the players' cars: the owner of its own car and the last
// model it showed for each player's car, by owner.
struct ModelsSeen {
    std::int32_t self = 0;
    std::map<std::int32_t, std::string> byOwner;
};

ModelsSeen ReadModels(const std::filesystem::path& events) {
    ModelsSeen seen;
    std::ifstream in(events);
    for (std::string line; std::getline(in, line);) {
        const nlohmann::json event = nlohmann::json::parse(line, nullptr, false);
        if (event.is_discarded() || !event.is_object()) {
            continue;
        }
        const std::int32_t owner = event.value("owner", 0);
        const std::string kind = event.value("event", "");
        if (owner == 0 || (kind != "model" && kind != "spawn") || !event.contains("model")) {
            continue;
        }
        if (event.value("local", false)) {
            seen.self = owner;
        }
        seen.byOwner[owner] = event.value("model", "");
    }
    return seen;
}

TEST(CarSkinsOnline, EveryClientShowsEachPlayersChosenModel) {
    Server::ServerConfig config;
    config.bindAddress = "127.0.0.1";
    config.port = 0;
    Server::RoomServer server(config);
    ASSERT_TRUE(server.Start());

    // Skins of three different models, unlocked in each bot's settings beforehand.
    const std::vector<std::pair<std::string, std::string>> skins = {
        {"truck-charcoal", "Truck"}, {"buggy-lime", "Buggy"}, {"van-teal", "Van"}};
    Testing::TempDir dir;
    std::vector<ClientRun> runs(skins.size());
    std::vector<std::unique_ptr<Child>> children;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const std::string name = "client" + std::to_string(i);
        const std::filesystem::path data = dir.path() / name;
        ASSERT_TRUE(Engine::Settings::Open(data / "settings.db"));
        Engine::Settings::SetInt(Progression::UnlockedKey(skins[i].first), 1);
        Engine::Settings::Close();
        runs[i].events = dir.path() / (name + ".jsonl");
        runs[i].output = dir.path() / (name + ".log");
        std::vector<std::string> args =
            BotMatch::QuickBotArgs(server.port(), runs[i], data, 71 + static_cast<int>(i));
        args.insert(args.end(), {"--skin", skins[i].first});
        children.push_back(std::make_unique<Child>(args, runs[i].output));
        ASSERT_TRUE(children.back()->started()) << name;
    }

    // Every client must know its own player and show all three players' cars in their models;
    // the match need not be played out for that.
    const auto agreed = [&] {
        std::map<std::int32_t, std::string> chosen;
        std::vector<ModelsSeen> seen;
        for (std::size_t i = 0; i < runs.size(); ++i) {
            seen.push_back(ReadModels(runs[i].events));
            if (seen.back().self == 0) {
                return false;
            }
            chosen[seen.back().self] = skins[i].second;
        }
        return chosen.size() == runs.size() &&
               std::all_of(seen.begin(), seen.end(),
                           [&](const ModelsSeen& s) { return s.byOwner == chosen; });
    };
    const auto anyRunning = [&] {
        return std::any_of(children.begin(), children.end(), [](const auto& c) {
            c->Poll();
            return c->running();
        });
    };
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(90);
    bool done = false;
    while (!(done = agreed()) && anyRunning() && Clock::now() < deadline) {
        server.Poll(5);
    }
    std::string account;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const ModelsSeen s = ReadModels(runs[i].events);
        account += "--- client " + std::to_string(i) + " (#" + std::to_string(s.self) + ")";
        for (const auto& [owner, model] : s.byOwner) {
            account += " #" + std::to_string(owner) + "=" + model;
        }
        account += "\n" + BotMatch::Tail(runs[i].output);
    }
    EXPECT_TRUE(done) << account;
}

}  // namespace
