#pragma once

// A real redis-server for the directory's tests: a child process on a free loopback port, with
// nothing saved to disk. Tests skip, saying why, where the binary is missing.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "server/fleet/RedisConnection.h"

namespace Testing {

inline std::string RedisServerBinary() {
    if (const char* given = std::getenv("VOLTEKA_REDIS_SERVER")) {
        return given;
    }
    for (const char* dir : {"/usr/bin", "/usr/local/bin", "/usr/sbin"}) {
        const std::filesystem::path candidate = std::filesystem::path(dir) / "redis-server";
        if (access(candidate.c_str(), X_OK) == 0) {
            return candidate.string();
        }
    }
    return {};
}

// A TCP port nobody listens on now (the kernel's pick for an ephemeral bind).
inline std::uint16_t FreeTcpPort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    std::uint16_t port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port = ntohs(address.sin_port);
    }
    close(fd);
    return port;
}

class RedisProcess {
public:
    RedisProcess() : binary_(RedisServerBinary()) {}
    ~RedisProcess() { Stop(); }
    RedisProcess(const RedisProcess&) = delete;
    RedisProcess& operator=(const RedisProcess&) = delete;

    bool available() const { return !binary_.empty(); }
    std::uint16_t port() const { return port_; }
    Server::Fleet::RedisEndpoint Endpoint() const {
        Server::Fleet::RedisEndpoint e;
        e.host = "127.0.0.1";
        e.port = port_;
        e.connectTimeoutMs = 500;
        e.commandTimeoutMs = 1000;
        return e;
    }

    // Starts on a fresh free port, or on the last one again (a restart), and waits until it
    // answers.
    bool Start(bool samePort = false) {
        for (int attempt = 0; attempt < 5; ++attempt) {
            if (!samePort || port_ == 0) {
                port_ = FreeTcpPort();
            }
            if (Spawn() && WaitUntilAnswering()) {
                return true;
            }
            Stop();
        }
        return false;
    }
    // At once, as a crash would: everything it held is gone.
    void Stop() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }

private:
    bool Spawn() {
        const std::string port = std::to_string(port_);
        std::vector<std::string> args = {binary_,     "--port",      port,     "--bind",
                                         "127.0.0.1", "--save",      "",       "--appendonly",
                                         "no",        "--daemonize", "no",     "--logfile",
                                         "",          "--loglevel",  "warning"};
        pid_ = fork();
        if (pid_ == 0) {
            // A test that crashes takes its Redis with it.
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            const int devnull = ::open("/dev/null", O_WRONLY);
            if (devnull >= 0) {
                dup2(devnull, STDOUT_FILENO);
                dup2(devnull, STDERR_FILENO);
            }
            std::vector<char*> argv;
            for (auto& a : args) {
                argv.push_back(a.data());
            }
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        return pid_ > 0;
    }
    bool WaitUntilAnswering() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;  // it exited: the port was taken
                return false;
            }
            Server::Fleet::RedisConnection probe(Endpoint());
            auto reply = probe.Command({"PING"});
            if (reply && reply->text == "PONG") {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    std::string binary_;
    std::uint16_t port_ = 0;
    pid_t pid_ = -1;
};

// The skip every directory test starts with.
#define VOLTEKA_REQUIRE_REDIS(process)                                                       \
    do {                                                                                     \
        if (!(process).available()) {                                                        \
            GTEST_SKIP() << "redis-server is not installed (deps/debian-packages.txt lists " \
                            "it): the directory's tests need a real one";                    \
        }                                                                                    \
        ASSERT_TRUE((process).Start()) << "redis-server did not start";                      \
    } while (false)

}  // namespace Testing
