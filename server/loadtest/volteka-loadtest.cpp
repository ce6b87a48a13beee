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

#include "engine/Log.h"
#include "net/Protocol.h"
#include "net/Types.h"

namespace {

namespace P = Net::Protocol;
using Clock = std::chrono::steady_clock;

std::int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
        .count();
}

enum class Phasing { InStep, RoomsInStep, Spread };

struct Options {
    int clients = 16;
    int roomSize = 16;
    double seconds = 10;
    double warmup = 2;
    int rate = 20;
    int payload = 24;
    bool unreliable = false;
    Phasing phasing = Phasing::InStep;
    int threads = 6;
    std::uint16_t protocol = P::kVersion;
    int serverCpu = -1;
    int capacity = 0;   // 0: the server's own limits, raised for the load
    int newcomers = 0;  // clients that arrive once the measurement runs
    bool echo = false;
    int passIntervalMicros = -1;  // -1: the server's own
    double maxLoopBusy = 0;       // 0: the server's own
    int saturationFrom = 0;
    int saturationTo = 0;
    std::string serverBinary;
    // Names are unique across a fleet: runs that share one name their rooms apart.
    std::string roomPrefix;
};

struct Percentiles {
    double median = 0;
    double p99 = 0;
    double max = 0;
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
    p.max = *std::max_element(values.begin(), values.end());
    return p;
}

// ---------------------------------------------------------------- the server child process

struct ChildServer {
    pid_t pid = -1;
    int udpPort = 0;
    int httpPort = 0;

    // `config`: a server configuration file. `cpu` >= 0 pins the server to that core.
    bool Start(const std::string& binary, const std::string& config, int cpu) {
        int out[2];
        if (pipe(out) != 0) {
            return false;
        }
        pid = fork();
        if (pid < 0) {
            return false;
        }
        if (pid == 0) {
            if (cpu >= 0) {
                cpu_set_t set;
                CPU_ZERO(&set);
                CPU_SET(cpu, &set);
                sched_setaffinity(0, sizeof set, &set);
            }
            dup2(out[1], STDOUT_FILENO);
            close(out[0]);
            close(out[1]);
            execl(binary.c_str(), binary.c_str(), "--port", "0", "--http-port", "0", "--config",
                  config.c_str(), static_cast<char*>(nullptr));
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
        return udpPort > 0;
    }

    // CPU seconds of all the process's threads, to the nanosecond the scheduler counts.
    double CpuSeconds() const {
        const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
        double seconds = 0;
        std::error_code error;
        for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
            std::ifstream in(task.path() / "schedstat");
            unsigned long long ns = 0;
            if (in >> ns) {
                seconds += static_cast<double>(ns) / 1e9;
            }
        }
        return seconds;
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

    // GET /metrics on the HTTP side, or an empty object.
    nlohmann::json Metrics() const {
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
            const std::string request =
                "GET /metrics HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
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
        return nlohmann::json::parse(response.substr(body + 4), nullptr, false);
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

// ---------------------------------------------------------------- load clients

struct LoadClient {
    enum class State { Connecting, Greeting, Ready, Joining, InRoom, Refused, Lost };
    ENetHost* host = nullptr;
    ENetPeer* peer = nullptr;
    int fd = -1;
    int room = 0;
    int index = 0;  // within the room; 0 creates it
    bool newcomer = false;
    State state = State::Connecting;
    std::string refusal;  // why the server turned it away
    std::int64_t nextSendNs = 0;
    std::uint64_t sent = 0;  // inside the window
    std::uint64_t delivered = 0;
    std::vector<double> latenciesMs;
};

// The moments every worker follows; 0 until the main thread sets them.
struct Schedule {
    std::atomic<std::int64_t> startNs{0};
    std::int64_t windowStartNs = 0;
    std::int64_t windowEndNs = 0;
    std::int64_t stopNs = 0;
    std::int64_t newcomersAtNs = 0;
    std::atomic<int> roomsSettled{0};  // in place or refused
    std::atomic<bool> quit{false};
};

struct Room {
    std::vector<int> members;  // indexes into the worker's clients
    bool settled = false;
    bool newcomers = false;
    std::string name;
};

class Worker {
public:
    Worker(const Options& options, Schedule& schedule, int port)
        : options_(options), schedule_(schedule), port_(port) {}

    void AddRoom(int roomIndex, int members, bool newcomers) {
        Room room;
        room.name =
            options_.roomPrefix + (newcomers ? "late-" : "load-") + std::to_string(roomIndex);
        room.newcomers = newcomers;
        for (int i = 0; i < members; ++i) {
            LoadClient c;
            c.room = static_cast<int>(rooms_.size());
            c.index = i;
            c.newcomer = newcomers;
            room.members.push_back(static_cast<int>(clients_.size()));
            clients_.push_back(std::move(c));
        }
        rooms_.push_back(std::move(room));
    }

    // Global position of every client, for the spread phasing.
    void SetOffsets(int& globalIndex, int totalClients) {
        const std::int64_t interval = 1'000'000'000LL / options_.rate;
        for (auto& c : clients_) {
            // In step every client sends on one shared tick, as a game's clients do at a
            // common frame rate; rooms in step, the members of a room at their own moments
            // and every room at the same ones; spread, each at its own moment of the interval.
            std::int64_t offset = 0;
            if (options_.phasing == Phasing::Spread) {
                offset = interval * globalIndex / totalClients;
            } else if (options_.phasing == Phasing::RoomsInStep) {
                offset = interval * c.index / options_.roomSize;
            }
            c.nextSendNs = offset;
            ++globalIndex;
        }
    }

    void Run() {
        epoll_ = epoll_create1(0);
        ENetAddress address{};
        enet_address_set_host_ip(&address, "127.0.0.1");
        address.port = static_cast<enet_uint16>(port_);
        server_ = address;
        for (std::size_t i = 0; i < clients_.size(); ++i) {
            if (!clients_[i].newcomer) {
                Open(static_cast<int>(i));
            }
        }
        bool newcomersOpened = false;
        std::vector<epoll_event> ready(256);
        std::int64_t lastSweepNs = 0;
        while (!schedule_.quit.load(std::memory_order_relaxed)) {
            const std::int64_t now = NowNs();
            const std::int64_t start = schedule_.startNs.load(std::memory_order_acquire);
            if (start != 0 && now >= schedule_.stopNs) {
                break;
            }
            if (start != 0 && !newcomersOpened && now >= schedule_.newcomersAtNs) {
                newcomersOpened = true;
                for (std::size_t i = 0; i < clients_.size(); ++i) {
                    if (clients_[i].newcomer) {
                        Open(static_cast<int>(i));
                    }
                }
            }
            std::int64_t wakeNs = now + 5'000'000;
            if (start != 0) {
                wakeNs = std::min(wakeNs, SendDue(now, start));
            }
            const int timeoutMs = static_cast<int>(
                std::max<std::int64_t>(0, (wakeNs - NowNs() + 999'999) / 1'000'000));
            const int n = epoll_wait(epoll_, ready.data(), static_cast<int>(ready.size()),
                                     std::min(timeoutMs, 5));
            for (int i = 0; i < n; ++i) {
                Service(static_cast<int>(ready[static_cast<std::size_t>(i)].data.u32));
            }
            // ENet's own timers (resends, pings) run on every service: idle hosts get one now
            // and then.
            if (NowNs() - lastSweepNs > 20'000'000) {
                lastSweepNs = NowNs();
                for (std::size_t i = 0; i < clients_.size(); ++i) {
                    if (clients_[i].host != nullptr) {
                        Service(static_cast<int>(i));
                    }
                }
            }
        }
        for (auto& c : clients_) {
            if (c.peer != nullptr) {
                enet_peer_disconnect_now(c.peer, 0);
                c.peer = nullptr;
            }
            if (c.host != nullptr) {
                enet_host_destroy(c.host);
                c.host = nullptr;
            }
        }
        close(epoll_);
    }

    const std::vector<LoadClient>& clients() const { return clients_; }
    const std::vector<Room>& rooms() const { return rooms_; }

private:
    void Open(int i) {
        LoadClient& c = clients_[static_cast<std::size_t>(i)];
        c.host = enet_host_create(nullptr, 1, 2, 0, 0);
        if (c.host == nullptr) {
            c.state = LoadClient::State::Lost;
            c.refusal = "no socket";
            Settle(c.room);
            return;
        }
        c.peer = enet_host_connect(c.host, &server_, 2, 0);
        c.fd = static_cast<int>(c.host->socket);
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.u32 = static_cast<std::uint32_t>(i);
        epoll_ctl(epoll_, EPOLL_CTL_ADD, c.fd, &event);
        enet_host_flush(c.host);
    }

    template <class M>
    void Send(LoadClient& c, const M& message, bool reliable = true) {
        bytes_.clear();
        if (c.peer == nullptr || !P::Encode(message, bytes_)) {
            return;
        }
        ENetPacket* packet = enet_packet_create(bytes_.data(), bytes_.size(),
                                                reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
        if (enet_peer_send(c.peer, reliable ? 0 : 1, packet) != 0) {
            enet_packet_destroy(packet);
        }
    }

    void Settle(int room) {
        Room& r = rooms_[static_cast<std::size_t>(room)];
        if (!r.settled && !r.newcomers) {
            r.settled = true;
            schedule_.roomsSettled.fetch_add(1);
        }
    }

    void CheckRoomReady(int room) {
        Room& r = rooms_[static_cast<std::size_t>(room)];
        bool allDone = true;
        for (int m : r.members) {
            const auto state = clients_[static_cast<std::size_t>(m)].state;
            allDone = allDone && state != LoadClient::State::Connecting &&
                      state != LoadClient::State::Greeting && state != LoadClient::State::Ready &&
                      state != LoadClient::State::Joining;
        }
        if (allDone) {
            Settle(room);
        }
    }

    void Refuse(LoadClient& c, std::string why) {
        if (c.state == LoadClient::State::InRoom) {
            c.state = LoadClient::State::Lost;
        } else {
            c.state = LoadClient::State::Refused;
        }
        c.refusal = std::move(why);
        // Members waiting for a creator that was refused are refused with it.
        if (c.index == 0) {
            for (int m : rooms_[static_cast<std::size_t>(c.room)].members) {
                auto& other = clients_[static_cast<std::size_t>(m)];
                if (other.state == LoadClient::State::Ready) {
                    other.state = LoadClient::State::Refused;
                    other.refusal = "its room was not created";
                }
            }
        }
        CheckRoomReady(c.room);
    }

    void OnMessage(int i, std::span<const std::uint8_t> bytes) {
        if (!bytes.empty() && bytes[0] == P::kBatchType) {
            std::vector<std::span<const std::uint8_t>> parts;
            std::string error;
            if (P::SplitBatch(bytes, parts, error)) {
                for (const auto part : parts) {
                    OnMessage(i, part);
                }
            }
            return;
        }
        LoadClient& c = clients_[static_cast<std::size_t>(i)];
        Room& room = rooms_[static_cast<std::size_t>(c.room)];
        std::string error;
        P::ServerMessage message = P::DecodeServerMessage(bytes, error);
        if (auto* event = std::get_if<P::Event>(&message)) {
            const auto& payload = event->payload.bytes;
            std::int64_t sentNs = 0;
            if (event->code != 1 || payload.size() < sizeof sentNs) {
                return;
            }
            std::memcpy(&sentNs, payload.data(), sizeof sentNs);
            if (sentNs >= schedule_.windowStartNs && sentNs < schedule_.windowEndNs) {
                ++c.delivered;
                c.latenciesMs.push_back(static_cast<double>(NowNs() - sentNs) / 1e6);
            }
        } else if (std::holds_alternative<P::Welcome>(message)) {
            c.state = LoadClient::State::Ready;
            if (c.index == 0) {
                P::CreateRoom create;
                create.roomName = room.name;
                create.options.options.maxPlayers = static_cast<std::uint8_t>(room.members.size());
                create.options.options.isVisible = false;
                c.state = LoadClient::State::Joining;
                Send(c, create);
            } else if (clients_[static_cast<std::size_t>(room.members[0])].state ==
                       LoadClient::State::InRoom) {
                c.state = LoadClient::State::Joining;
                Send(c, P::JoinRoom{room.name, {}});
            }
        } else if (std::holds_alternative<P::RoomJoined>(message)) {
            c.state = LoadClient::State::InRoom;
            if (c.index == 0) {
                for (int m : room.members) {
                    auto& other = clients_[static_cast<std::size_t>(m)];
                    if (other.state == LoadClient::State::Ready) {
                        other.state = LoadClient::State::Joining;
                        Send(other, P::JoinRoom{room.name, {}});
                        enet_host_flush(other.host);
                    }
                }
            }
            CheckRoomReady(c.room);
        } else if (auto* failed = std::get_if<P::OperationFailed>(&message)) {
            Refuse(c, "failure " + std::to_string(failed->code) + ": " + failed->message);
        }
    }

    void Service(int i) {
        LoadClient& c = clients_[static_cast<std::size_t>(i)];
        if (c.host == nullptr) {
            return;
        }
        ENetEvent event{};
        while (c.host != nullptr && enet_host_service(c.host, &event, 0) > 0) {
            switch (event.type) {
                case ENET_EVENT_TYPE_CONNECT:
                    c.state = LoadClient::State::Greeting;
                    Send(c, P::Hello{options_.protocol, "volteka", "load" + std::to_string(i), ""});
                    break;
                case ENET_EVENT_TYPE_DISCONNECT: {
                    c.peer = nullptr;
                    const auto cause = Net::DisconnectCauseFromWire(event.data);
                    Refuse(c, "disconnected: " + std::string(Net::ToString(cause)));
                    epoll_ctl(epoll_, EPOLL_CTL_DEL, c.fd, nullptr);
                    enet_host_destroy(c.host);
                    c.host = nullptr;
                    return;
                }
                case ENET_EVENT_TYPE_RECEIVE:
                    OnMessage(i, {event.packet->data, event.packet->dataLength});
                    enet_packet_destroy(event.packet);
                    break;
                case ENET_EVENT_TYPE_NONE:
                    break;
            }
        }
    }

    // Sends what is due; the next moment anything is due.
    std::int64_t SendDue(std::int64_t now, std::int64_t start) {
        const std::int64_t interval = 1'000'000'000LL / options_.rate;
        std::int64_t next = now + interval;
        if (now >= schedule_.windowEndNs) {
            return schedule_.stopNs;
        }
        for (auto& c : clients_) {
            if (c.state != LoadClient::State::InRoom) {
                continue;
            }
            if (c.nextSendNs < start) {
                c.nextSendNs += start;  // the offset becomes a moment once the start is known
            }
            if (c.nextSendNs <= now) {
                const std::int64_t at = NowNs();
                if (at < schedule_.windowEndNs) {
                    P::RaiseEvent raise;
                    raise.code = 1;
                    raise.receivers = Net::Receivers::Others;
                    raise.reliable = !options_.unreliable;
                    raise.payload.kind = P::Payload::Kind::Bytes;
                    raise.payload.bytes.assign(static_cast<std::size_t>(options_.payload), 0);
                    std::memcpy(raise.payload.bytes.data(), &at, sizeof at);
                    Send(c, raise, raise.reliable);
                    enet_host_flush(c.host);
                    if (at >= schedule_.windowStartNs) {
                        ++c.sent;
                    }
                }
                while (c.nextSendNs <= now) {
                    c.nextSendNs += interval;
                }
            }
            next = std::min(next, c.nextSendNs);
        }
        return next;
    }

    const Options& options_;
    Schedule& schedule_;
    int port_;
    ENetAddress server_{};
    int epoll_ = -1;
    std::vector<LoadClient> clients_;
    std::vector<Room> rooms_;
    std::vector<std::uint8_t> bytes_;
};

// ---------------------------------------------------------------- one run

struct RunResult {
    bool ok = false;
    std::string error;
    int clients = 0;
    int playing = 0;  // in a full room when the window opened
    int refused = 0;
    int lost = 0;  // disconnected while playing
    int newcomersRefused = 0;
    int newcomersAdmitted = 0;
    std::map<std::string, int> causes;
    double sentPerSecond = 0;
    double deliveredPerSecond = 0;
    double expectedPerSecond = 0;
    std::uint64_t missing = 0;
    Percentiles latency;
    double cpuSeconds = 0;
    double deliveriesPerCoreSecond = 0;
    long rssKiB = 0;
    nlohmann::json metrics;

    bool clean() const { return ok && missing == 0 && lost == 0 && refused == 0; }
    bool saturated() const { return !clean() || latency.p99 >= 50.0; }
};

std::vector<int> RoomSizes(int clients, int roomSize) {
    std::vector<int> sizes;
    for (int left = clients; left > 0; left -= roomSize) {
        sizes.push_back(std::min(left, roomSize));
    }
    if (sizes.back() < 2 && sizes.size() > 1) {
        sizes[sizes.size() - 2] += sizes.back();
        sizes.pop_back();
    }
    return sizes;
}

RunResult RunOnce(const Options& options, int clients) {
    RunResult result;
    result.clients = clients;
    // Every load client comes from 127.0.0.1: the server's bounds per address, made for a crowd
    // of strangers, would measure the door instead of the rooms.
    const std::string config = "/tmp/volteka-loadtest-" + std::to_string(getpid()) + ".json";
    {
        const int all = clients + options.newcomers;
        const int many = std::max(all * 2, 64);
        nlohmann::json limits = {{"maxSessionsPerAddress", many},
                                 {"maxRoomsPerAddress", many},
                                 {"roomCreationBurst", many},
                                 {"addressRoomCreationBurst", many},
                                 {"addressRoomCreationsPerSecond", many}};
        if (options.maxLoopBusy > 0) {
            limits["maxLoopBusy"] = options.maxLoopBusy;
        }
        if (options.passIntervalMicros >= 0) {
            limits["passIntervalMicros"] = options.passIntervalMicros;
        }
        if (options.capacity > 0) {
            limits["maxClients"] = options.capacity;
        } else {
            limits["maxClients"] = all + 16;
            limits["maxRooms"] = std::max(all, 1000);
        }
        std::ofstream(config) << nlohmann::json{{"limits", limits}}.dump();
    }
    ChildServer server;
    const bool started = server.Start(options.serverBinary, config, options.serverCpu);
    std::remove(config.c_str());
    if (!started) {
        server.Stop();
        result.error = "the server did not start";
        return result;
    }

    const std::vector<int> sizes = RoomSizes(clients, options.roomSize);
    const std::vector<int> lateSizes =
        options.newcomers > 0 ? RoomSizes(options.newcomers, options.roomSize) : std::vector<int>{};
    const int threads = std::max(1, std::min<int>(options.threads, static_cast<int>(sizes.size())));
    Schedule schedule;
    std::vector<std::unique_ptr<Worker>> workers;
    for (int t = 0; t < threads; ++t) {
        workers.push_back(std::make_unique<Worker>(options, schedule, server.udpPort));
    }
    for (std::size_t r = 0; r < sizes.size(); ++r) {
        workers[r % workers.size()]->AddRoom(static_cast<int>(r), sizes[r], false);
    }
    for (std::size_t r = 0; r < lateSizes.size(); ++r) {
        workers[r % workers.size()]->AddRoom(static_cast<int>(r), lateSizes[r], true);
    }
    int globalIndex = 0;
    for (auto& w : workers) {
        w->SetOffsets(globalIndex, clients + options.newcomers);
    }
    std::vector<std::thread> running;
    for (auto& w : workers) {
        running.emplace_back([&w] { w->Run(); });
    }
    // The window opens once every room is in place (or refused), for at most 30 s.
    const auto placedBy = Clock::now() + std::chrono::seconds(30);
    while (schedule.roomsSettled.load() < static_cast<int>(sizes.size()) &&
           Clock::now() < placedBy) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const std::int64_t start = NowNs() + 100'000'000;
    schedule.windowStartNs = start + static_cast<std::int64_t>(options.warmup * 1e9);
    schedule.windowEndNs =
        schedule.windowStartNs + static_cast<std::int64_t>(options.seconds * 1e9);
    schedule.stopNs = schedule.windowEndNs + 1'500'000'000;
    schedule.newcomersAtNs = schedule.windowStartNs;
    schedule.startNs.store(start, std::memory_order_release);
    std::this_thread::sleep_for(std::chrono::nanoseconds(schedule.windowStartNs - NowNs()));
    const double cpuBefore = server.CpuSeconds();
    std::this_thread::sleep_for(
        std::chrono::nanoseconds(std::max<std::int64_t>(schedule.windowEndNs - NowNs(), 0)));
    result.cpuSeconds = server.CpuSeconds() - cpuBefore;
    result.rssKiB = server.Memory().first;
    for (auto& t : running) {
        t.join();
    }
    result.metrics = server.Metrics();
    server.Stop();

    std::uint64_t sentTotal = 0;
    std::uint64_t delivered = 0;
    double expected = 0;
    std::vector<double> latencies;
    for (const auto& w : workers) {
        const auto& cs = w->clients();
        for (const auto& room : w->rooms()) {
            int inRoom = 0;
            std::uint64_t roomSent = 0;
            for (int m : room.members) {
                const LoadClient& c = cs[static_cast<std::size_t>(m)];
                const bool playing =
                    c.state == LoadClient::State::InRoom || c.state == LoadClient::State::Lost;
                if (!c.refusal.empty()) {
                    result.causes[c.refusal] += 1;
                }
                if (c.newcomer) {
                    // Newcomers join a running window: only what became of them counts.
                    (playing ? result.newcomersAdmitted : result.newcomersRefused) += 1;
                    continue;
                }
                if (c.state == LoadClient::State::Refused) {
                    ++result.refused;
                } else if (c.state == LoadClient::State::Lost) {
                    ++result.lost;
                }
                if (playing) {
                    ++inRoom;
                    ++result.playing;
                    roomSent += c.sent;
                    delivered += c.delivered;
                    latencies.insert(latencies.end(), c.latenciesMs.begin(), c.latenciesMs.end());
                }
            }
            sentTotal += roomSent;
            expected += static_cast<double>(roomSent) * std::max(inRoom - 1, 0);
        }
    }
    result.ok = true;
    result.sentPerSecond = static_cast<double>(sentTotal) / options.seconds;
    result.deliveredPerSecond = static_cast<double>(delivered) / options.seconds;
    result.expectedPerSecond = expected / options.seconds;
    result.missing = expected > static_cast<double>(delivered)
                         ? static_cast<std::uint64_t>(expected) - delivered
                         : 0;
    result.latency = Summarise(std::move(latencies));
    result.deliveriesPerCoreSecond =
        result.cpuSeconds > 0 ? static_cast<double>(delivered) / result.cpuSeconds : 0;
    return result;
}

const char* PhasingName(Phasing phasing) {
    switch (phasing) {
        case Phasing::InStep:
            return "in-step";
        case Phasing::RoomsInStep:
            return "rooms-in-step";
        case Phasing::Spread:
            return "spread";
    }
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

nlohmann::json ToJson(const Options& options, const RunResult& r) {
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
    std::fflush(stdout);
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

void RunEcho(const Options& options) {
    const std::vector<int> sizes = RoomSizes(options.clients, options.roomSize);
    ENetAddress echoAddress{};
    enet_address_set_host_ip(&echoAddress, "127.0.0.1");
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
    std::printf(
        "  raw ENet echo (floor): delivered %.1f msg/s, round trip median %.3f ms, p99 "
        "%.3f ms\n",
        static_cast<double>(echoDelivered) / options.seconds, echo.median, echo.p99);
}

std::string DefaultServerBinary(const char* argv0) {
    std::string self = argv0;
    const auto slash = self.rfind('/');
    return (slash == std::string::npos ? std::string(".") : self.substr(0, slash)) +
           "/volteka-server";
}

// Each client is a socket; thousands of them need more than the usual 1024 descriptors.
void RaiseDescriptorLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

}  // namespace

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
    CLI11_PARSE(app, argc, argv);
    options.phasing = phasing == "spread"          ? Phasing::Spread
                      : phasing == "rooms-in-step" ? Phasing::RoomsInStep
                                                   : Phasing::InStep;
    if (options.serverBinary.empty()) {
        options.serverBinary = DefaultServerBinary(argv[0]);
    }
    RaiseDescriptorLimit();
    std::signal(SIGPIPE, SIG_IGN);
    if (enet_initialize() != 0) {
        Engine::Log::Error("volteka-loadtest: the network library did not start");
        return 1;
    }

    int status = 0;
    if (options.saturationTo > 0) {
        // Doubling while the count holds, then halving the gap, in whole rooms.
        const int step = options.roomSize;
        int count =
            std::max(options.saturationFrom > 0 ? options.saturationFrom : options.clients, step) /
            step * step;
        int good = 0;
        int bad = 0;
        std::optional<RunResult> best;
        while (true) {
            RunResult r = RunOnce(options, count);
            Print(options, r);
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
            if (bad == 0) {
                next = std::min(count * 2, options.saturationTo);
            } else if (good == 0) {
                next = count / 2 / step * step;
            } else {
                next = (good + bad) / 2 / step * step;
            }
            if (next < step || next == count || next <= good || (bad != 0 && next >= bad)) {
                break;
            }
            count = next;
        }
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
        if (options.echo) {
            RunEcho(options);
        }
    }
    enet_deinitialize();
    return status;
}
