#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Quaternion.h"
#include "engine/Vector.h"
#include "net/PropertyTable.h"

namespace Net {

// Where and how to connect online. Copied by the client; changing a copy changes nothing.
struct ConnectionSettings {
    std::string serverAddress = "127.0.0.1";
    std::uint16_t port = 5055;
    // Must match the server's application id; clients of other applications are refused.
    std::string appId = "volteka";
    // No answer from the server within this time ends the attempt with ConnectFailed. On a lossy
    // link the handshake's resends alone can take several seconds.
    int connectTimeoutMs = 10000;
    // Silence from a connected server for this long ends the connection with ServerTimeout.
    int disconnectTimeoutMs = 10000;
};

// Who the local user is. An empty user id lets the server pick an unguessable one.
struct AuthenticationValues {
    std::string userId;
};

// The service's lobby types (numbers are part of the wire format).
enum class LobbyType : std::uint8_t {
    Default = 0,
    SqlLobby = 2,
    AsyncRandomLobby = 3,
};

// A lobby is named by its name and type together; an empty name is the default lobby.
struct LobbyDescriptor {
    std::string name;
    LobbyType type = LobbyType::Default;

    bool operator==(const LobbyDescriptor&) const = default;
};

// How join-random picks among the rooms that match.
enum class MatchmakingMode : std::uint8_t {
    FillRoom = 0,     // fullest open room first, oldest on ties
    OldestFirst = 1,  // oldest room first
    Random = 2,
};

// Room options as a creator fills them. A max of 0 means the server's limit; time-to-live values
// are in milliseconds (player: -1 keeps an inactive player for the life of the room).
struct RoomCreationOptions {
    bool isVisible = true;
    bool isOpen = true;
    std::uint8_t maxPlayers = 0;
    std::int32_t playerTtl = 0;
    std::int32_t emptyRoomTtl = 0;
    bool publishUserId = false;
    bool cleanupCacheOnLeave = true;
    bool deleteNullProperties = false;
    bool broadcastPropertyChangesToAll = true;
    // The room's initial custom properties.
    PropertyTable roomProperties;
    // Keys of the room's properties that matchmaking and room lists may see.
    std::vector<PropertyKey> lobbyPropertyKeys;
};

// Receivers of an event.
enum class Receivers : std::uint8_t {
    Others = 0,
    All = 1,
    MasterClient = 2,
};

struct EventOptions {
    Receivers receivers = Receivers::Others;
    bool reliable = true;
};

// Why a connection ended. The numbers travel as the transport's disconnect data.
enum class DisconnectCause : std::uint32_t {
    None = 0,
    ConnectFailed = 1,
    ServerTimeout = 2,
    ClientTimeout = 3,
    ClientDisconnect = 4,
    ServerDisconnect = 5,
    ProtocolMismatch = 6,
    InvalidAppId = 7,
    ServerFull = 8,
    MalformedMessages = 9,
    MessageFlood = 10,
    ServerShutdown = 11,
    HandshakeTimeout = 12,
    TooManySessions = 13,  // from one address
    IdleTimeout = 14,
};

std::string_view ToString(DisconnectCause cause);
// Unknown numbers read as ServerDisconnect.
DisconnectCause DisconnectCauseFromWire(std::uint32_t value);

// The client's connection state; Idle (0) until the first connect.
enum class ClientState : std::uint8_t {
    Idle = 0,
    Connecting = 1,
    Authenticating = 2,
    Ready = 3,  // connected to the server, outside lobbies and rooms
    JoiningLobby = 4,
    JoinedLobby = 5,
    Joining = 6,
    Joined = 7,
    Leaving = 8,
    Disconnecting = 9,
    Disconnected = 10,
};

std::string_view ToString(ClientState state);

// Codes of the failure callbacks (signed 16-bit on the wire).
namespace FailureCode {
constexpr std::int16_t InvalidRequest = 1;
constexpr std::int16_t NotAllowed = 2;
constexpr std::int16_t RoomNotFound = 10;
constexpr std::int16_t RoomFull = 11;
constexpr std::int16_t RoomClosed = 12;
constexpr std::int16_t RoomNameTaken = 13;
constexpr std::int16_t NoMatchFound = 14;
constexpr std::int16_t TooManyRooms = 15;
constexpr std::int16_t InvalidOptions = 16;
constexpr std::int16_t PropertiesTooLarge = 17;
constexpr std::int16_t NotConnected = 18;
constexpr std::int16_t InvalidName = 19;
// Retry later: the message says when.
constexpr std::int16_t TooManyAttempts = 20;
}  // namespace FailureCode

// Simulated conditions of the link (milliseconds and percent), applied by the client itself.
struct NetworkSimulationSettings {
    int incomingLag = 100;
    int outgoingLag = 100;
    int incomingJitter = 0;
    int outgoingJitter = 0;
    int incomingLossPercentage = 1;
    int outgoingLossPercentage = 1;
};

// A networked object's pose as the stream carries it.
struct Pose {
    Engine::Vector3 position;
    Engine::Quaternion rotation;
};

// Networked-object ids reserved per actor: actor a owns a*1000+1 ... a*1000+999; room objects
// use 1 ... 999.
constexpr int kViewIdsPerActor = 1000;

}  // namespace Net
