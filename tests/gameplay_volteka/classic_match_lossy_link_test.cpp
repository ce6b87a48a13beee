#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "BotMatch.h"
#include "server/RoomServer.h"
#include "testing/UdpRelay.h"
#include "testing/WorldFixture.h"

// Three bot clients, each the real game in a process of its own, play one online match against
// an in-process server through a relay that delays and drops datagrams both ways. Deaths then
// reach each client late and in different orders; the ranks must not depend on that.
namespace {

using Clock = std::chrono::steady_clock;

using BotMatch::Child;
using BotMatch::ClientRun;
using BotMatch::Read;
using BotMatch::Tail;

TEST(ClassicMatchLossyLink, EveryClientReportsTheSameRanksAndOneWinner) {
    Server::ServerConfig config;
    config.bindAddress = "127.0.0.1";
    config.port = 0;
    Server::RoomServer server(config);
    ASSERT_TRUE(server.Start());

    Testing::UdpRelay::Options link;
    link.serverPort = server.port();
    link.up = {60, 6};
    link.down = {60, 6};
    link.seed = 20260;
    Testing::UdpRelay relay(link);
    ASSERT_TRUE(relay.started());

    Testing::TempDir dir;
    std::vector<ClientRun> runs(3);
    std::vector<std::unique_ptr<Child>> children;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const std::string name = "client" + std::to_string(i);
        runs[i].events = dir.path() / (name + ".jsonl");
        runs[i].output = dir.path() / (name + ".log");
        children.push_back(
            std::make_unique<Child>(BotMatch::QuickBotArgs(relay.port(), runs[i], dir.path() / name,
                                                           31 + static_cast<int>(i)),
                                    runs[i].output));
        ASSERT_TRUE(children.back()->started()) << name;
    }

    // The server runs on this thread until every client has ended, within a bound.
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(240);
    const auto anyRunning = [&] {
        return std::any_of(children.begin(), children.end(), [](const auto& c) {
            c->Poll();
            return c->running();
        });
    };
    while (anyRunning() && Clock::now() < deadline) {
        server.Poll(5);
    }

    std::string account;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        Read(runs[i]);
        account += "--- client " + std::to_string(i) + "\n" + Tail(runs[i].output);
    }
    const Testing::UdpRelay::Counts counts = relay.counts();
    account += "relay: up " + std::to_string(counts.up) + " (dropped " +
               std::to_string(counts.upDropped) + "), down " + std::to_string(counts.down) +
               " (dropped " + std::to_string(counts.downDropped) + ")\n";
    EXPECT_GT(counts.upDropped + counts.downDropped, 0u) << account;

    ASSERT_FALSE(anyRunning()) << "a client did not end in time\n" << account;
    std::vector<int> ranks;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const ClientRun& run = runs[i];
        EXPECT_EQ(children[i]->exitCode(), 0) << account;
        ASSERT_TRUE(run.rank.has_value()) << "client " << i << " has no rank\n" << account;
        ASSERT_TRUE(run.car.has_value()) << account;
        // Three players and the master's AI car, each in the ranking once.
        ASSERT_EQ(run.ranking.size(), 4u) << account;
        EXPECT_EQ(run.ranking, runs.front().ranking) << "client " << i << "\n" << account;
        const auto own = std::find(run.ranking.begin(), run.ranking.end(), *run.car);
        ASSERT_NE(own, run.ranking.end()) << account;
        EXPECT_EQ(*run.rank, own - run.ranking.begin()) << "client " << i << "\n" << account;
        ranks.push_back(*run.rank);
    }
    std::sort(ranks.begin(), ranks.end());
    EXPECT_EQ(std::adjacent_find(ranks.begin(), ranks.end()), ranks.end()) << account;
    EXPECT_LE(std::count(ranks.begin(), ranks.end(), 0), 1) << account;
}

}  // namespace
