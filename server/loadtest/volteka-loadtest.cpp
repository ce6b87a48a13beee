// volteka-loadtest: N clients on loopback in rooms, each sending a small event at a fixed rate to
// the others of its room through a volteka-server child process, for a bounded time. Reports
// delivered messages per second, one-way latency, the server's CPU and memory, and beside it a
// raw ENet echo of the same message size (the floor no relay can beat).

#include <enet/enet.h>
#include <sys/wait.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/Log.h"
#include "net/Client.h"

namespace {

using Clock = std::chrono::steady_clock;

std::int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
        .count();
}

struct Options {
    int clients = 16;
    int roomSize = 16;
    double seconds = 10;
    int rate = 20;
    int payload = 24;
    bool unreliable = false;
    std::string serverBinary;
};

struct Percentiles {
    double median = 0;
    double p99 = 0;
};

Percentiles Summarise(std::vector<double> values) {
    Percentiles p;
    if (values.empty()) {
        return p;
    }
    auto at = [&values](double q) {
        const auto k = static_cast<std::size_t>(q * static_cast<double>(values.size() - 1));
        std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(k),
                         values.end());
        return values[k];
    };
    p.median = at(0.5);
    p.p99 = at(0.99);
    return p;
}

// ---------------------------------------------------------------- the server child process

struct ChildServer {
    pid_t pid = -1;
    int udpPort = 0;

    // `config`: a server configuration file, or empty.
    bool Start(const std::string& binary, const std::string& config) {
        int out[2];
        if (pipe(out) != 0) {
            return false;
        }
        pid = fork();
        if (pid < 0) {
            return false;
        }
        if (pid == 0) {
            dup2(out[1], STDOUT_FILENO);
            close(out[0]);
            close(out[1]);
            if (config.empty()) {
                execl(binary.c_str(), binary.c_str(), "--port", "0", "--http-port", "0",
                      static_cast<char*>(nullptr));
            } else {
                execl(binary.c_str(), binary.c_str(), "--port", "0", "--http-port", "0", "--config",
                      config.c_str(), static_cast<char*>(nullptr));
            }
            _exit(127);
        }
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
                if (at != std::string::npos && text.find('\n', at) != std::string::npos) {
                    udpPort = std::atoi(text.c_str() + at + 10);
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
        return udpPort > 0;
    }

    // User plus system CPU seconds.
    double CpuSeconds() const {
        std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const auto close = text.rfind(')');
        if (close == std::string::npos) {
            return 0;
        }
        std::istringstream fields(text.substr(close + 2));
        std::string field;
        unsigned long long utime = 0;
        unsigned long long stime = 0;
        for (int i = 3; i <= 15 && fields >> field; ++i) {
            if (i == 14) {
                utime = std::stoull(field);
            } else if (i == 15) {
                stime = std::stoull(field);
            }
        }
        return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
    }

    // VmRSS and VmHWM in KiB.
    std::pair<long, long> Memory() const {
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

    void Stop() {
        if (pid > 0) {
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
            waitpid(pid, &status, 0);
            pid = -1;
        }
    }
};

// ---------------------------------------------------------------- one room of clients

struct Receiver : Net::EventCallback {
    std::int64_t windowStartNs = 0;
    std::int64_t windowEndNs = 0;
    std::vector<double> latenciesMs;
    std::uint64_t delivered = 0;

    void OnEvent(Net::ReceivedEvent& event) override {
        const auto bytes = event.bytes();
        if (event.code != 1 || bytes.size() < 8) {
            return;
        }
        std::int64_t sent = 0;
        std::memcpy(&sent, bytes.data(), sizeof sent);
        if (sent < windowStartNs || sent >= windowEndNs) {
            return;
        }
        ++delivered;
        latenciesMs.push_back(static_cast<double>(NowNs() - sent) / 1e6);
    }
};

struct RoomResult {
    bool ok = false;
    std::string error;
    std::uint64_t delivered = 0;
    std::uint64_t sent = 0;
    std::vector<double> latenciesMs;
};

struct Barrier {
    std::mutex mutex;
    int waiting = 0;
    int total = 0;
    std::atomic<bool> failed{false};
    std::atomic<std::int64_t> startNs{0};
};

void RunRoom(int roomIndex, int members, int port, const Options& options, Barrier& barrier,
             RoomResult& result) {
    std::vector<std::unique_ptr<Net::Client>> clients;
    std::vector<std::unique_ptr<Receiver>> receivers;
    Net::ConnectionSettings settings;
    settings.port = static_cast<std::uint16_t>(port);
    for (int i = 0; i < members; ++i) {
        auto client = std::make_unique<Net::Client>();
        client->SetNickname("load" + std::to_string(roomIndex) + "-" + std::to_string(i));
        auto receiver = std::make_unique<Receiver>();
        client->AddCallbackTarget(receiver.get());
        clients.push_back(std::move(client));
        receivers.push_back(std::move(receiver));
    }
    auto serviceAll = [&] {
        for (auto& c : clients) {
            c->Service();
        }
    };
    auto waitFor = [&](auto predicate, double seconds) {
        const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
        while (Clock::now() < deadline) {
            serviceAll();
            if (predicate()) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        return false;
    };
    auto fail = [&](const std::string& error) {
        result.error = error;
        barrier.failed = true;
    };

    for (auto& c : clients) {
        c->Connect(settings);
    }
    const std::string roomName = "load-" + std::to_string(roomIndex);
    Net::RoomCreationOptions roomOptions;
    roomOptions.maxPlayers = static_cast<std::uint8_t>(members);
    roomOptions.isVisible = false;
    if (!waitFor(
            [&] {
                return std::all_of(clients.begin(), clients.end(),
                                   [](auto& c) { return c->isConnectedAndReady(); });
            },
            15)) {
        fail("clients did not connect");
    } else if (!clients[0]->CreateRoom(roomName, roomOptions, std::nullopt) ||
               !waitFor([&] { return clients[0]->inRoom(); }, 10)) {
        fail("the room was not created");
    } else {
        for (int i = 1; i < members; ++i) {
            clients[static_cast<std::size_t>(i)]->JoinRoom(roomName);
        }
        if (!waitFor(
                [&] {
                    return std::all_of(clients.begin(), clients.end(), [&](auto& c) {
                        return c->inRoom() && c->currentRoom()->playerCount() == members;
                    });
                },
                15)) {
            fail("clients did not all join");
        }
    }

    // Every room starts sending at the same moment.
    {
        std::unique_lock lock(barrier.mutex);
        ++barrier.waiting;
    }
    while (true) {
        {
            std::unique_lock lock(barrier.mutex);
            if (barrier.waiting >= barrier.total) {
                break;
            }
        }
        serviceAll();
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    while (barrier.startNs.load() == 0) {
        serviceAll();
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    if (barrier.failed) {
        return;
    }
    const std::int64_t start = barrier.startNs.load();
    const std::int64_t end = start + static_cast<std::int64_t>(options.seconds * 1e9);
    for (auto& r : receivers) {
        r->windowStartNs = start;
        r->windowEndNs = end;
        r->latenciesMs.reserve(static_cast<std::size_t>(options.seconds * options.rate * members));
    }
    const std::int64_t interval = 1'000'000'000LL / options.rate;
    std::vector<std::int64_t> nextSend(static_cast<std::size_t>(members));
    for (int i = 0; i < members; ++i) {
        nextSend[static_cast<std::size_t>(i)] = start + interval * i / members;
    }
    std::vector<std::uint8_t> payload(static_cast<std::size_t>(std::max(options.payload, 8)));
    Net::EventOptions eventOptions;
    eventOptions.receivers = Net::Receivers::Others;
    eventOptions.reliable = !options.unreliable;
    while (NowNs() < end) {
        for (int i = 0; i < members; ++i) {
            auto& client = *clients[static_cast<std::size_t>(i)];
            std::int64_t& due = nextSend[static_cast<std::size_t>(i)];
            const std::int64_t now = NowNs();
            if (now >= due && now < end) {
                std::memcpy(payload.data(), &now, sizeof now);
                if (client.RaiseEvent(1, std::span<const std::uint8_t>(payload), eventOptions)) {
                    ++result.sent;
                }
                due += interval;
            }
            client.Service();
        }
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    // Let the last messages arrive; only those sent inside the window count.
    waitFor([] { return false; }, 0.5);
    for (auto& r : receivers) {
        result.delivered += r->delivered;
        result.latenciesMs.insert(result.latenciesMs.end(), r->latenciesMs.begin(),
                                  r->latenciesMs.end());
    }
    for (auto& c : clients) {
        c->Disconnect();
    }
    waitFor(
        [&] {
            return std::none_of(clients.begin(), clients.end(),
                                [](auto& c) { return c->isConnected(); });
        },
        3);
    result.ok = true;
}

// ---------------------------------------------------------------- the raw echo floor

struct EchoResult {
    std::uint64_t delivered = 0;
    std::vector<double> latenciesMs;
};

void RunEchoServer(ENetHost* host, std::atomic<bool>& stop) {
    ENetEvent event;
    while (!stop) {
        while (enet_host_service(host, &event, 1) > 0) {
            if (event.type == ENET_EVENT_TYPE_RECEIVE) {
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
        p.host = enet_host_create(nullptr, 1, 2, 0, 0);
        p.peer = p.host != nullptr ? enet_host_connect(p.host, &address, 2, 0) : nullptr;
    }
    ENetEvent event;
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < deadline &&
           !std::all_of(peers.begin(), peers.end(), [](const Peer& p) { return p.connected; })) {
        for (auto& p : peers) {
            while (p.host != nullptr && enet_host_service(p.host, &event, 0) > 0) {
                p.connected = p.connected || event.type == ENET_EVENT_TYPE_CONNECT;
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    while (NowNs() < start) {
        for (auto& p : peers) {
            while (p.host != nullptr && enet_host_service(p.host, &event, 0) > 0) {
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    const std::int64_t end = start + static_cast<std::int64_t>(options.seconds * 1e9);
    const std::int64_t interval = 1'000'000'000LL / options.rate;
    for (std::size_t i = 0; i < peers.size(); ++i) {
        peers[i].next = start + interval * static_cast<std::int64_t>(i) / count;
    }
    std::vector<std::uint8_t> payload(static_cast<std::size_t>(std::max(options.payload, 8)));
    const std::int64_t drainUntil = end + 500'000'000;
    while (NowNs() < drainUntil) {
        for (auto& p : peers) {
            if (p.peer == nullptr) {
                continue;
            }
            const std::int64_t now = NowNs();
            if (now >= p.next && now < end) {
                std::memcpy(payload.data(), &now, sizeof now);
                enet_peer_send(
                    p.peer, options.unreliable ? 1 : 0,
                    enet_packet_create(payload.data(), payload.size(),
                                       options.unreliable ? 0 : ENET_PACKET_FLAG_RELIABLE));
                p.next += interval;
            }
            while (enet_host_service(p.host, &event, 0) > 0) {
                if (event.type == ENET_EVENT_TYPE_RECEIVE) {
                    std::int64_t sent = 0;
                    if (event.packet->dataLength >= sizeof sent) {
                        std::memcpy(&sent, event.packet->data, sizeof sent);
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
            enet_peer_disconnect_now(p.peer, 0);
        }
        if (p.host != nullptr) {
            enet_host_destroy(p.host);
        }
    }
}

std::string DefaultServerBinary(const char* argv0) {
    std::string self = argv0;
    const auto slash = self.rfind('/');
    return (slash == std::string::npos ? std::string(".") : self.substr(0, slash)) +
           "/volteka-server";
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"volteka-loadtest: clients on loopback in rooms sending events at a fixed rate"};
    Options options;
    app.add_option("--clients", options.clients, "number of clients")->check(CLI::Range(2, 1000));
    app.add_option("--room-size", options.roomSize, "clients per room")->check(CLI::Range(2, 16));
    app.add_option("--seconds", options.seconds, "length of the measurement")
        ->check(CLI::Range(1.0, 120.0));
    app.add_option("--rate", options.rate, "events per second per client")
        ->check(CLI::Range(1, 100));
    app.add_option("--payload", options.payload, "event payload bytes")->check(CLI::Range(8, 1024));
    app.add_flag("--unreliable", options.unreliable, "send unreliable events");
    app.add_option("--server-binary", options.serverBinary, "path of volteka-server");
    CLI11_PARSE(app, argc, argv);
    if (options.serverBinary.empty()) {
        options.serverBinary = DefaultServerBinary(argv[0]);
    }
    Engine::Log::Info("volteka-loadtest: starting " + options.serverBinary);
    if (enet_initialize() != 0) {
        Engine::Log::Error("volteka-loadtest: the network library did not start");
        return 1;
    }

    // Every load client comes from 127.0.0.1: the server's bounds per address, made for a crowd
    // of strangers, would measure the door instead of the rooms.
    const std::string config = "/tmp/volteka-loadtest-" + std::to_string(getpid()) + ".json";
    {
        const int many = std::max(options.clients * 2, 64);
        nlohmann::json limits = {{"maxSessionsPerAddress", many},
                                 {"maxRoomsPerAddress", many},
                                 {"roomCreationBurst", many},
                                 {"addressRoomCreationBurst", many}};
        std::ofstream(config) << nlohmann::json{{"limits", limits}}.dump();
    }
    ChildServer server;
    const bool started = server.Start(options.serverBinary, config);
    std::remove(config.c_str());
    if (!started) {
        Engine::Log::Error("volteka-loadtest: the server did not start");
        server.Stop();
        return 1;
    }

    // Rooms of roomSize; the last one takes the remainder.
    std::vector<int> sizes;
    for (int left = options.clients; left > 0; left -= options.roomSize) {
        sizes.push_back(std::min(left, options.roomSize));
    }
    if (sizes.back() < 2 && sizes.size() > 1) {
        sizes[sizes.size() - 2] += sizes.back();
        sizes.pop_back();
    }
    Barrier barrier;
    barrier.total = static_cast<int>(sizes.size());
    std::vector<RoomResult> results(sizes.size());
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        threads.emplace_back(RunRoom, static_cast<int>(i), sizes[i], server.udpPort,
                             std::cref(options), std::ref(barrier), std::ref(results[i]));
    }
    // Start the window once every room is in place.
    while (true) {
        {
            std::unique_lock lock(barrier.mutex);
            if (barrier.waiting >= barrier.total) {
                break;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // The server's CPU is sampled over exactly the sending window.
    const std::int64_t windowStart = NowNs() + 100'000'000;
    const std::int64_t windowEnd = windowStart + static_cast<std::int64_t>(options.seconds * 1e9);
    barrier.startNs = windowStart;
    std::this_thread::sleep_for(std::chrono::nanoseconds(windowStart - NowNs()));
    const double cpuBefore = server.CpuSeconds();
    std::this_thread::sleep_for(
        std::chrono::nanoseconds(std::max<std::int64_t>(windowEnd - NowNs(), 0)));
    const double cpu = server.CpuSeconds() - cpuBefore;
    const double wall = options.seconds;
    const auto [rssKiB, peakKiB] = server.Memory();
    for (auto& t : threads) {
        t.join();
    }
    server.Stop();

    std::uint64_t delivered = 0;
    std::uint64_t sent = 0;
    std::vector<double> latencies;
    for (const auto& r : results) {
        if (!r.ok) {
            Engine::Log::Error("volteka-loadtest: a room failed: " + r.error);
            return 1;
        }
        delivered += r.delivered;
        sent += r.sent;
        latencies.insert(latencies.end(), r.latenciesMs.begin(), r.latenciesMs.end());
    }
    double expected = 0;
    for (int size : sizes) {
        expected += static_cast<double>(size) * (size - 1) * options.rate;
    }
    const Percentiles relay = Summarise(latencies);

    // The floor: the same clients and message size, echoed by a bare ENet host.
    ENetAddress echoAddress{};
    enet_address_set_host_ip(&echoAddress, "127.0.0.1");
    echoAddress.port = 0;
    ENetHost* echoHost =
        enet_host_create(&echoAddress, static_cast<std::size_t>(options.clients) + 8, 2, 0, 0);
    if (echoHost == nullptr) {
        Engine::Log::Error("volteka-loadtest: cannot open the echo host");
        return 1;
    }
    ENetAddress bound{};
    enet_socket_get_address(echoHost->socket, &bound);
    std::atomic<bool> stopEcho{false};
    std::thread echoThread(RunEchoServer, echoHost, std::ref(stopEcho));
    const std::int64_t echoStart = NowNs() + 1'500'000'000;
    std::vector<EchoResult> echoes(sizes.size());
    std::vector<std::thread> echoThreads;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        echoThreads.emplace_back(RunEchoClients, sizes[i], bound.port, std::cref(options),
                                 echoStart, std::ref(echoes[i]));
    }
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
    enet_deinitialize();

    const double measured = options.seconds;
    std::printf("volteka-loadtest: %d clients in %zu room(s), %d Hz, %d-byte %s events, %.0f s\n",
                options.clients, sizes.size(), options.rate, options.payload,
                options.unreliable ? "unreliable" : "reliable", options.seconds);
    std::printf(
        "  room relay: sent %.1f msg/s, delivered %.1f msg/s (expected %.1f), one-way "
        "latency median %.3f ms, p99 %.3f ms\n",
        static_cast<double>(sent) / measured, static_cast<double>(delivered) / measured, expected,
        relay.median, relay.p99);
    std::printf("  server: CPU %.1f %% of one core, RSS %.1f MiB (peak %.1f MiB)\n",
                100.0 * cpu / wall, static_cast<double>(rssKiB) / 1024.0,
                static_cast<double>(peakKiB) / 1024.0);
    std::printf(
        "  raw ENet echo (floor): delivered %.1f msg/s, round trip median %.3f ms, p99 "
        "%.3f ms\n",
        static_cast<double>(echoDelivered) / measured, echo.median, echo.p99);
    nlohmann::json j = {{"clients", options.clients},
                        {"rooms", sizes.size()},
                        {"rateHz", options.rate},
                        {"payloadBytes", options.payload},
                        {"seconds", options.seconds},
                        {"sentPerSecond", static_cast<double>(sent) / measured},
                        {"deliveredPerSecond", static_cast<double>(delivered) / measured},
                        {"expectedPerSecond", expected},
                        {"latencyMedianMs", relay.median},
                        {"latencyP99Ms", relay.p99},
                        {"serverCpuPercent", 100.0 * cpu / wall},
                        {"serverRssMiB", static_cast<double>(rssKiB) / 1024.0},
                        {"serverPeakRssMiB", static_cast<double>(peakKiB) / 1024.0},
                        {"echoDeliveredPerSecond", static_cast<double>(echoDelivered) / measured},
                        {"echoMedianMs", echo.median},
                        {"echoP99Ms", echo.p99}};
    std::printf("RESULT %s\n", j.dump().c_str());
    return 0;
}
