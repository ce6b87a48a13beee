#pragma once

// The load tool's clients: threads of ENet clients in rooms that send timed events and count
// what arrives.

#include <enet/enet.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "net/Protocol.h"

namespace Load {

namespace P = Net::Protocol;
using Clock = std::chrono::steady_clock;

inline std::int64_t NowNs() {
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
    // Against a fleet: the servers name the rooms, so that the fleet places them, and the
    // clients follow its redirects.
    bool fleet = false;
};

struct Percentiles {
    double median = 0;
    double p99 = 0;
    double max = 0;
};

Percentiles Summarise(std::vector<double> values);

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
    // The server it talks to: the first, or the one a redirect named.
    ENetAddress address{};
    // The matchmaking request waiting for its answer, sent again where a redirect points.
    P::Operation requestOp = P::Operation::Other;
    std::vector<std::uint8_t> request;
    int hops = 0;
    std::optional<P::Redirect> redirect;  // received, followed once the socket is served
    std::optional<P::Redirected> marker;  // said after the Hello on a redirected connection
    std::int64_t retryAtNs = 0;           // a join by name sent again at this moment
    int retries = 0;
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
    int serverPort = 0;  // the UDP port of the server that holds it
};

class Worker {
public:
    Worker(const Options& options, Schedule& schedule, int port)
        : options_(options), schedule_(schedule), port_(port) {}

    void AddRoom(int roomIndex, int members, bool newcomers);

    // Global position of every client, for the spread phasing.
    void SetOffsets(int& globalIndex, int totalClients);

    void Run();

    const std::vector<LoadClient>& clients() const { return clients_; }
    const std::vector<Room>& rooms() const { return rooms_; }

private:
    void Open(int i);
    void Close(LoadClient& c);
    // Sent and kept: a redirect's answer sends it again elsewhere.
    template <class M>
    void Request(LoadClient& c, const M& message, P::Operation operation) {
        Send(c, message);
        c.request = bytes_;
        c.requestOp = operation;
        c.hops = 0;
    }
    void SendRequestAgain(LoadClient& c);
    void FollowRedirect(int i);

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

    void Settle(int room);

    void CheckRoomReady(int room);

    void Refuse(LoadClient& c, std::string why);

    void OnMessage(int i, std::span<const std::uint8_t> bytes);

    void Service(int i);

    // Sends what is due; the next moment anything is due.
    std::int64_t SendDue(std::int64_t now, std::int64_t start);

    const Options& options_;
    Schedule& schedule_;
    int port_;
    ENetAddress server_{};
    int epoll_ = -1;
    std::vector<LoadClient> clients_;
    std::vector<Room> rooms_;
    std::vector<std::uint8_t> bytes_;
};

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
    // By the UDP port of the server that holds the room.
    std::map<int, int> roomsByPort;
    std::map<int, std::uint64_t> deliveredByPort;

    bool clean() const { return ok && missing == 0 && lost == 0 && refused == 0; }
    bool saturated() const { return !clean() || latency.p99 >= 50.0; }
};

std::vector<int> RoomSizes(int clients, int roomSize);

// The clients' side of one run against the server at `port`: the rooms placed (for at most 30 s),
// the warm-up, the window and the tally of what was sent and delivered. `window(true)` runs as
// the window opens and `window(false)` as it closes, for the caller's measurements of the
// servers.
RunResult RunClients(const Options& options, int clients, int port,
                     const std::function<void(bool)>& window);

}  // namespace Load
