#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "BotMatch.h"
#include "server/HttpService.h"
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

// What a test changes in the bots' set-up: where they read their remote configuration and
// the environment they run in (their assets, for rounds of the test's own).
struct BotSetUp {
    std::string configUrl;
    std::vector<std::string> environment;
};

// Starts one bot process a run, each with its own data folder, events and log under `dir`.
void StartBots(const Server::RoomServer& server, const Testing::TempDir& dir,
               std::vector<BattleRoyaleRun>& runs, int firstSeed,
               std::vector<std::unique_ptr<Child>>& children, const BotSetUp& setUp = {}) {
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const std::string name = "client" + std::to_string(i);
        const std::filesystem::path data = dir.path() / name;
        std::filesystem::create_directories(data);
        runs[i].events = dir.path() / (name + ".jsonl");
        runs[i].output = dir.path() / (name + ".log");
        std::vector<std::string> args =
            Args(server.port(), runs[i], data, firstSeed + static_cast<int>(i));
        if (!setUp.configUrl.empty()) {
            const auto url = std::find(args.begin(), args.end(), "--config-url");
            ASSERT_TRUE(url != args.end() && url + 1 != args.end());
            *(url + 1) = setUp.configUrl;
        }
        children.push_back(
            std::make_unique<Child>(std::move(args), runs[i].output, setUp.environment));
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
            // Named by the verdict exactly when it played on; or its car went out on its own
            // screen while the master, not yet told, judged the round with it still in: then
            // it stays out, and says so.
            const bool playedOn = round < rounds || result.value("rank", -1) == 0;
            const bool outBeforeTheVerdict =
                !playedOn && BotMatch::Tail(run.output, 100000)
                                     .find(
                                         "ReceiveRoundOver: isLocalPlayerQualified, state: "
                                         "RoundOverEliminated") != std::string::npos;
            EXPECT_EQ(Contains(verdict, actor), playedOn || outBeforeTheVerdict)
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

// Assets of the shipped ones with rounds of a test's own, under `dir`.
std::filesystem::path AssetsWithRounds(const Testing::TempDir& dir, const char* rounds) {
    const std::filesystem::path assets = dir.path() / "assets";
    std::filesystem::copy(VOLTEKA_ASSETS_DIR, assets, std::filesystem::copy_options::recursive);
    std::ofstream(assets / "modes" / "BattleRoyale.json", std::ios::trunc) << rounds;
    return assets;
}

// The rounds of the master-change test, in the bots' own assets: six cars (the four bots and two
// AI cars) of which five go on, then five of which two go on, then a final of two, on small
// arenas with short countdowns. Round 1 puts out a single car, so round 2 always has three or
// four of the bots in it: its master and at least two others.
constexpr const char* kMasterChangeRounds = R"({
  "onlineFillWithAIs": true,
  "onlineMinPlayers": 4,
  "devBuild_onlineMinPlayers": 4,
  "onlineStartDelay": 2,
  "roundOverContinueDelay": 2,
  "roundSpecs": [
    {"sceneName": "BattleRoyaleRound", "mapSize": 24, "maxPlayers": 6},
    {"sceneName": "BattleRoyaleRound", "mapSize": 24, "maxPlayers": 5},
    {"sceneName": "BattleRoyaleRound", "mapSize": 24, "maxPlayers": 2}
  ]
})";

// The actor number of a client's own car, from its events (its view id is actor × 1000 + n).
std::int64_t LocalActor(const BattleRoyaleRun& run) {
    std::ifstream in(run.events);
    for (std::string line; std::getline(in, line);) {
        const nlohmann::json event = nlohmann::json::parse(line, nullptr, false);
        if (!event.is_discarded() && event.value("event", "") == "spawn" &&
            event.value("local", false)) {
            return event.value("car", 0) / 1000;
        }
    }
    return 0;
}

// The master of round 2 is killed (no goodbye to the server) while round 2 is played: the
// room's next master reports it out, judges the round and plays the final with the others, and
// every client that is left ends the match with its result and the same verdicts as the others.
TEST(BattleRoyaleOnline, WhenTheMasterDiesInRoundTwoANewMasterJudgesItAndTheOthersFinish) {
    Testing::TempDir dir;
    const std::filesystem::path assets = AssetsWithRounds(dir, kMasterChangeRounds);
    // A short start countdown, run again until all four bots are in.
    const std::filesystem::path remote = dir.path() / "remote.json";
    std::ofstream(remote) << R"({"OnlineStartMatchDuration": 3,
                                  "OnlineStartMatchTimerLoopsPlayOffline": 10})";
    Server::HttpService http([] { return Server::Metrics{}; }, remote);
    ASSERT_TRUE(http.Start("127.0.0.1", 0));

    Server::ServerConfig config;
    config.bindAddress = "127.0.0.1";
    config.port = 0;
    Server::RoomServer server(config);
    ASSERT_TRUE(server.Start());

    std::vector<BattleRoyaleRun> runs(4);
    std::vector<std::unique_ptr<Child>> children;
    BotSetUp setUp;
    setUp.configUrl = "http://127.0.0.1:" + std::to_string(http.port()) + "/config";
    setUp.environment = {"VOLTEKA_ASSETS_DIR=" + assets.string()};
    StartBots(server, dir, runs, 91, children, setUp);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(300);
    const auto anyRunning = [&] {
        return std::any_of(children.begin(), children.end(), [](const auto& c) {
            c->Poll();
            return c->running();
        });
    };
    // Round 2's master goes a moment after its round has started.
    std::optional<std::size_t> master;
    std::optional<Clock::time_point> killAt;
    std::optional<std::size_t> killed;
    std::string killedLog;
    while (anyRunning() && Clock::now() < deadline) {
        server.Poll(5);
        if (killed) {
            continue;
        }
        if (!master) {
            for (std::size_t i = 0; i < runs.size(); ++i) {
                const std::string log = ReadAll(runs[i].output);
                const std::size_t round = log.find("(round 2 of 3");
                if (round != std::string::npos &&
                    log.find("[master]", round) < log.find('\n', round)) {
                    master = i;
                    break;
                }
            }
            continue;
        }
        const std::string log = ReadAll(runs[*master].output);
        const std::size_t round = log.find("(round 2 of 3");
        if (!killAt && log.find("state Playing", round) != std::string::npos) {
            killAt = Clock::now() + std::chrono::milliseconds(1500);
        }
        if (killAt && Clock::now() >= *killAt) {
            children[*master]->Kill();
            killed = master;
            killedLog = log.substr(round);
        }
    }
    std::string account;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        Read(runs[i]);
        account += "--- client " + std::to_string(i) + "\n" + BotMatch::Tail(runs[i].output, 40);
    }
    ASSERT_FALSE(anyRunning()) << "a client did not end in time\n" << account;
    ASSERT_TRUE(killed.has_value()) << "round 2 never started with a master\n" << account;
    // It was killed in the middle of round 2, before any verdict on it.
    EXPECT_EQ(killedLog.find("verdict on round 2"), std::string::npos) << killedLog;
    const std::int64_t gone = LocalActor(runs[*killed]);
    ASSERT_NE(gone, 0) << account;

    // One of the others became the master during round 2 and reported the dead one out.
    std::optional<std::size_t> successor;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        if (i == *killed) {
            continue;
        }
        const std::string log = ReadAll(runs[i].output);
        const std::size_t round = log.find("(round 2 of 3");
        const std::size_t took = log.find("OnMasterClientSwitched: this client is the master now");
        if (round != std::string::npos && took != std::string::npos && took > round &&
            log.find("ReportPlayerOut: player " + std::to_string(gone) + " left round 2") !=
                std::string::npos) {
            successor = i;
        }
    }
    ASSERT_TRUE(successor.has_value()) << "no new master reported player " << gone << " out\n"
                                       << account;

    // The others finished with their results, and every verdict they heard is the same.
    const std::map<int, std::size_t> places = {{1, 5}, {2, 2}, {3, 1}};
    std::map<int, std::vector<std::int64_t>> agreed;
    int inRoundTwo = 0;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const BattleRoyaleRun& run = runs[i];
        if (i == *killed) {
            continue;
        }
        EXPECT_EQ(children[i]->exitCode(), 0) << "client " << i << "\n" << account;
        ASSERT_TRUE(run.result.has_value()) << "client " << i << "\n" << account;
        const nlohmann::json& result = *run.result;
        EXPECT_TRUE(result.value("online", false)) << account;
        const int rounds = result.value("rounds", 0);
        const int rank = result.value("rank", -1);
        const int points = result.value("points", -1);
        const std::string line = "result: mode=battle-royale rank=" + std::to_string(rank) +
                                 " points=" + std::to_string(points) +
                                 " best=" + std::to_string(result.value("best", -1));
        EXPECT_NE(BotMatch::Tail(run.output, 1000).find(line), std::string::npos) << line;
        inRoundTwo += rounds >= 2 ? 1 : 0;
        for (int round = 1; round <= rounds; ++round) {
            ASSERT_TRUE(run.verdicts.count(round)) << "client " << i << " round " << round << "\n"
                                                   << account;
            const std::vector<std::int64_t>& verdict = run.verdicts.at(round);
            EXPECT_EQ(verdict.size(), places.at(round)) << "client " << i << " round " << round;
            if (agreed.count(round)) {
                EXPECT_EQ(verdict, agreed.at(round)) << "client " << i << " round " << round;
            } else {
                agreed[round] = verdict;
            }
        }
    }
    EXPECT_GE(inRoundTwo, 2) << account;
    // The dead master qualified nobody: it is out of round 2, and it heard round 1 as the others.
    ASSERT_TRUE(agreed.count(2)) << account;
    EXPECT_FALSE(Contains(agreed.at(2), gone)) << account;
    ASSERT_TRUE(runs[*killed].verdicts.count(1)) << account;
    EXPECT_EQ(runs[*killed].verdicts.at(1), agreed.at(1)) << account;
    EXPECT_TRUE(Contains(agreed.at(1), gone)) << account;
}

// Two players, four cars, short rounds.
constexpr const char* kInviteRounds = R"({
  "onlineFillWithAIs": true,
  "onlineMinPlayers": 2,
  "devBuild_onlineMinPlayers": 2,
  "onlineStartDelay": 2,
  "roundOverContinueDelay": 2,
  "roundSpecs": [
    {"sceneName": "BattleRoyaleRound", "mapSize": 24, "maxPlayers": 4},
    {"sceneName": "BattleRoyaleRound", "mapSize": 24, "maxPlayers": 3},
    {"sceneName": "BattleRoyaleRound", "mapSize": 24, "maxPlayers": 2}
  ]
})";

// A player makes a private battle-royale room: its invite link is printed, and a friend whose
// game opens the link (in battle royale) joins that very room; both play the match through.
TEST(BattleRoyaleOnline, APrivateRoomsInviteLinkBringsAFriendIntoItsMatch) {
    Testing::TempDir dir;
    const std::filesystem::path assets = AssetsWithRounds(dir, kInviteRounds);
    const std::filesystem::path remote = dir.path() / "remote.json";
    std::ofstream(remote) << R"({"OnlineStartMatchDuration": 4,
                                  "OnlineStartMatchTimerLoopsPlayOffline": 10})";
    Server::HttpService http([] { return Server::Metrics{}; }, remote);
    ASSERT_TRUE(http.Start("127.0.0.1", 0));
    Server::ServerConfig config;
    config.bindAddress = "127.0.0.1";
    config.port = 0;
    Server::RoomServer server(config);
    ASSERT_TRUE(server.Start());

    const std::string configUrl = "http://127.0.0.1:" + std::to_string(http.port()) + "/config";
    const std::vector<std::string> environment = {"VOLTEKA_ASSETS_DIR=" + assets.string()};
    std::vector<BattleRoyaleRun> runs(2);
    std::vector<std::unique_ptr<Child>> children;
    const auto start = [&](std::size_t i, const std::string& url) {
        const std::string name = i == 0 ? "inviter" : "invitee";
        const std::filesystem::path data = dir.path() / name;
        std::filesystem::create_directories(data);
        runs[i].events = dir.path() / (name + ".jsonl");
        runs[i].output = dir.path() / (name + ".log");
        std::vector<std::string> args =
            Args(server.port(), runs[i], data, 101 + static_cast<int>(i));
        const auto online = std::find(args.begin(), args.end(), "--online");
        ASSERT_TRUE(online != args.end() && online + 1 != args.end());
        if (url.empty()) {
            *(online + 1) = "create";
        } else {
            args.erase(online, online + 2);
            args.insert(args.end(), {"--open-url", url});
        }
        const auto config = std::find(args.begin(), args.end(), "--config-url");
        ASSERT_TRUE(config != args.end() && config + 1 != args.end());
        *(config + 1) = configUrl;
        children.push_back(std::make_unique<Child>(std::move(args), runs[i].output, environment));
        ASSERT_TRUE(children.back()->started()) << name;
    };
    start(0, {});
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(240);
    const auto anyRunning = [&] {
        return std::any_of(children.begin(), children.end(), [](const auto& c) {
            c->Poll();
            return c->running();
        });
    };
    std::string invite;
    while (anyRunning() && Clock::now() < deadline) {
        server.Poll(5);
        if (!invite.empty()) {
            continue;
        }
        const std::string log = ReadAll(runs[0].output);
        const std::size_t at = log.find("invite: ");
        const std::size_t end = at != std::string::npos ? log.find('\n', at) : at;
        if (end != std::string::npos) {
            invite = log.substr(at + 8, end - at - 8);
            start(1, invite);
            ASSERT_FALSE(::testing::Test::HasFatalFailure());
        }
    }
    std::string account;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        Read(runs[i]);
        account += "--- client " + std::to_string(i) + "\n" + BotMatch::Tail(runs[i].output, 40);
    }
    ASSERT_FALSE(anyRunning()) << "a client did not end in time\n" << account;
    ASSERT_FALSE(invite.empty()) << "no invite link was shared\n" << account;
    ASSERT_EQ(children.size(), 2u);
    std::set<std::string> rooms;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        EXPECT_EQ(children[i]->exitCode(), 0) << "client " << i << "\n" << account;
        ASSERT_TRUE(runs[i].result.has_value()) << "client " << i << "\n" << account;
        EXPECT_TRUE(runs[i].result->value("online", false)) << account;
        EXPECT_EQ(runs[i].result->value("mode", ""), "battle-royale") << account;
        rooms.insert(runs[i].result->value("room", ""));
        ASSERT_TRUE(runs[i].verdicts.count(1)) << "client " << i << "\n" << account;
    }
    EXPECT_EQ(rooms.size(), 1u) << account;
    // The friend's game read the link and joined the inviter's room by it.
    EXPECT_NE(ReadAll(runs[1].output).find("invite link: joining room " + *rooms.begin()),
              std::string::npos)
        << account;
    EXPECT_EQ(runs[0].verdicts.at(1), runs[1].verdicts.at(1)) << account;
}

}  // namespace
