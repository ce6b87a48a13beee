/*
 * Runs a room server in the test itself and starts three bot clients against it, each with a data
 * directory whose settings already hold a nickname. The test's own loop polls both the children
 * and the server. Once the children have ended, their event files are read into the runs, and the
 * car names each one saw are checked against the chosen nicknames and against the first client's
 * view.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "BotMatch.h"
#include "engine/Settings.h"
#include "network/Nickname.h"
#include "server/RoomServer.h"
#include "testing/WorldFixture.h"

// Three bot clients with nicknames of their own play one online match: every client names each
// player's car with that player's own nickname, and its AI cars with default-style names.
namespace {

using Clock = std::chrono::steady_clock;
using BotMatch::Child;
using BotMatch::ClientRun;

TEST(OnlineNames, EveryClientShowsEachPlayersOwnNickname) {
    Server::ServerConfig config;
    config.bindAddress = "127.0.0.1";
    // Port 0 lets the system pick a free port; the clients are given the one the server reports
    // after Start.
    config.port = 0;
    Server::RoomServer server(config);
    ASSERT_TRUE(server.Start());

    const std::vector<std::string> nicknames = {"Ada", "Bob", "Cyrano"};
    Testing::TempDir dir;
    std::vector<ClientRun> runs(nicknames.size());
    std::vector<std::unique_ptr<Child>> children;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const std::string name = "client" + std::to_string(i);
        const std::filesystem::path data = dir.path() / name;
        std::filesystem::create_directories(data);
        // The nickname each player chose in an earlier run.
        ASSERT_TRUE(Engine::Settings::Open(data / "settings.db"));
        Engine::Settings::SetString(GameKit::Nickname::Key, nicknames[i]);
        // The store is shared by the whole process, so it is closed before the next round opens
        // another client's file, and before the child starts on this data directory.
        Engine::Settings::Close();
        runs[i].events = dir.path() / (name + ".jsonl");
        runs[i].output = dir.path() / (name + ".log");
        children.push_back(std::make_unique<Child>(
            BotMatch::QuickBotArgs(server.port(), runs[i], data, 61 + static_cast<int>(i)),
            runs[i].output));
        ASSERT_TRUE(children.back()->started()) << name;
    }
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(240);
    // any_of stops at the first child still running, so a later child is polled only once those
    // before it have ended. That is enough to tell whether one is left.
    const auto anyRunning = [&] {
        return std::any_of(children.begin(), children.end(), [](const auto& c) {
            c->Poll();
            return c->running();
        });
    };
    // The server advances only through these Poll calls, so the loop must keep turning while
    // clients play.
    while (anyRunning() && Clock::now() < deadline) {
        server.Poll(5);
    }
    // The output tails are gathered before the first check on the runs, so each failure below can
    // show what all three clients printed.
    std::string account;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        BotMatch::Read(runs[i]);
        account += "--- client " + std::to_string(i) + "\n" + BotMatch::Tail(runs[i].output);
    }
    ASSERT_FALSE(anyRunning()) << "a client did not end in time\n" << account;

    for (std::size_t i = 0; i < runs.size(); ++i) {
        const ClientRun& run = runs[i];
        ASSERT_TRUE(run.online) << account;
        // Must be an ASSERT: the next check dereferences the optional.
        ASSERT_TRUE(run.car.has_value()) << account;
        // Its own car carries its own nickname.
        EXPECT_EQ(run.names.at(*run.car), nicknames[i]) << "client " << i << "\n" << account;
        std::set<std::string> players;
        for (const auto& [car, name] : run.names) {
            if (run.ai.count(car) == 0) {
                players.insert(name);
                // The same name on every client.
                EXPECT_EQ(name, runs.front().names.at(car)) << "car " << car << "\n" << account;
            } else {
                // rfind from position 0 can match only at the start, so this is a prefix test.
                // "Player" has 6 characters, which leaves 4 more for a length of 10.
                EXPECT_EQ(name.rfind("Player", 0), 0u) << name;
                EXPECT_EQ(name.size(), 10u) << name;
            }
        }
        // Comparing whole sets catches a missing player as well as a foreign name among the cars
        // that are not AI.
        EXPECT_EQ(players, std::set<std::string>(nicknames.begin(), nicknames.end()))
            << "client " << i << "\n"
            << account;
    }
}

}  // namespace
