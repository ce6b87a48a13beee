#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "server/RoomServer.h"
#include "testing/UdpRelay.h"
#include "testing/WorldFixture.h"

extern char** environ;

// Three bot clients, each the real game in a process of its own, play one online match against
// an in-process server through a relay that delays and drops datagrams both ways. Deaths then
// reach each client late and in different orders; the ranks must not depend on that.
namespace {

using Clock = std::chrono::steady_clock;

// A child process that is killed and reaped if the test ends before it does.
class Child {
public:
    Child(std::vector<std::string> args, const std::filesystem::path& output) {
        std::vector<char*> argv;
        for (std::string& arg : args) {
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
            pid_ = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child() {
        if (running()) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    bool started() const { return pid_ > 0; }
    bool running() const { return pid_ > 0 && !status_.has_value(); }
    // Reaps the child if it has ended.
    void Poll() {
        int status = 0;
        if (running() && ::waitpid(pid_, &status, WNOHANG) == pid_) {
            status_ = status;
        }
    }
    std::optional<int> exitCode() const {
        if (!status_.has_value() || !WIFEXITED(*status_)) {
            return std::nullopt;
        }
        return WEXITSTATUS(*status_);
    }

private:
    pid_t pid_ = -1;
    std::optional<int> status_;
};

struct ClientRun {
    std::filesystem::path events;
    std::filesystem::path output;
    std::optional<int> rank;
    std::vector<std::int32_t> ranking;
    std::optional<std::int32_t> car;
};

std::string Tail(const std::filesystem::path& file, std::size_t lines = 25) {
    std::ifstream in(file);
    std::vector<std::string> all;
    for (std::string line; std::getline(in, line);) {
        all.push_back(line);
    }
    std::string text;
    for (std::size_t i = all.size() > lines ? all.size() - lines : 0; i < all.size(); ++i) {
        text += all[i] + "\n";
    }
    return text;
}

void Read(ClientRun& run) {
    std::ifstream in(run.events);
    for (std::string line; std::getline(in, line);) {
        const nlohmann::json event = nlohmann::json::parse(line, nullptr, false);
        if (event.is_discarded()) {
            continue;
        }
        const std::string kind = event.value("event", "");
        if (kind == "spawn" && event.value("local", false)) {
            run.car = event.value("car", 0);
        } else if (kind == "result") {
            run.rank = event.value("rank", -1);
            if (event.contains("ranking")) {
                run.ranking = event["ranking"].get<std::vector<std::int32_t>>();
            }
        }
    }
}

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
        // No remote configuration is served: the countdown is the default one.
        children.push_back(std::make_unique<Child>(
            std::vector<std::string>{
                VOLTEKA_GAME_BINARY, "--headless", "--bot", "--online", "quick", "--server",
                "127.0.0.1:" + std::to_string(relay.port()), "--config-url",
                "http://127.0.0.1:9/config", "--events", runs[i].events.string(), "--data-dir",
                (dir.path() / name).string(), "--seed", std::to_string(31 + i), "--max-seconds",
                "120"},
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
