/*
 * Starts the server binary with its output and error streams joined in one pipe, and lets a test
 * follow it from outside. WaitFor is what reads the pipe, adding to output; Port then searches the
 * text gathered so far, so wait for the line with the port first. Wait collects the exit status,
 * and the destructor kills and reaps a child that is still running.
 */
#pragma once

#include <signal.h>
#include <sys/select.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace Testing {

// volteka-server as a child process on free ports, the way it runs in production.
class ServerProcess {
public:
    explicit ServerProcess(std::vector<std::string> args) {
        // The program path becomes argv[0], ahead of the caller's arguments.
        args.insert(args.begin(), VOLTEKA_SERVER_BINARY);
        int out[2];
        if (pipe(out) != 0) {
            return;
        }
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], STDOUT_FILENO);
            dup2(out[1], STDERR_FILENO);  // error lines too
            close(out[0]);
            close(out[1]);
            std::vector<char*> argv;
            for (auto& a : args) {
                argv.push_back(a.data());
            }
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            // Reached only if execv failed; _exit skips the exit handlers and buffers copied from
            // the test process.
            _exit(127);
        }
        // The parent must give up its write end, or read would not report the end of output after
        // the child is gone.
        close(out[1]);
        fd_ = out[0];
    }
    ~ServerProcess() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (fd_ >= 0) {
            close(fd_);
        }
    }

    // Reads the child's output until `text` shows up (or the deadline passes).
    bool WaitFor(const std::string& text, double seconds = 10) {
        const auto deadline = std::chrono::steady_clock::now() +
                              std::chrono::milliseconds(static_cast<int>(seconds * 1000));
        while (output.find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            // select overwrites the set and may change the timeout, so both are rebuilt each
            // round; 50 ms keeps the deadline checked while the child is silent.
            fd_set set;
            FD_ZERO(&set);
            FD_SET(fd_, &set);
            timeval tv{0, 50'000};
            if (select(fd_ + 1, &set, nullptr, nullptr, &tv) > 0) {
                char buffer[512];
                const ssize_t n = read(fd_, buffer, sizeof buffer);
                if (n <= 0) {
                    return output.find(text) != std::string::npos;
                }
                output.append(buffer, static_cast<std::size_t>(n));
            }
        }
        return true;
    }
    int Port(const std::string& key) const {
        const auto at = output.find(key + "=");
        // With key "http", the text "http=8080" gives 8080; a missing key gives 0.
        return at == std::string::npos ? 0 : std::atoi(output.c_str() + at + key.size() + 1);
    }
    // Exit status, or -1 when it did not end within the deadline.
    int Wait(double seconds = 10) {
        const auto deadline = std::chrono::steady_clock::now() +
                              std::chrono::milliseconds(static_cast<int>(seconds * 1000));
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                // The child is reaped, so the destructor must not signal this id again.
                pid_ = -1;
                // Death by signal is told apart from a normal exit as 128 plus the signal:
                // SIGKILL, 9, gives 137.
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return -1;
    }
    void Signal(int sig) { kill(pid_, sig); }

    std::string output;

private:
    pid_t pid_ = -1;
    int fd_ = -1;
};

}  // namespace Testing
