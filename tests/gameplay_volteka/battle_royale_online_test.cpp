#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "BotMatch.h"
#include "server/RoomServer.h"
#include "testing/WorldFixture.h"

// Four battle-royale bots press quick play together against an in-process server and play a
// whole match of rounds: every client agrees on who qualified from each round, every player the
// master named plays the next round and nobody else does, and each ends with its result.
namespace {

using Clock = std::chrono::steady_clock;
using BotMatch::Child;

struct BattleRoyaleRun {
    std::filesystem::path events;
    std::filesystem::path output;
    // The verdict on each round this client saw: the qualified cars' ids.
    std::map<int, std::vector<std::int64_t>> verdicts;
    // Distinct cars spawned per round.
    std::map<int, std::set<std::int32_t>> spawned;
    std::optional<nlohmann::json> result;
};

void Read(BattleRoyaleRun& run) {
    std::ifstream in(run.events);
    for (std::string line; std::getline(in, line);) {
        const nlohmann::json event = nlohmann::json::parse(line, nullptr, false);
        if (event.is_discarded()) {
            continue;
        }
        const std::string kind = event.value("event", "");
        if (kind == "qualified") {
            run.verdicts[event.value("round", 0)] =
                event["qualified"].get<std::vector<std::int64_t>>();
        } else if (kind == "spawn") {
            run.spawned[event.value("round", 0)].insert(event.value("car", 0));
        } else if (kind == "result") {
            run.result = event;
        }
    }
}

std::vector<std::string> Args(std::uint16_t port, const BattleRoyaleRun& run,
                              const std::filesystem::path& data, int seed) {
    BotMatch::ClientRun client;
    client.events = run.events;
    std::vector<std::string> args = BotMatch::QuickBotArgs(port, client, data, seed);
    // A match of three rounds takes longer than a classic match.
    const auto limit = std::find(args.begin(), args.end(), "--max-seconds");
    if (limit != args.end() && limit + 1 != args.end()) {
        *(limit + 1) = "200";
    }
    args.insert(args.end(), {"--mode", "battle-royale"});
    return args;
}

bool Contains(const std::vector<std::int64_t>& ids, std::int64_t id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// Starts one bot process a run, each with its own data folder, events and log under `dir`.
void StartBots(const Server::RoomServer& server, const Testing::TempDir& dir,
               std::vector<BattleRoyaleRun>& runs, int firstSeed,
               std::vector<std::unique_ptr<Child>>& children) {
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const std::string name = "client" + std::to_string(i);
        const std::filesystem::path data = dir.path() / name;
        std::filesystem::create_directories(data);
        runs[i].events = dir.path() / (name + ".jsonl");
        runs[i].output = dir.path() / (name + ".log");
        children.push_back(std::make_unique<Child>(
            Args(server.port(), runs[i], data, firstSeed + static_cast<int>(i)), runs[i].output));
        ASSERT_TRUE(children.back()->started()) << name;
    }
}

TEST(BattleRoyaleOnline, FourBotsPlayAWholeMatchAndAgreeOnEveryVerdict) {
    Server::ServerConfig config;
    config.bindAddress = "127.0.0.1";
    config.port = 0;
    Server::RoomServer server(config);
    ASSERT_TRUE(server.Start());

    Testing::TempDir dir;
    std::vector<BattleRoyaleRun> runs(4);
    std::vector<std::unique_ptr<Child>> children;
    StartBots(server, dir, runs, 71, children);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(300);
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
        account += "--- client " + std::to_string(i) + "\n" + BotMatch::Tail(runs[i].output);
    }
    ASSERT_FALSE(anyRunning()) << "a client did not end in time\n" << account;

    const std::map<int, int> cars = {{1, 16}, {2, 8}, {3, 4}};
    const std::map<int, std::size_t> places = {{1, 8}, {2, 4}, {3, 1}};
    std::map<int, std::vector<std::int64_t>> agreed;
    std::set<std::string> rooms;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const BattleRoyaleRun& run = runs[i];
        EXPECT_EQ(children[i]->exitCode(), 0) << "client " << i << "\n" << account;
        ASSERT_TRUE(run.result.has_value()) << "client " << i << "\n" << account;
        const nlohmann::json& result = *run.result;
        ASSERT_TRUE(result.value("online", false)) << account;
        rooms.insert(result.value("room", ""));
        const int rounds = result.value("rounds", 0);
        const std::int64_t actor = result.value("actor", 0);
        ASSERT_GE(rounds, 1);
        ASSERT_LE(rounds, 3);
        for (int round = 1; round <= rounds; ++round) {
            // Every car of the round, the AI cars the master added included, on every client.
            EXPECT_EQ(run.spawned.count(round) ? run.spawned.at(round).size() : 0u,
                      static_cast<std::size_t>(cars.at(round)))
                << "client " << i << " round " << round << "\n"
                << account;
            // It heard the verdict on every round it played, and it is the others' verdict.
            ASSERT_TRUE(run.verdicts.count(round)) << "client " << i << " round " << round << "\n"
                                                   << account;
            const std::vector<std::int64_t>& verdict = run.verdicts.at(round);
            EXPECT_EQ(verdict.size(), places.at(round)) << "round " << round;
            if (agreed.count(round)) {
                EXPECT_EQ(verdict, agreed.at(round)) << "client " << i << " round " << round;
            } else {
                agreed[round] = verdict;
            }
            // Named by the verdict exactly when it played on.
            EXPECT_EQ(Contains(verdict, actor), round < rounds || result.value("rank", -1) == 0)
                << "client " << i << " round " << round << "\n"
                << account;
        }
        // Points: one per round survived before the last, then the last round's place.
        const int rank = result.value("rank", -1);
        const int points = result.value("points", -1);
        if (rounds == 3) {
            EXPECT_EQ(points, 2 + (rank == 0 ? 10 : rank == 1 ? 6 : rank == 2 ? 3 : 1)) << account;
        } else {
            EXPECT_EQ(rank, 3);
            EXPECT_EQ(points, rounds);
        }
        const std::string line = "result: mode=battle-royale rank=" + std::to_string(rank) +
                                 " points=" + std::to_string(points) +
                                 " best=" + std::to_string(result.value("best", -1));
        EXPECT_NE(BotMatch::Tail(run.output, 1000).find(line), std::string::npos) << line;
    }
    EXPECT_EQ(rooms.size(), 1u) << account;
    // The rounds were played in order (all four may be out in the first), and a last round ranks
    // at most one winner.
    ASSERT_TRUE(agreed.count(1)) << account;
    EXPECT_TRUE(agreed.count(2) || !agreed.count(3)) << account;
    const int winners = static_cast<int>(std::count_if(runs.begin(), runs.end(), [](const auto& r) {
        return r.result && r.result->value("rounds", 0) == 3 && r.result->value("rank", -1) == 0;
    }));
    EXPECT_LE(winners, 1);
}

std::string ReadAll(const std::filesystem::path& file) {
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A player whose client dies while its round counts down: the master reports that player out,
// the round ends without them and the others play on to their results.
TEST(BattleRoyaleOnline, APlayerWhoLeavesMidRoundIsReportedOutByTheMaster) {
    Server::ServerConfig config;
    config.bindAddress = "127.0.0.1";
    config.port = 0;
    Server::RoomServer server(config);
    ASSERT_TRUE(server.Start());

    Testing::TempDir dir;
    std::vector<BattleRoyaleRun> runs(3);
    std::vector<std::unique_ptr<Child>> children;
    StartBots(server, dir, runs, 81, children);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(300);
    const auto anyRunning = [&] {
        return std::any_of(children.begin(), children.end(), [](const auto& c) {
            c->Poll();
            return c->running();
        });
    };
    // The first client that is not the master goes once its first round counts down.
    std::optional<std::size_t> victim;
    std::optional<std::size_t> master;
    while (anyRunning() && Clock::now() < deadline) {
        server.Poll(5);
        if (victim) {
            continue;
        }
        for (std::size_t i = 0; i < runs.size(); ++i) {
            const std::string log = ReadAll(runs[i].output);
            const std::size_t round = log.find("(round 1 of 3");
            if (round == std::string::npos) {
                continue;
            }
            const bool isMaster = log.find("[master]", round) < log.find('\n', round);
            if (isMaster) {
                master = i;
            } else if (log.find("state WaitPlaying", round) != std::string::npos) {
                victim = i;
                children[i]->Kill();
                break;
            }
        }
    }
    std::string account;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        Read(runs[i]);
        account += "--- client " + std::to_string(i) + "\n" + BotMatch::Tail(runs[i].output);
    }
    ASSERT_FALSE(anyRunning()) << "a client did not end in time\n" << account;
    ASSERT_TRUE(victim.has_value()) << account;
    ASSERT_TRUE(master.has_value()) << account;

    // The victim's own car carries its actor number in its view id.
    std::int64_t gone = 0;
    {
        std::ifstream in(runs[*victim].events);
        for (std::string line; std::getline(in, line);) {
            const nlohmann::json event = nlohmann::json::parse(line, nullptr, false);
            if (!event.is_discarded() && event.value("event", "") == "spawn" &&
                event.value("local", false)) {
                gone = event.value("car", 0) / 1000;
                break;
            }
        }
    }
    ASSERT_NE(gone, 0) << account;
    EXPECT_NE(ReadAll(runs[*master].output)
                  .find("ReportPlayerOut: player " + std::to_string(gone) + " left round 1"),
              std::string::npos)
        << account;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        if (i == *victim) {
            continue;
        }
        EXPECT_EQ(children[i]->exitCode(), 0) << "client " << i << "\n" << account;
        ASSERT_TRUE(runs[i].result.has_value()) << account;
        ASSERT_TRUE(runs[i].verdicts.count(1)) << account;
        EXPECT_FALSE(Contains(runs[i].verdicts.at(1), gone)) << account;
        EXPECT_EQ(runs[i].verdicts.at(1).size(), 8u) << account;
    }
}

}  // namespace
