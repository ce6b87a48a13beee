#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "server/ServerConfig.h"

namespace Server {

namespace Fleet {
class FleetAgent;
class FleetMember;
}  // namespace Fleet

// Counters for the HTTP side. Totals since start; rates over the last full second.
struct Metrics {
    int rooms = 0;
    int players = 0;  // connected clients that finished the handshake
    int sessions = 0;
    double messagesInPerSecond = 0;
    double messagesOutPerSecond = 0;
    std::uint64_t messagesIn = 0;
    std::uint64_t messagesOut = 0;
    std::uint64_t droppedMalformed = 0;
    std::uint64_t droppedRateLimited = 0;
    std::uint64_t rejected = 0;
    std::uint64_t disconnectedForCause = 0;
    // Newcomers turned away at capacity (sessions, rooms), and the share of the last second the
    // room loop spent working.
    std::uint64_t refusedSessions = 0;
    std::uint64_t refusedRooms = 0;
    double loopBusy = 0;
    double uptimeSeconds = 0;
};

// The room server: one thread runs Poll in a loop; it owns every room and session. Only metrics()
// may be called from another thread.
class RoomServer {
public:
    // Milliseconds on a monotonic clock; tests pass their own to step time by hand.
    using Clock = std::function<std::int64_t()>;

    explicit RoomServer(ServerConfig config, Clock clock = {});
    ~RoomServer();
    RoomServer(const RoomServer&) = delete;
    RoomServer& operator=(const RoomServer&) = delete;

    // Binds bindAddress:port (port 0 picks a free one). False with a log line on failure.
    bool Start();
    std::uint16_t port() const;
    // Waits up to timeoutMs for traffic, handles everything that arrived, runs the timers
    // (time-to-live, rate windows, handshakes) and sends.
    void Poll(int timeoutMs);
    // Tells every client the server is going away and flushes.
    void Shutdown();
    // Makes this server one of a fleet: its rooms go to the agent's directory, and matchmaking
    // reaches the rooms of every server there. Before the first Poll.
    void JoinFleet(std::shared_ptr<Fleet::FleetAgent> agent);

    Metrics metrics() const;
    std::int32_t ServerTime() const;

    // For tests and the HTTP side: the rooms that exist now.
    int roomCount() const;
    std::vector<std::string> roomNames() const;
    int sessionCount() const;

private:
    friend class Fleet::FleetMember;
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace Server
