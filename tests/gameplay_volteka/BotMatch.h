#pragma once

// The real game run as bot clients in processes of their own, and what their events files say.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace BotMatch {

// A child process that is killed and reaped if the test ends before it does.
class Child {
public:
    // `environment`: NAME=VALUE entries the child sees on top of (and before) this process's.
    Child(std::vector<std::string> args, const std::filesystem::path& output,
          std::vector<std::string> environment = {}) {
        std::vector<char*> argv;
        for (std::string& arg : args) {
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (std::string& entry : environment) {
            envp.push_back(entry.data());
        }
        for (char** entry = environ; *entry != nullptr; ++entry) {
            const std::string_view inherited(*entry);
            const bool replaced =
                std::any_of(environment.begin(), environment.end(), [&](const std::string& e) {
                    const std::size_t name = e.find('=');
                    return name != std::string::npos &&
                           inherited.substr(0, name + 1) == std::string_view(e).substr(0, name + 1);
                });
            if (!replaced) {
                envp.push_back(*entry);
            }
        }
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) {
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
    // As a crash or a pulled cable would: no goodbye to the server.
    void Kill() {
        if (running()) {
            ::kill(pid_, SIGKILL);
        }
    }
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
    // Every car this client added to its match, its own included.
    std::set<std::int32_t> spawned;
    // The name each car showed on this client, and which cars are the room's AI cars.
    std::map<std::int32_t, std::string> names;
    std::set<std::int32_t> ai;
    bool online = false;
};

inline std::string Tail(const std::filesystem::path& file, std::size_t lines = 25) {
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

inline void Read(ClientRun& run) {
    std::ifstream in(run.events);
    for (std::string line; std::getline(in, line);) {
        const nlohmann::json event = nlohmann::json::parse(line, nullptr, false);
        if (event.is_discarded()) {
            continue;
        }
        const std::string kind = event.value("event", "");
        if (kind == "spawn") {
            run.spawned.insert(event.value("car", 0));
            if (event.contains("name")) {
                run.names[event.value("car", 0)] = event.value("name", "");
            }
            // The room owns its AI cars; a bot's own car is AI-driven but a player's.
            if (event.value("owner", -1) == 0) {
                run.ai.insert(event.value("car", 0));
            }
            if (event.value("local", false)) {
                run.car = event.value("car", 0);
            }
        } else if (kind == "result") {
            run.rank = event.value("rank", -1);
            run.online = event.value("online", false);
            if (event.contains("ranking")) {
                run.ranking = event["ranking"].get<std::vector<std::int32_t>>();
            }
        }
    }
}

// A bot of the game that plays one online match by quick play against 127.0.0.1:port.
inline std::vector<std::string> QuickBotArgs(std::uint16_t port, const ClientRun& run,
                                             const std::filesystem::path& dataDir, int seed) {
    // No remote configuration is served: the countdown is the default one.
    return {VOLTEKA_GAME_BINARY,
            "--headless",
            "--bot",
            "--online",
            "quick",
            "--server",
            "127.0.0.1:" + std::to_string(port),
            "--config-url",
            "http://127.0.0.1:9/config",
            "--events",
            run.events.string(),
            "--data-dir",
            dataDir.string(),
            "--seed",
            std::to_string(seed),
            "--max-seconds",
            "120"};
}

}  // namespace BotMatch
