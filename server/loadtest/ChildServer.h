#pragma once

// A volteka-server child process of the load tool: started, measured from /proc, stopped.

#include <sys/types.h>

#include <nlohmann/json.hpp>
#include <string>
#include <utility>

namespace Load {

struct ChildServer {
    pid_t pid = -1;
    int udpPort = 0;
    int httpPort = 0;

    // `config`: a server configuration file. `cpu` >= 0 pins the server to that core.
    bool Start(const std::string& binary, const std::string& config, int cpu);

    // CPU seconds of all the process's threads, to the nanosecond the scheduler counts.
    double CpuSeconds() const;

    // VmRSS and VmHWM in KiB.
    std::pair<long, long> Memory() const;

    // GET /metrics on the HTTP side, or an empty object.
    nlohmann::json Metrics() const;

    void Stop();
};

}  // namespace Load
