#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "net/PropertyTable.h"
#include "net/Types.h"

namespace Server::Fleet {

// A server process of the fleet as the directory holds it.
struct ServerRecord {
    std::string id;  // 1-64 of A-Za-z0-9_-
    std::string udpHost;
    std::uint16_t udpPort = 0;
    std::string httpHost;
    std::uint16_t httpPort = 0;
    int players = 0;
    int sessions = 0;
    int rooms = 0;
    int maxRooms = 0;
    int maxClients = 0;
    double loopBusy = 0;
};

// A room as the rest of the fleet sees it: enough to match it as join-random would.
struct RoomRecord {
    std::string name;
    Net::LobbyDescriptor lobby;
    std::optional<int> gameMode;  // the room's "GMod" byte, when it has one
    Net::PropertyTable lobbyProperties;
    bool isOpen = true;
    bool isVisible = true;
    int players = 0;  // members, active or not
    int places = 0;   // members and AI cars: what fills the room
    int maxPlayers = 0;
    std::int64_t createdMs = 0;  // wall clock, for oldest-first
};

// Directory values are JSON texts; decoding checks every field and its bounds, as for a
// message from outside, and says why a value is refused.
std::string EncodeServerRecord(const ServerRecord& record);
std::optional<ServerRecord> DecodeServerRecord(std::string_view text, std::string& error);
// The name is the hash field the value is stored under.
std::string EncodeRoomRecord(const RoomRecord& record);
std::optional<RoomRecord> DecodeRoomRecord(std::string_view name, std::string_view text,
                                           std::string& error);

// A short invite link shared through the directory: the long link and its room.
struct SharedLink {
    std::string link;
    std::string room;  // 1-64 of A-Za-z0-9_-
};
std::string EncodeSharedLink(const SharedLink& link);
std::optional<SharedLink> DecodeSharedLink(std::string_view text, std::string& error);

// Server ids: 1-64 of A-Za-z0-9_-.
bool IsServerId(std::string_view id);
// Host names and IPv4 addresses as a redirect may carry them: 1-253 of A-Za-z0-9.-
bool IsHostName(std::string_view host);

}  // namespace Server::Fleet
