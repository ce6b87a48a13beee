/*
 * Compares the deliveries per core-second of one server process with those of a fleet.
 * RunFleetComparison keeps one redis for all runs and alternates the two sizes; for each run
 * RunFleet writes a configuration, starts the servers, waits until the first one lists them all,
 * drives the load through RunClients and turns CPU readings from both edges of the window into
 * figures by process. The order in which the servers start is the index of the per-process
 * vectors, and the clients' counts are matched to it by UDP port. A run with an error ends the
 * comparison, while one that is not clean() only changes the exit status.
 */
#include "FleetRun.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <memory>
#include <thread>

#include "ChildServer.h"
#include "engine/Log.h"

namespace Load {

namespace {

// A loopback TCP port nobody holds at the moment.
int FreePort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) {
        return 0;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    // The zeroed address asks for port 0, so the system picks a free one and getsockname reads
    // back which.
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port = ntohs(address.sin_port);
    }
    // Closing gives the port up again, so that the process started next can bind it. A result of 0
    // means that none was found.
    close(fd);
    return port;
}

// Tells whether a Redis server answers PING at host and port. The host has to be a numeric IPv4
// address, since inet_pton resolves no names.
bool RedisAnswers(const std::string& host, int port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) {
        return false;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    bool ok = inet_pton(AF_INET, host.c_str(), &address.sin_addr) == 1 &&
              connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    if (ok) {
        const char ping[] = "PING\r\n";
        char answer[16] = {};
        // sizeof counts the terminating zero of ping, hence the - 1: six bytes go out. The last
        // byte of answer is never read into, so it stays a terminated string.
        ok = write(fd, ping, sizeof ping - 1) == static_cast<ssize_t>(sizeof ping - 1) &&
             read(fd, answer, sizeof answer - 1) >= 5 && std::string(answer).rfind("+PONG", 0) == 0;
    }
    close(fd);
    return ok;
}

// The directory for every run, started here unless one was given.
struct Redis {
    std::string host = "127.0.0.1";
    int port = 0;
    // Stays -1 for a redis that was given, so that neither CpuSeconds nor the destructor touches a
    // process not started here.
    pid_t pid = -1;

    // Returns true once redis answers. On a false return a process that was started keeps its pid,
    // and the destructor ends it.
    bool Start(const FleetOptions& fleet) {
        if (!fleet.redis.empty()) {
            const auto colon = fleet.redis.rfind(':');
            if (colon == std::string::npos) {
                return false;
            }
            host = fleet.redis.substr(0, colon);
            port = std::atoi(fleet.redis.c_str() + colon + 1);
            return port > 0 && RedisAnswers(host, port);
        }
        port = fleet.redisPort > 0 ? fleet.redisPort : FreePort();
        // The close-on-exec flag does not pass to the copy that dup2 makes, so redis-server keeps
        // /dev/null as its output but inherits no spare descriptor.
        const int quiet = open("/dev/null", O_WRONLY | O_CLOEXEC);
        pid = SpawnPinned({"redis-server", "--port", std::to_string(port), "--bind", host, "--save",
                           "", "--appendonly", "no"},
                          fleet.redisCpu, quiet);
        if (quiet >= 0) {
            close(quiet);
        }
        // Fifty tries 100 ms apart give redis about five seconds to come up; after a failed fork
        // the loop is not entered.
        for (int i = 0; i < 50 && pid > 0; ++i) {
            if (RedisAnswers(host, port)) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }
    // CPU seconds of the process started here (0 for one given).
    double CpuSeconds() const {
        // Borrows the reading of /proc. ChildServer has no destructor that stops its process, so
        // the view may go out of scope freely.
        ChildServer view;
        view.pid = pid;
        return pid > 0 ? view.CpuSeconds() : 0;
    }
    ~Redis() { StopChild(pid); }
};

// What one run gave. The vectors by process share the order in which the servers were started, so
// index 0 is the server that the clients connect to first.
struct FleetRunResult {
    int processes = 0;
    RunResult clients;
    std::vector<int> rooms;             // by process
    std::vector<double> cpuSeconds;     // by process, over the window
    std::vector<double> perCoreSecond;  // deliveries per core-second, by process
    double summed = 0;                  // of perCoreSecond: the fleet's figure
    double overall = 0;                 // all deliveries over all the servers' CPU time
    double redisCpuSeconds = 0;
    std::uint64_t redirects = 0;

    bool clean() const { return clients.clean(); }
};

// Writes the limits that the servers of one run are started with; false when the stream failed.
// The bound per address is twice the clients but at least 64: 10 clients give 64, 100 give 200.
bool WriteConfig(const std::string& path, int clients) {
    // Every load client comes from 127.0.0.1: the bounds per address would measure the door.
    const int many = std::max(clients * 2, 64);
    const nlohmann::json limits = {{"maxSessionsPerAddress", many},
                                   {"maxRoomsPerAddress", many},
                                   {"roomCreationBurst", many},
                                   {"addressRoomCreationBurst", many},
                                   {"addressRoomCreationsPerSecond", many},
                                   // A join by name may come before the directory shows
                                   // its room, and is made again.
                                   {"failedJoinBurst", many},
                                   {"failedJoinsPerSecond", many},
                                   {"addressFailedJoinBurst", many},
                                   {"addressFailedJoinsPerSecond", many},
                                   {"maxClients", clients + 16},
                                   {"maxRooms", std::max(clients, 1000)}};
    std::ofstream out(path);
    out << nlohmann::json{{"limits", limits}}.dump();
    return static_cast<bool>(out);
}

// The first server's directory shows every process of the run.
bool FleetComplete(const ChildServer& first, int processes) {
    // A hundred tries 100 ms apart, so about ten seconds plus the requests themselves. A server
    // that cannot be reached gives an empty object, which counts as not yet complete.
    for (int i = 0; i < 100; ++i) {
        const nlohmann::json fleet = first.Get("/fleet");
        // On a const value operator[] needs the key to exist, so contains has to come before it.
        // The count must match exactly: surplus entries, such as servers of the run before, keep
        // this waiting too.
        if (fleet.is_object() && fleet.contains("servers") && fleet["servers"].is_array() &&
            static_cast<int>(fleet["servers"].size()) == processes) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

// Does one run with servers of its own, stopped again before it returns. A failure before the load
// starts comes back as clients.error with the vectors by process still empty.
FleetRunResult RunFleet(const Options& options, const FleetOptions& fleet, Redis& redis,
                        int processes, int run) {
    FleetRunResult result;
    result.processes = processes;
    // With 100 clients and 3 processes this is 300, or 100 when the total is to stay the same.
    const int clients = fleet.sameTotal ? options.clients : options.clients * processes;
    const std::string config = "/tmp/volteka-loadtest-fleet-" + std::to_string(getpid()) + ".json";
    if (!WriteConfig(config, clients)) {
        result.clients.error = "cannot write " + config;
        return result;
    }
    std::vector<std::unique_ptr<ChildServer>> servers;
    bool started = true;
    for (int p = 0; p < processes && started; ++p) {
        auto server = std::make_unique<ChildServer>();
        // A process beyond the end of the list gets -1 and runs unpinned.
        const int cpu = p < static_cast<int>(fleet.serverCpus.size())
                            ? fleet.serverCpus[static_cast<std::size_t>(p)]
                            : -1;
        // Ids of their own per run: a server of the run before may still be leaving.
        const std::string id = "load" + std::to_string(run) + "-" + std::to_string(p + 1);
        started = server->Start(options.serverBinary, config, cpu,
                                {"--redis", redis.host + ":" + std::to_string(redis.port),
                                 "--server-id", id, "--public-host", "127.0.0.1"});
        // Kept even when it did not start, so that the clean-up below also stops a child that was
        // forked but never became ready.
        servers.push_back(std::move(server));
    }
    // Removed once the Start calls have returned, because the servers are given this path to read.
    std::remove(config.c_str());
    if (!started || !FleetComplete(*servers.front(), processes)) {
        result.clients.error =
            started ? "the directory did not show every server" : "a server did not start";
        for (auto& s : servers) {
            s->Stop();
        }
        return result;
    }

    // A copy, because the flag changes what the clients do: the creator sends no name of its own
    // and a join that finds no room is tried again.
    Options fleetOptions = options;
    fleetOptions.fleet = true;
    std::vector<double> cpuBefore(servers.size());
    double redisBefore = 0;
    // RunClients calls the function with true when the window opens and with false when it closes.
    // The first call keeps the readings, the second appends the differences, so cpuSeconds gets
    // one entry per server in starting order.
    result.clients = RunClients(fleetOptions, clients, servers.front()->udpPort, [&](bool opening) {
        for (std::size_t p = 0; p < servers.size(); ++p) {
            const double cpu = servers[p]->CpuSeconds();
            if (opening) {
                cpuBefore[p] = cpu;
            } else {
                result.cpuSeconds.push_back(cpu - cpuBefore[p]);
            }
        }
        (opening ? redisBefore : result.redisCpuSeconds) = redis.CpuSeconds();
    });
    // Until here the field holds the closing reading. For a redis that was given both readings are
    // 0.
    result.redisCpuSeconds -= redisBefore;
    // Has to be asked before the servers stop. The redirects are those the first server counted,
    // and stay 0 when its answer has no such entry.
    const nlohmann::json metrics = servers.front()->Metrics();
    if (metrics.contains("fleet") && metrics["fleet"].contains("redirectsSent")) {
        result.redirects = metrics["fleet"]["redirectsSent"].get<std::uint64_t>();
    }
    for (auto& s : servers) {
        s->Stop();
    }

    std::uint64_t delivered = 0;
    double cpuTotal = 0;
    for (std::size_t p = 0; p < servers.size(); ++p) {
        // Stop resets pid but not udpPort, so the port still identifies the server here.
        const int port = servers[p]->udpPort;
        const auto rooms = result.clients.roomsByPort.find(port);
        const auto got = result.clients.deliveredByPort.find(port);
        // A server that got no room has no entry and counts as 0.
        const std::uint64_t d = got == result.clients.deliveredByPort.end() ? 0 : got->second;
        const double cpu = result.cpuSeconds[p];
        result.rooms.push_back(rooms == result.clients.roomsByPort.end() ? 0 : rooms->second);
        result.perCoreSecond.push_back(cpu > 0 ? static_cast<double>(d) / cpu : 0);
        // The sum rates each process by its own CPU time, the overall figure by all of it. With
        // 1000 deliveries in 1 s of CPU and 1000 in 4 s, the sum is 1000 + 250 = 1250 and the
        // overall figure 2000 / 5 = 400.
        result.summed += result.perCoreSecond.back();
        delivered += d;
        cpuTotal += cpu;
    }
    result.overall = cpuTotal > 0 ? static_cast<double>(delivered) / cpuTotal : 0;
    return result;
}

std::string List(const std::vector<double>& values, double scale, const char* format) {
    std::string out;
    for (double v : values) {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, format, v * scale);
        out += (out.empty() ? "" : " ") + std::string(buffer);
    }
    return out;
}

void Print(const Options& options, const FleetRunResult& r) {
    std::vector<double> rooms(r.rooms.begin(), r.rooms.end());
    std::printf(
        "fleet of %d, %d clients: rooms per process [%s], delivered %.0f/s of %.0f (missing %llu), "
        "p99 "
        "%.3f ms\n",
        r.processes, r.clients.clients, List(rooms, 1, "%.0f").c_str(),
        r.clients.deliveredPerSecond, r.clients.expectedPerSecond,
        static_cast<unsigned long long>(r.clients.missing), r.clients.latency.p99);
    // CPU seconds become a share of one core over the window: 5 s of CPU in a window of 10 s
    // prints as 50.0.
    std::printf(
        "  CPU per process [%s] %% of a core, deliveries per core-second [%s], summed %.0f "
        "(all over all CPU %.0f), redis CPU %.1f %%, redirects %llu\n",
        List(r.cpuSeconds, 100.0 / options.seconds, "%.1f").c_str(),
        List(r.perCoreSecond, 1, "%.0f").c_str(), r.summed, r.overall,
        100.0 * r.redisCpuSeconds / options.seconds, static_cast<unsigned long long>(r.redirects));
    if (!r.clients.causes.empty()) {
        for (const auto& [cause, count] : r.clients.causes) {
            std::printf("    %d x %s\n", count, cause.c_str());
        }
    }
    // Output to a file or a pipe is buffered in blocks, so without this a finished run would not
    // show while the next one is going.
    std::fflush(stdout);
}

nlohmann::json ToJson(const FleetRunResult& r) {
    return {{"processes", r.processes},
            {"rooms", r.rooms},
            {"cpuSeconds", r.cpuSeconds},
            {"deliveriesPerCoreSecond", r.perCoreSecond},
            {"summed", r.summed},
            {"overall", r.overall},
            {"deliveredPerSecond", r.clients.deliveredPerSecond},
            {"missing", r.clients.missing},
            {"playing", r.clients.playing},
            {"refused", r.clients.refused},
            {"lostWhilePlaying", r.clients.lost},
            {"latencyP99Ms", r.clients.latency.p99},
            {"redisCpuSeconds", r.redisCpuSeconds},
            {"redirects", r.redirects}};
}

// Takes a copy because sorting reorders it. An even count gives the mean of the middle two: 4, 1,
// 3, 2 gives 2.5; no values give 0.
double Median(std::vector<double> values) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int RunFleetComparison(const Options& options, const FleetOptions& fleet) {
    // Lives until this function returns, so each return below also stops a redis-server that was
    // started here.
    Redis redis;
    if (!redis.Start(fleet)) {
        Engine::Log::Error("volteka-loadtest: redis-server did not start or does not answer");
        return 1;
    }
    std::printf(
        "volteka-loadtest: fleet of 1 vs %d on redis %s:%d, %d clients %s in rooms of %d, %d "
        "Hz, %.0f s after %.0f s warm-up, %d runs each\n",
        fleet.processes, redis.host.c_str(), redis.port, options.clients,
        fleet.sameTotal ? "in all" : "per process", options.roomSize, options.rate, options.seconds,
        options.warmup, fleet.repeats);
    std::vector<double> one;
    std::vector<double> many;
    nlohmann::json runs = nlohmann::json::array();
    int status = 0;
    int run = 0;
    // Alternated, so that the machine's changing load weighs on both alike.
    for (int repeat = 0; repeat < fleet.repeats; ++repeat) {
        // With 3 repeats and a fleet of 4 the sizes go 1, 4, 1, 4, 1, 4. The run number rises from
        // 1 to 6 and keeps the server ids of different runs apart.
        for (const int processes : {1, fleet.processes}) {
            const FleetRunResult r = RunFleet(options, fleet, redis, processes, ++run);
            // Without this run the medians would rest on unequal counts, so the comparison ends
            // here and prints no FLEET line.
            if (!r.clients.ok) {
                Engine::Log::Error("volteka-loadtest: " + r.clients.error);
                return 1;
            }
            Print(options, r);
            runs.push_back(ToJson(r));
            if (!r.clean()) {
                // The run's figure still goes into the medians; the exit status is what tells the
                // caller.
                status = 1;  // a run that lost or refused players measured something else
            }
            (processes == 1 ? one : many).push_back(r.summed);
        }
    }
    const double medianOne = Median(one);
    const double medianMany = Median(many);
    // One line of JSON behind a fixed word, which a script can pick out of the other output. The
    // ratio is 0 when the single process has no figure to divide by.
    std::printf("FLEET %s\n", nlohmann::json{{"processes", fleet.processes},
                                             {"clients", options.clients},
                                             {"clientsPerProcess", !fleet.sameTotal},
                                             {"medianOne", medianOne},
                                             {"medianFleet", medianMany},
                                             {"ratio", medianOne > 0 ? medianMany / medianOne : 0},
                                             {"runs", runs}}
                                  .dump()
                                  .c_str());
    std::fflush(stdout);
    return status;
}

}  // namespace Load
