/*
 * Starts a server as a child process, learns its ports from what it prints, measures it through
 * /proc, asks it for JSON over HTTP and ends it. Start forks through SpawnPinned and fills in pid
 * and both ports; the measuring calls build their paths from pid and Get connects to httpPort, so
 * they belong between Start and Stop. Stop hands pid to StopChild, which reaps the process and
 * sets pid to -1, so that a second Stop does nothing.
 */
#include "ChildServer.h"

#include <netinet/in.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace Load {

using Clock = std::chrono::steady_clock;

pid_t SpawnPinned(const std::vector<std::string>& argv, int cpu, int stdoutFd, int closeFd) {
    std::vector<char*> args;
    for (const auto& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    // execvp finds the end of the arguments by this null pointer.
    args.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        // Nothing outlives the tool, however it ends.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (cpu >= 0) {
            cpu_set_t set;
            CPU_ZERO(&set);
            CPU_SET(cpu, &set);
            sched_setaffinity(0, sizeof set, &set);
        }
        if (stdoutFd >= 0) {
            dup2(stdoutFd, STDOUT_FILENO);
            close(stdoutFd);
        }
        if (closeFd >= 0) {
            close(closeFd);
        }
        execvp(args[0], args.data());
        // Reached when exec failed; the parent sees exit status 127, not a pid of -1. _exit leaves
        // out the exit handlers and stdio buffers copied from the parent, which would otherwise
        // run or be written twice.
        _exit(127);
    }
    return child;
}

bool ChildServer::Start(const std::string& binary, const std::string& config, int cpu,
                        const std::vector<std::string>& extra) {
    int out[2];
    if (pipe(out) != 0) {
        return false;
    }
    // Port 0 lets the system choose, so servers can run side by side; the real numbers come back
    // in the READY line.
    std::vector<std::string> argv = {binary, "--port", "0", "--http-port", "0", "--config", config};
    argv.insert(argv.end(), extra.begin(), extra.end());
    pid = SpawnPinned(argv, cpu, out[1], out[0]);
    if (pid < 0) {
        close(out[0]);
        close(out[1]);
        return false;
    }
    // While the parent held a write end itself, read would not report the end of the output after
    // the child exits.
    close(out[1]);
    // Read until the READY line, for at most ten seconds.
    std::string text;
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    char buffer[256];
    while (Clock::now() < deadline) {
        fd_set set;
        FD_ZERO(&set);
        FD_SET(out[0], &set);
        timeval tv{0, 100000};
        if (select(out[0] + 1, &set, nullptr, nullptr, &tv) > 0) {
            const ssize_t n = read(out[0], buffer, sizeof buffer);
            if (n <= 0) {
                break;
            }
            text.append(buffer, static_cast<std::size_t>(n));
            const auto at = text.find("READY udp=");
            // A read can stop in the middle of the line, so the ports are parsed once its newline
            // is there. In "READY udp=4000 http=8080", at + 10 is where 4000 begins and http + 5
            // where 8080 does.
            if (at != std::string::npos && text.find('\n', at) != std::string::npos) {
                udpPort = std::atoi(text.c_str() + at + 10);
                const auto http = text.find("http=", at);
                httpPort = http == std::string::npos ? 0 : std::atoi(text.c_str() + http + 5);
                break;
            }
        }
    }
    // Keep draining the child's output so that it never blocks on a full pipe.
    std::thread([fd = out[0]] {
        char sink[512];
        while (read(fd, sink, sizeof sink) > 0) {
        }
        close(fd);
    }).detach();
    // After a successful fork pid stays set even when this is false, so the caller's Stop still
    // ends the child.
    return udpPort > 0;
}

double ChildServer::CpuSeconds() const {
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    double seconds = 0;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
        std::ifstream in(task.path() / "schedstat");
        unsigned long long ns = 0;
        // The first number in schedstat is the thread's time on a CPU in nanoseconds: 2500000000
        // adds 2.5 s.
        if (in >> ns) {
            seconds += static_cast<double>(ns) / 1e9;
        }
    }
    return seconds;
}

std::pair<long, long> ChildServer::Memory() const {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    long rss = 0;
    long peak = 0;
    while (std::getline(in, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            rss = std::atol(line.c_str() + 6);
        } else if (line.rfind("VmHWM:", 0) == 0) {
            peak = std::atol(line.c_str() + 6);
        }
    }
    return {rss, peak};
}

nlohmann::json ChildServer::Metrics() const {
    return Get("/metrics");
}

nlohmann::json ChildServer::Get(const std::string& path) const {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) {
        return nlohmann::json::object();
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(httpPort));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string response;
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        // "Connection: close" makes the end of the stream the end of the answer, which the read
        // loop relies on instead of a length.
        const std::string request =
            "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
        if (write(fd, request.data(), request.size()) == static_cast<ssize_t>(request.size())) {
            char buffer[4096];
            ssize_t n = 0;
            while ((n = read(fd, buffer, sizeof buffer)) > 0) {
                response.append(buffer, static_cast<std::size_t>(n));
            }
        }
    }
    close(fd);
    const auto body = response.find("\r\n\r\n");
    if (body == std::string::npos) {
        return nlohmann::json::object();
    }
    // With exceptions off, a body that is not JSON gives a discarded value, for which is_object()
    // and contains() are false.
    return nlohmann::json::parse(response.substr(body + 4), nullptr, false);
}

void StopChild(pid_t& pid) {
    // kill takes 0 for the caller's own process group and -1 for every process it may signal, so a
    // pid without a child must not get that far.
    if (pid <= 0) {
        return;
    }
    kill(pid, SIGTERM);
    int status = 0;
    for (int i = 0; i < 50; ++i) {
        if (waitpid(pid, &status, WNOHANG) == pid) {
            pid = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    kill(pid, SIGKILL);
    // SIGKILL cannot be caught, so this wait can block; it reaps the child and leaves no zombie.
    waitpid(pid, &status, 0);
    pid = -1;
}

void ChildServer::Stop() {
    StopChild(pid);
}

}  // namespace Load
