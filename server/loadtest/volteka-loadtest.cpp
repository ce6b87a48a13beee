// volteka-loadtest: N clients on loopback in rooms, each sending a small event at a fixed rate to
// the others of its room through a volteka-server child process. The clients speak the wire
// protocol over ENet from a few threads that wait on their sockets (epoll). After a warm-up the
// tool measures deliveries, one-way latency (median, p99, maximum), the server's CPU time (from
// /proc) and so deliveries per core-second; it can search the saturation point and send a wave
// of newcomers at a server held to a capacity, to see them refused while the players keep on.

#include <enet/enet.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ChildServer.h"
#include "FleetRun.h"
#include "LoadClients.h"
#include "engine/Log.h"
#include "net/Protocol.h"
#include "net/Types.h"

namespace {

using namespace Load;

// ---------------------------------------------------------------- one run

RunResult RunOnce(const Options& options, int clients) {
    // One complete measurement: writes a server configuration, starts the server, lets RunClients
    // load it, then adds the server's CPU, memory and metrics to the clients' tally. On a failed
    // start, ok stays false and error says why.
    RunResult result;
    result.clients = clients;
    // Every load client comes from 127.0.0.1: the server's bounds per address, made for a crowd
    // of strangers, would measure the door instead of the rooms.
    const std::string config = "/tmp/volteka-loadtest-" + std::to_string(getpid()) + ".json";
    {
        const int all = clients + options.newcomers;
        // Twice the expected clients, with a floor of 64: 16 clients give 64, and 100 give 200.
        const int many = std::max(all * 2, 64);
        nlohmann::json limits = {{"maxSessionsPerAddress", many},
                                 {"maxRoomsPerAddress", many},
                                 {"roomCreationBurst", many},
                                 {"addressRoomCreationBurst", many},
                                 {"addressRoomCreationsPerSecond", many}};
        // Each option at its unset value leaves its key out of the file, so the server's own
        // default applies.
        if (options.maxLoopBusy > 0) {
            limits["maxLoopBusy"] = options.maxLoopBusy;
        }
        if (options.passIntervalMicros >= 0) {
            limits["passIntervalMicros"] = options.passIntervalMicros;
        }
        // With a capacity the session limit is exactly that number, so clients beyond it meet a
        // refusal. Otherwise it leaves 16 sessions to spare, and maxRooms is at least 1000.
        if (options.capacity > 0) {
            limits["maxClients"] = options.capacity;
        } else {
            limits["maxClients"] = all + 16;
            limits["maxRooms"] = std::max(all, 1000);
        }
        // The temporary stream closes at the end of this statement, so the file is complete before
        // the server starts.
        std::ofstream(config) << nlohmann::json{{"limits", limits}}.dump();
    }
    ChildServer server;
    const bool started = server.Start(options.serverBinary, config, options.serverCpu);
    // Removed whether or not the start succeeded, so the server has to have read it by the time
    // Start returns.
    std::remove(config.c_str());
    if (!started) {
        server.Stop();
        result.error = "the server did not start";
        return result;
    }

    // Kept outside result because the assignment from RunClients replaces the whole object; they
    // are copied in afterwards. They stay 0 if the window does not open.
    double cpuBefore = 0;
    double cpuSeconds = 0;
    long rssKiB = 0;
    // The callback runs at both edges of the window, so the CPU figure is a difference that leaves
    // out start-up, room placement and warm-up. Memory is read once, at the close.
    result = RunClients(options, clients, server.udpPort, [&](bool opening) {
        if (opening) {
            cpuBefore = server.CpuSeconds();
        } else {
            cpuSeconds = server.CpuSeconds() - cpuBefore;
            rssKiB = server.Memory().first;
        }
    });
    result.cpuSeconds = cpuSeconds;
    result.rssKiB = rssKiB;
    // The metrics come from the running server, so they have to be fetched before Stop.
    result.metrics = server.Metrics();
    server.Stop();
    // Rate times seconds gives back the deliveries of the window: 9600 a second over 10 s is
    // 96000, and with 4 s of CPU that makes 24000 per core-second. Zero CPU time yields 0 instead
    // of a division by zero.
    result.deliveriesPerCoreSecond =
        cpuSeconds > 0 ? result.deliveredPerSecond * options.seconds / cpuSeconds : 0;
    return result;
}

// These spellings match the values --phasing accepts, so a RESULT line can be turned back into a
// command line. PhasingText below serves the line meant for people.
const char* PhasingName(Phasing phasing) {
    switch (phasing) {
        case Phasing::InStep:
            return "in-step";
        case Phasing::RoomsInStep:
            return "rooms-in-step";
        case Phasing::Spread:
            return "spread";
    }
    // Reached for a value outside the enum alone; the switch handles each named one.
    return "";
}

const char* PhasingText(Phasing phasing) {
    switch (phasing) {
        case Phasing::InStep:
            return "all on one tick";
        case Phasing::RoomsInStep:
            return "rooms in step";
        case Phasing::Spread:
            return "sends spread";
    }
    return "";
}

// Joins the settings and the results in one object, so a RESULT line can be read without knowing
// the command that made it.
nlohmann::json ToJson(const Options& options, const RunResult& r) {
    // Starts as an object so that a run without causes prints {} and not null.
    nlohmann::json causes = nlohmann::json::object();
    for (const auto& [cause, count] : r.causes) {
        causes[cause] = count;
    }
    return {{"clients", r.clients},
            {"roomSize", options.roomSize},
            {"phasing", PhasingName(options.phasing)},
            {"rateHz", options.rate},
            {"payloadBytes", options.payload},
            {"seconds", options.seconds},
            {"warmupSeconds", options.warmup},
            {"playing", r.playing},
            {"refused", r.refused},
            {"lostWhilePlaying", r.lost},
            {"newcomersAdmitted", r.newcomersAdmitted},
            {"newcomersRefused", r.newcomersRefused},
            {"causes", causes},
            {"sentPerSecond", r.sentPerSecond},
            {"deliveredPerSecond", r.deliveredPerSecond},
            {"expectedPerSecond", r.expectedPerSecond},
            {"missing", r.missing},
            {"latencyMedianMs", r.latency.median},
            {"latencyP99Ms", r.latency.p99},
            {"latencyMaxMs", r.latency.max},
            {"serverCpuPercent", 100.0 * r.cpuSeconds / options.seconds},
            {"deliveriesPerCoreSecond", r.deliveriesPerCoreSecond},
            {"serverRssMiB", static_cast<double>(r.rssKiB) / 1024.0},
            {"serverMetrics", r.metrics}};
}

// Prints a summary for people, then the same run as one RESULT line of JSON for scripts. The
// saturation search calls it after each run, failed ones included.
void Print(const Options& options, const RunResult& r) {
    std::printf(
        "volteka-loadtest: %d clients, rooms of %d, %s, %d Hz, %d-byte %s events, %.0f s after "
        "%.0f s warm-up\n",
        r.clients, options.roomSize, PhasingText(options.phasing), options.rate, options.payload,
        options.unreliable ? "unreliable" : "reliable", options.seconds, options.warmup);
    std::printf(
        "  delivered %.0f/s of %.0f expected (missing %llu), latency median %.3f ms, p99 %.3f "
        "ms, max %.3f ms\n",
        r.deliveredPerSecond, r.expectedPerSecond, static_cast<unsigned long long>(r.missing),
        r.latency.median, r.latency.p99, r.latency.max);
    // CPU seconds are divided by the length of the window: 4 s in a 10 s window is 40 %. A server
    // busy on several cores can pass 100 %.
    std::printf(
        "  server: CPU %.1f %% of one core, %.0f deliveries per core-second, RSS %.1f MiB\n",
        100.0 * r.cpuSeconds / options.seconds, r.deliveriesPerCoreSecond,
        static_cast<double>(r.rssKiB) / 1024.0);
    std::printf("  playing %d, refused %d, lost while playing %d", r.playing, r.refused, r.lost);
    if (options.newcomers > 0) {
        std::printf(", newcomers admitted %d, refused %d", r.newcomersAdmitted, r.newcomersRefused);
    }
    std::printf("\n");
    for (const auto& [cause, count] : r.causes) {
        std::printf("    %d x %s\n", count, cause.c_str());
    }
    std::printf("RESULT %s\n", ToJson(options, r).dump().c_str());
    // When the output goes to a pipe or a file it is buffered, so the flush lets a reader see each
    // run of a long search as it ends.
    std::fflush(stdout);
}

// ---------------------------------------------------------------- the raw echo floor

struct EchoResult {
    std::uint64_t delivered = 0;
    std::vector<double> latenciesMs;
};

// Sends each message back on the channel it came by. An ENet host is not made for use from several
// threads, so this thread alone may touch it until RunEcho has joined it.
void RunEchoServer(ENetHost* host, std::atomic<bool>& stop) {
    ENetEvent event;
    while (!stop) {
        // Waiting at most 1 ms for an event keeps the thread from spinning and lets it notice stop
        // soon after the traffic ends.
        while (enet_host_service(host, &event, 1) > 0) {
            if (event.type == ENET_EVENT_TYPE_RECEIVE) {
                // The reply is a copy, because the received packet is destroyed below. Of its
                // flags it keeps the reliable one, so an echo is delivered the way the message was
                // sent.
                ENetPacket* back =
                    enet_packet_create(event.packet->data, event.packet->dataLength,
                                       event.packet->flags & ENET_PACKET_FLAG_RELIABLE);
                enet_peer_send(event.peer, event.channelID, back);
                enet_packet_destroy(event.packet);
            }
        }
        enet_host_flush(host);
    }
}

// Plays one room's worth of clients on one thread, in three stages: connect, idle until the shared
// start, then send and collect echoes. Latencies are round trips, in milliseconds.
void RunEchoClients(int count, int port, const Options& options, std::int64_t start,
                    EchoResult& result) {
    ENetAddress address{};
    enet_address_set_host_ip(&address, "127.0.0.1");
    address.port = static_cast<enet_uint16>(port);
    struct Peer {
        ENetHost* host = nullptr;
        ENetPeer* peer = nullptr;
        bool connected = false;
        std::int64_t next = 0;
    };
    std::vector<Peer> peers(static_cast<std::size_t>(count));
    for (auto& p : peers) {
        // Without an address the host takes a free port, so each client has its own socket, as a
        // real one would.
        p.host = enet_host_create(nullptr, 1, 2, 0, 0);
        p.peer = p.host != nullptr ? enet_host_connect(p.host, &address, 2, 0) : nullptr;
    }
    ENetEvent event;
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    // Ends as soon as everyone is connected, or after 10 s. The other events can be ignored here,
    // since no message has been sent that could be echoed.
    while (Clock::now() < deadline &&
           !std::all_of(peers.begin(), peers.end(), [](const Peer& p) { return p.connected; })) {
        for (auto& p : peers) {
            while (p.host != nullptr && enet_host_service(p.host, &event, 0) > 0) {
                p.connected = p.connected || event.type == ENET_EVENT_TYPE_CONNECT;
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    // The connections still need servicing while they wait, for pings and acknowledgements; the
    // events themselves are dropped, hence the empty body.
    while (NowNs() < start) {
        for (auto& p : peers) {
            while (p.host != nullptr && enet_host_service(p.host, &event, 0) > 0) {
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    const std::int64_t end = start + static_cast<std::int64_t>(options.seconds * 1e9);
    // In nanoseconds: 20 events a second give 50,000,000, or 50 ms. The range check on --rate
    // keeps the divisor at 1 or more.
    const std::int64_t interval = 1'000'000'000LL / options.rate;
    for (std::size_t i = 0; i < peers.size(); ++i) {
        // First sends are spread evenly over one interval: with 16 clients at 20 Hz they lie 3.125
        // ms apart, so client 4 starts at 12.5 ms. The echo does this whatever --phasing says.
        peers[i].next = start + interval * static_cast<std::int64_t>(i) / count;
    }
    // At least eight bytes, because the start of each payload holds the time it was sent.
    std::vector<std::uint8_t> payload(static_cast<std::size_t>(std::max(options.payload, 8)));
    // Sending stops at end, and this extra half second lets the last echoes come back and be
    // counted.
    const std::int64_t drainUntil = end + 500'000'000;
    while (NowNs() < drainUntil) {
        for (auto& p : peers) {
            if (p.peer == nullptr) {
                continue;
            }
            const std::int64_t now = NowNs();
            if (now >= p.next && now < end) {
                // The same process reads this stamp back from the echo, so both times come from
                // one clock and need no synchronising.
                std::memcpy(payload.data(), &now, sizeof now);
                enet_peer_send(
                    p.peer, options.unreliable ? 1 : 0,
                    enet_packet_create(payload.data(), payload.size(),
                                       options.unreliable ? 0 : ENET_PACKET_FLAG_RELIABLE));
                // Advances from the planned moment and not from now, so small delays do not add up
                // and slow the rate. A client that is behind catches up by one send per pass.
                p.next += interval;
            }
            while (enet_host_service(p.host, &event, 0) > 0) {
                if (event.type == ENET_EVENT_TYPE_RECEIVE) {
                    std::int64_t sent = 0;
                    if (event.packet->dataLength >= sizeof sent) {
                        std::memcpy(&sent, event.packet->data, sizeof sent);
                        // An echo belongs to the window by the time it was sent, so one that
                        // returns during the drain still counts.
                        if (sent >= start && sent < end) {
                            ++result.delivered;
                            result.latenciesMs.push_back(static_cast<double>(NowNs() - sent) / 1e6);
                        }
                    }
                    enet_packet_destroy(event.packet);
                }
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    for (auto& p : peers) {
        if (p.peer != nullptr) {
            // Tells the server at once and resets the peer without waiting for an answer. It has
            // to come before the host is destroyed, because the peer's memory belongs to the host.
            enet_peer_disconnect_now(p.peer, 0);
        }
        if (p.host != nullptr) {
            enet_host_destroy(p.host);
        }
    }
}

// Measures what ENet alone costs with the same client count, rate and payload, as a floor to hold
// the server's figures against. It uses one thread per room, so --threads plays no part.
void RunEcho(const Options& options) {
    const std::vector<int> sizes = RoomSizes(options.clients, options.roomSize);
    ENetAddress echoAddress{};
    enet_address_set_host_ip(&echoAddress, "127.0.0.1");
    // Port 0 takes any free port; the number is read back from the socket below and passed to the
    // clients.
    echoAddress.port = 0;
    ENetHost* echoHost =
        enet_host_create(&echoAddress, static_cast<std::size_t>(options.clients) + 8, 2, 0, 0);
    if (echoHost == nullptr) {
        Engine::Log::Error("volteka-loadtest: cannot open the echo host");
        return;
    }
    ENetAddress bound{};
    enet_socket_get_address(echoHost->socket, &bound);
    std::atomic<bool> stopEcho{false};
    std::thread echoThread(RunEchoServer, echoHost, std::ref(stopEcho));
    // One start for every thread, 1.5 s ahead so that connecting does not eat into the
    // measurement.
    const std::int64_t echoStart = NowNs() + 1'500'000'000;
    // Sized before the threads start and not changed while they run, since each thread holds a
    // reference to its own element.
    std::vector<EchoResult> echoes(sizes.size());
    std::vector<std::thread> echoThreads;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        echoThreads.emplace_back(RunEchoClients, sizes[i], bound.port, std::cref(options),
                                 echoStart, std::ref(echoes[i]));
    }
    // The clients finish first, then the echo loop is told to stop and joined, and the host goes
    // last: destroying it earlier would pull it from under the thread that uses it.
    for (auto& t : echoThreads) {
        t.join();
    }
    stopEcho = true;
    echoThread.join();
    enet_host_destroy(echoHost);
    std::uint64_t echoDelivered = 0;
    std::vector<double> echoLatencies;
    for (const auto& e : echoes) {
        echoDelivered += e.delivered;
        echoLatencies.insert(echoLatencies.end(), e.latenciesMs.begin(), e.latenciesMs.end());
    }
    const Percentiles echo = Summarise(echoLatencies);
    std::printf(
        "  raw ENet echo (floor): delivered %.1f msg/s, round trip median %.3f ms, p99 "
        "%.3f ms\n",
        static_cast<double>(echoDelivered) / options.seconds, echo.median, echo.p99);
}

// Looks beside the tool itself: build/volteka-loadtest gives build/volteka-server. A name without
// a slash gives ./volteka-server, which is the current directory even if the shell found the tool
// through PATH.
std::string DefaultServerBinary(const char* argv0) {
    std::string self = argv0;
    const auto slash = self.rfind('/');
    return (slash == std::string::npos ? std::string(".") : self.substr(0, slash)) +
           "/volteka-server";
}

// Each client is a socket; thousands of them need more than the usual 1024 descriptors.
void RaiseDescriptorLimit() {
    // Lifts the soft limit to the hard one, which needs no privileges. A failure is ignored and
    // leaves the limit as it was. Child processes inherit the limit, so main calls this before it
    // starts a server.
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

}  // namespace

// Reads the options, then runs one of three modes: a fleet comparison if --fleet is given, else a
// saturation search, else a single run. The status is 1 when the network library does not start or
// a run fails.
int main(int argc, char** argv) {
    CLI::App app{"volteka-loadtest: clients on loopback in rooms sending events at a fixed rate"};
    Options options;
    std::string phasing = "in-step";
    app.add_option("--clients", options.clients, "number of clients")->check(CLI::Range(2, 4000));
    app.add_option("--room-size", options.roomSize, "clients per room")->check(CLI::Range(2, 16));
    app.add_option("--seconds", options.seconds, "length of the measurement")
        ->check(CLI::Range(1.0, 120.0));
    app.add_option("--warmup", options.warmup, "seconds of sending before the measurement")
        ->check(CLI::Range(0.0, 60.0));
    app.add_option("--rate", options.rate, "events per second per client")
        ->check(CLI::Range(1, 100));
    // The lower bound of 8 leaves room for the eight-byte send time the echo clients write into
    // the payload.
    app.add_option("--payload", options.payload, "event payload bytes")->check(CLI::Range(8, 1024));
    app.add_flag("--unreliable", options.unreliable, "send unreliable events");
    app.add_option("--phasing", phasing,
                   "in-step: every client sends on one shared tick; rooms-in-step: the members "
                   "of a room at their own moments, every room at the same ones; spread: every "
                   "client at its own moment of the interval")
        ->check(CLI::IsMember({"in-step", "rooms-in-step", "spread"}));
    app.add_option("--protocol", options.protocol,
                   "the protocol version the clients speak (older ones get no batches)")
        ->check(CLI::Range(static_cast<int>(P::kOldestVersion), static_cast<int>(P::kVersion)));
    app.add_option("--threads", options.threads, "client threads")->check(CLI::Range(1, 64));
    app.add_option("--server-cpu", options.serverCpu, "pin the server to this core");
    // The range applies to a value given on the command line, so the unset 0 still passes and
    // keeps its own meaning.
    app.add_option("--capacity", options.capacity,
                   "hold the server to this many sessions (its maxClients)")
        ->check(CLI::Range(1, 4000));
    app.add_option("--newcomers", options.newcomers,
                   "clients that arrive in rooms of their own once the measurement starts")
        ->check(CLI::Range(0, 4000));
    app.add_option("--find-saturation", options.saturationTo,
                   "search the highest client count up to this one whose p99 stays under 50 ms "
                   "with nothing lost")
        ->check(CLI::Range(2, 4000));
    app.add_option("--saturation-from", options.saturationFrom,
                   "a client count known to be below saturation (default --clients)");
    app.add_flag("--echo", options.echo, "also measure a bare ENet echo of the same load");
    app.add_option("--pass-interval", options.passIntervalMicros,
                   "the server's passIntervalMicros (default: its own)")
        ->check(CLI::Range(0, 20000));
    app.add_option("--max-loop-busy", options.maxLoopBusy,
                   "the server's maxLoopBusy (default: its own)")
        ->check(CLI::Range(0.01, 1.0));
    app.add_option("--server-binary", options.serverBinary, "path of volteka-server");
    app.add_option("--room-prefix", options.roomPrefix,
                   "put before every room name (runs sharing a fleet's directory need their own)");
    FleetOptions fleet;
    app.add_option("--fleet", fleet.processes,
                   "measure a fleet of this many processes on redis against one process: the "
                   "clients all connect to the first and follow its redirects")
        ->check(CLI::Range(1, 16));
    app.add_option("--fleet-cpus", fleet.serverCpus,
                   "the core of each fleet process, the first for the single one (e.g. "
                   "11,12,13,14)")
        ->delimiter(',');
    app.add_option("--redis", fleet.redis, "HOST:PORT of a running redis-server for the fleet");
    app.add_option("--redis-port", fleet.redisPort,
                   "loopback port of the redis-server the tool starts (default: a free one)")
        ->check(CLI::Range(1, 65535));
    app.add_option("--redis-cpu", fleet.redisCpu, "pin the redis-server the tool starts");
    app.add_flag("--fleet-same-total", fleet.sameTotal,
                 "--clients for the whole fleet (default: for each of its processes)");
    app.add_option("--repeats", fleet.repeats, "fleet runs of each size, alternated")
        ->check(CLI::Range(1, 9));
    CLI11_PARSE(app, argc, argv);
    // IsMember has let just three spellings through, so the last branch stands for in-step and not
    // for an unknown word.
    options.phasing = phasing == "spread"          ? Phasing::Spread
                      : phasing == "rooms-in-step" ? Phasing::RoomsInStep
                                                   : Phasing::InStep;
    if (options.serverBinary.empty()) {
        options.serverBinary = DefaultServerBinary(argv[0]);
    }
    RaiseDescriptorLimit();
    // Writing to a pipe or socket whose other end has gone then returns an error instead of
    // killing the tool.
    std::signal(SIGPIPE, SIG_IGN);
    if (enet_initialize() != 0) {
        Engine::Log::Error("volteka-loadtest: the network library did not start");
        return 1;
    }

    int status = 0;
    if (fleet.processes > 0) {
        status = RunFleetComparison(options, fleet);
    } else if (options.saturationTo > 0) {
        // Doubling while the count holds, then halving the gap, in whole rooms.
        const int step = options.roomSize;
        // Rounds down to whole rooms, but not below one: with rooms of 16, a start of 100 becomes
        // 96 and a start of 10 becomes 16.
        int count =
            std::max(options.saturationFrom > 0 ? options.saturationFrom : options.clients, step) /
            step * step;
        // The highest count that held and the lowest that did not, with 0 meaning none yet. Each
        // new count lies above good and, once bad is set, below it, so the two close in on each
        // other.
        int good = 0;
        int bad = 0;
        std::optional<RunResult> best;
        while (true) {
            RunResult r = RunOnce(options, count);
            Print(options, r);
            // Tested before saturated(), which is also true for a run that failed and would record
            // it as a limit of the server. What was found so far is still printed.
            if (!r.ok) {
                status = 1;
                break;
            }
            if (r.saturated()) {
                bad = count;
            } else {
                good = count;
                best = r;
            }
            int next = 0;
            // With rooms of 16, if 256 holds and 512 does not, the next count is 384. If even the
            // first count is too much, it is halved until one holds or less than a room is left.
            if (bad == 0) {
                next = std::min(count * 2, options.saturationTo);
            } else if (good == 0) {
                next = count / 2 / step * step;
            } else {
                next = (good + bad) / 2 / step * step;
            }
            // Stops when no new count is left: less than one room, the upper limit already
            // measured, or good and bad one room apart. With 448 good and 464 bad, the middle of
            // 456 rounds down to 448, which is not above good.
            if (next < step || next == count || next <= good || (bad != 0 && next >= bad)) {
                break;
            }
            count = next;
        }
        // If no count held, clients is 0 and the figures taken from best are 0 too; firstSaturated
        // is 0 when the search met no saturation.
        std::printf("SATURATION %s\n",
                    nlohmann::json{{"clients", good},
                                   {"phasing", phasing},
                                   {"firstSaturated", bad},
                                   {"deliveredPerSecond", best ? best->deliveredPerSecond : 0.0},
                                   {"latencyP99Ms", best ? best->latency.p99 : 0.0}}
                        .dump()
                        .c_str());
    } else {
        RunResult r = RunOnce(options, options.clients);
        Print(options, r);
        if (!r.ok) {
            Engine::Log::Error("volteka-loadtest: " + r.error);
            status = 1;
        }
        // The echo needs no server, so it runs after a failed measurement as well. The other two
        // modes do not reach it.
        if (options.echo) {
            RunEcho(options);
        }
    }
    enet_deinitialize();
    return status;
}
