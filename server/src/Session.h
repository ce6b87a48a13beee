#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TokenBucket.h"
#include "net/Types.h"

struct _ENetPeer;

namespace Server {

// What one address holds and may still do, over all of its sessions.
struct AddressState {
    int sessions = 0;
    int rooms = 0;  // alive rooms created from here
    TokenBucket creations;
    TokenBucket failedJoins;
    std::int64_t lastUsedMs = 0;
};

struct Session {
    _ENetPeer* peer = nullptr;
    std::uint32_t id = 0;
    std::uint32_t address = 0;
    std::uint16_t protocolVersion = 0;
    bool ready = false;
    bool closing = false;
    std::int64_t connectedAtMs = 0;
    std::int64_t closingSinceMs = 0;
    std::int64_t lastActivityMs = 0;
    std::int64_t outsideRoomSinceMs = 0;
    std::string nickname;
    std::string userId;
    std::string roomName;  // empty outside a room
    std::int32_t actor = 0;
    std::optional<Net::LobbyDescriptor> lobby;
    TokenBucket events;
    TokenBucket requests;
    TokenBucket poses;
    TokenBucket creations;
    TokenBucket failedJoins;
    bool objectRefusalLogged = false;
    int dropsThisSecond = 0;
    int floodSeconds = 0;
    int logsThisSecond = 0;
    int suppressedLogs = 0;
    double malformed = 0;
    bool counted = false;  // in the players metric
    std::vector<std::uint8_t> batch;
    int batched = 0;  // messages in `batch`
};

std::string Describe(const Session& s);
// The dotted form of an IPv4 host in network order, for log lines.
std::string AddressText(std::uint32_t host);
// Outside text in a log line: quoted and escaped.
std::string Quoted(std::string_view text);

}  // namespace Server
