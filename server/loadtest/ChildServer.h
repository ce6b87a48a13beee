#pragma once

// A volteka-server child process of the load tool: started, measured from /proc, stopped.

#include <sys/types.h>

#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

namespace Load {

// Runs argv (searched on the PATH) in a child process pinned to `cpu` (>= 0), its standard output
// to `stdoutFd` (>= 0), `closeFd` (>= 0) closed in the child; -1 when it cannot fork.
pid_t SpawnPinned(const std::vector<std::string>& argv, int cpu, int stdoutFd = -1,
                  int closeFd = -1);
// Asks the child `pid` to end, then ends it after 5 s; -1 afterwards.
void StopChild(pid_t& pid);

struct ChildServer {
    pid_t pid = -1;
    int udpPort = 0;
    int httpPort = 0;

    // `config`: a server configuration file. `cpu` >= 0 pins the server to that core. `extra`
    // follows the tool's own arguments.
    bool Start(const std::string& binary, const std::string& config, int cpu,
               const std::vector<std::string>& extra = {});

    // CPU seconds of all the process's threads, to the nanosecond the scheduler counts.
    double CpuSeconds() const;

    // VmRSS and VmHWM in KiB.
    std::pair<long, long> Memory() const;

    // GET /metrics on the HTTP side, or an empty object.
    nlohmann::json Metrics() const;
    // GET `path` on the HTTP side as JSON, or an empty object.
    nlohmann::json Get(const std::string& path) const;

    void Stop();
};

}  // namespace Load
