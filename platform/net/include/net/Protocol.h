#pragma once

// The wire format shared by the client and the server. Every message is one transport packet:
// a type byte followed by the message's fields. Each message lists its fields once (its Visit
// function); the same list drives the writer and the validating reader, so the two cannot drift
// apart and nothing is ever read by casting raw bytes.

#include <cmath>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "net/PropertyTable.h"
#include "net/Types.h"

namespace Net::Protocol {

// A server speaks every version from kOldestVersion on; version 2 added JoinRandomOrCreateRoom,
// version 3 the room list in pages, version 4 the batch (below), version 5 the fleet's Redirect;
// older clients never get what came after them.
constexpr std::uint16_t kVersion = 5;
constexpr std::uint16_t kFirstPagedListVersion = 3;
constexpr std::uint16_t kFirstBatchVersion = 4;
constexpr std::uint16_t kFirstRedirectVersion = 5;
constexpr std::uint16_t kOldestVersion = 1;

// Hard bounds of the format; the server may enforce lower ones (its configuration).
constexpr std::size_t kMaxMessageBytes = 64 * 1024;
constexpr std::size_t kMaxNameBytes = 64;  // room, lobby, template names, app id, user id
constexpr std::size_t kMaxNicknameBytes = 64;
constexpr std::size_t kMaxTextBytes = 512;  // error texts
constexpr std::size_t kMaxHostBytes = 253;
constexpr std::size_t kMaxKeyBytes = 64;  // string property keys
constexpr std::size_t kMaxStringValueBytes = 4096;
constexpr std::size_t kMaxArrayElements = 4096;
constexpr std::size_t kMaxTableEntries = 256;
constexpr std::size_t kMaxPayloadBytes = 32 * 1024;
constexpr std::size_t kMaxListEntries = 1024;
// No object of the game is ever this far from the origin (metres).
constexpr float kMaxCoordinate = 100000.f;

inline bool IsPlausiblePose(const Pose& pose, float maxCoordinate = kMaxCoordinate) {
    const Engine::Vector3& p = pose.position;
    const Engine::Quaternion& q = pose.rotation;
    const float norm = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z) &&
           std::abs(p.x) <= maxCoordinate && std::abs(p.y) <= maxCoordinate &&
           std::abs(p.z) <= maxCoordinate && std::isfinite(norm) && norm >= 0.5f && norm <= 1.5f;
}

// ---------------------------------------------------------------- field groups

struct PoseWire {
    Pose pose;

    template <class Self, class V>
    static void Visit(Self& m, V& v) {
        v.Vector(m.pose.position);
        v.Rotation(m.pose.rotation);
    }
};

struct LobbyWire {
    LobbyDescriptor lobby;

    template <class Self, class V>
    static void Visit(Self& m, V& v) {
        v.String(m.lobby.name, kMaxNameBytes);
        v.Enum(m.lobby.type);
    }
};

struct RoomOptionsWire {
    RoomCreationOptions options;

    template <class Self, class V>
    static void Visit(Self& m, V& v) {
        v.Bool(m.options.isVisible);
        v.Bool(m.options.isOpen);
        v.U8(m.options.maxPlayers);
        v.I32(m.options.playerTtl);
        v.I32(m.options.emptyRoomTtl);
        v.Bool(m.options.publishUserId);
        v.Bool(m.options.cleanupCacheOnLeave);
        v.Bool(m.options.deleteNullProperties);
        v.Bool(m.options.broadcastPropertyChangesToAll);
        v.Table(m.options.roomProperties);
        v.Keys(m.options.lobbyPropertyKeys);
    }
};

// A room as its members see it.
struct RoomStateWire {
    std::string name;
    LobbyWire lobby;
    RoomOptionsWire options;  // flags, limits, lobby keys, current custom properties

    template <class Self, class V>
    static void Visit(Self& m, V& v) {
        v.String(m.name, kMaxNameBytes);
        v.Struct(m.lobby);
        v.Struct(m.options);
    }
};

struct MemberWire {
    std::int32_t actor = 0;
    std::string nickname;
    std::string userId;
    bool inactive = false;
    PropertyTable properties;

    template <class Self, class V>
    static void Visit(Self& m, V& v) {
        v.I32(m.actor);
        v.String(m.nickname, kMaxNicknameBytes);
        v.String(m.userId, kMaxNameBytes);
        v.Bool(m.inactive);
        v.Table(m.properties);
    }
};

struct InstantiationWire {
    std::int32_t viewId = 0;
    std::int32_t ownerActor = 0;  // 0: the room
    std::string templateName;
    PoseWire pose;
    std::int32_t serverTime = 0;

    template <class Self, class V>
    static void Visit(Self& m, V& v) {
        v.I32(m.viewId);
        v.I32(m.ownerActor);
        v.String(m.templateName, kMaxNameBytes);
        v.Struct(m.pose);
        v.I32(m.serverTime);
    }
};

struct PoseEntryWire {
    std::int32_t viewId = 0;
    std::uint8_t index = 0;  // which stream component of the object
    PoseWire pose;
    Engine::Vector3 velocity;

    template <class Self, class V>
    static void Visit(Self& m, V& v) {
        v.I32(m.viewId);
        v.U8(m.index);
        v.Struct(m.pose);
        v.Vector(m.velocity);
    }
};

struct RoomListingWire {
    std::string name;
    std::uint8_t playerCount = 0;
    std::uint8_t maxPlayers = 0;
    bool isOpen = true;
    PropertyTable lobbyProperties;

    template <class Self, class V>
    static void Visit(Self& m, V& v) {
        v.String(m.name, kMaxNameBytes);
        v.U8(m.playerCount);
        v.U8(m.maxPlayers);
        v.Bool(m.isOpen);
        v.Table(m.lobbyProperties);
    }
};

// An event's content: none, bytes or a table.
struct Payload {
    enum class Kind : std::uint8_t { None = 0, Bytes = 1, Table = 2 };
    Kind kind = Kind::None;
    std::vector<std::uint8_t> bytes;
    PropertyTable table;
};

// ---------------------------------------------------------------- messages, client to server

struct Hello {
    std::uint16_t protocolVersion = kVersion;
    std::string appId;
    std::string nickname;
    std::string userId;
    template <class Self, class V>
    static void Visit(Self& m, V& v) {
        v.U16(m.protocolVersion);
        v.String(m.appId, kMaxNameBytes);
        v.String(m.nickname, kMaxNicknameBytes);
        v.String(m.userId, kMaxNameBytes);
    }
};

struct Ping {
    std::uint32_t clientTime = 0;
    template <class Self, class V>
    static void Visit(Self& m, V& v) {
        v.U32(m.clientTime);
    }
};

struct JoinLobby {
    LobbyWire lobby;
    template <class Self, class V>
    static void Visit(Self& m, V& v) {
        v.Struct(m.lobby);
    }
};

struct LeaveLobby {
    template <class Self, class V>
    static void Visit(Self&, V&) {}
};

struct CreateRoom {
    std::string roomName;  // empty: the server names the room
    RoomOptionsWire options;
    LobbyWire lobby;
    PropertyTable playerProperties;
    template <class Self, class V>
    static void Visit(Self& m, V& v) {
        v.String(m.roomName, kMaxNameBytes);
        v.Struct(m.options);
        v.Struct(m.lobby);
        v.Table(m.playerProperties);
    }
};

struct JoinRoom {
    std::string roomName;
    PropertyTable playerProperties;
    template <class Self, class V>
    static void Visit(Self& m, V& v) {
        v.String(m.roomName, kMaxNameBytes);
        v.Table(m.playerProperties);
    }
};

struct JoinRandomRoom {
    PropertyTable expectedProperties;
    std::uint8_t expectedMaxPlayers = 0;
    MatchmakingMode mode = MatchmakingMode::FillRoom;
    LobbyWire lobby;
    PropertyTable playerProperties;
    template <class Self, class V>
    static void Visit(Self& m, V& v) {
        v.Table(m.expectedProperties);
        v.U8(m.expectedMaxPlayers);
        v.Enum(m.mode);
        v.Struct(m.lobby);
        v.Table(m.playerProperties);
    }
};

// Quick play as one request: the server joins a room as for JoinRandomRoom or, when none fits,
// creates one as for CreateRoom, before it handles anything else, so that players who ask at the
// same moment end up together.
struct JoinRandomOrCreateRoom {
    JoinRandomRoom join;   // the criteria and the player's properties
    std::string roomName;  // of a created room; empty: the server names it
    RoomOptionsWire options;
    LobbyWire lobby;  // of a created room
    template <class Self, class V>
    static void Visit(Self& m, V& v) {
        v.Struct(m.join);
        v.String(m.roomName, kMaxNameBytes);
        v.Struct(m.options);
        v.Struct(m.lobby);
    }
};

struct LeaveRoom {
    bool becomeInactive = false;
    template <class Self, class V>
    static void Visit(Self& m, V& v) {
        v.Bool(m.becomeInactive);
    }
};

struct SetRoomProperties {
    PropertyTable changes;
    template <class Self, class V>
    static void Visit(Self& m, V& v) {
        v.Table(m.changes);
    }
};

struct SetPlayerProperties {
    std::int32_t targetActor = 0;
    bool clearAll = false;  // remove every key first
    PropertyTable changes;
    template <class Self, class V>
    static void Visit(Self& m, V& v) {
        v.I32(m.targetActor);
        v.Bool(m.clearAll);
        v.Table(m.changes);
    }
};

struct SetRoomFlags {
    bool isOpen = true;
    bool isVisible = true;
    template <class Self, class V>
    static void Visit(Self& m, V& v) {
        v.Bool(m.isOpen);
        v.Bool(m.isVisible);
    }
};

struct RaiseEvent {
    std::uint8_t code = 0;
    Receivers receivers = Receivers::Others;
    bool reliable = true;
    Payload payload;
    template <class Self, class V>
    static void Visit(Self& m, V& v) {
        v.U8(m.code);
        v.Enum(m.receivers);
        v.Bool(m.reliable);
        v.Content(m.payload);
    }
};

struct Instantiate {
    std::int32_t viewId = 0;
    bool roomObject = false;
    std::string templateName;
    PoseWire pose;
    template <class Self, class V>
    static void Visit(Self& m, V& v) {
        v.I32(m.viewId);
        v.Bool(m.roomObject);
        v.String(m.templateName, kMaxNameBytes);
        v.Struct(m.pose);
    }
};

struct Destroy {
    std::int32_t viewId = 0;
    template <class Self, class V>
    static void Visit(Self& m, V& v) {
        v.I32(m.viewId);
    }
};

struct DestroyPlayerObjects {
    std::int32_t actor = 0;
    template <class Self, class V>
    static void Visit(Self& m, V& v) {
        v.I32(m.actor);
    }
};

struct PoseUpdate {
    std::vector<PoseEntryWire> entries;
    template <class Self, class V>
    static void Visit(Self& m, V& v) {
        v.List(m.entries, 256);
    }
};

struct SetNickname {
    std::string nickname;
    template <class Self, class V>
    static void Visit(Self& m, V& v) {
        v.String(m.nickname, kMaxNicknameBytes);
    }
};

// Sent first on a connection that follows a Redirect: the request that comes next was already
// routed by the fleet, so this server answers it from its own rooms. Both ids must name live
// servers of the fleet, `toServer` this one.
struct Redirected {
    std::string fromServer;
    std::string toServer;
    template <class Self, class V>
    static void Visit(Self& m, V& v) {
        v.String(m.fromServer, kMaxNameBytes);
        v.String(m.toServer, kMaxNameBytes);
    }
};

// ---------------------------------------------------------------- messages, server to client

struct Welcome {
    std::uint16_t protocolVersion = kVersion;
    std::int32_t serverTime = 0;
    std::string userId;
    template <class Self, class V>
    static void Visit(Self& m, V& v) {
        v.U16(m.protocolVersion);
        v.I32(m.serverTime);
        v.String(m.userId, kMaxNameBytes);
    }
};

struct Pong {
    std::uint32_t clientTime = 0;
    std::int32_t serverTime = 0;
    std::int32_t playersOnServer = 0;
    std::int32_t roomsOnServer = 0;
    template <class Self, class V>
    static void Visit(Self& m, V& v) {
        v.U32(m.clientTime);
        v.I32(m.serverTime);
        v.I32(m.playersOnServer);
        v.I32(m.roomsOnServer);
    }
};

struct JoinedLobby {
    LobbyWire lobby;
    template <class Self, class V>
    static void Visit(Self& m, V& v) {
        v.Struct(m.lobby);
    }
};

struct LeftLobby {
    template <class Self, class V>
    static void Visit(Self&, V&) {}
};

struct RoomList {
    std::vector<RoomListingWire> rooms;
    template <class Self, class V>
    static void Visit(Self& m, V& v) {
        v.List(m.rooms, kMaxListEntries);
    }
};

// One part of a room list too long for one message; the receiver shows the list once the last
// page is in.
struct RoomListPage {
    std::uint16_t page = 0;
    bool last = true;
    std::vector<RoomListingWire> rooms;
    template <class Self, class V>
    static void Visit(Self& m, V& v) {
        v.U16(m.page);
        v.Bool(m.last);
        v.List(m.rooms, kMaxListEntries);
    }
};

struct RoomJoined {
    bool created = false;
    bool rejoined = false;
    RoomStateWire room;
    std::int32_t localActor = 0;
    std::int32_t masterActor = 0;
    std::vector<MemberWire> members;
    std::vector<InstantiationWire> objects;
    template <class Self, class V>
    static void Visit(Self& m, V& v) {
        v.Bool(m.created);
        v.Bool(m.rejoined);
        v.Struct(m.room);
        v.I32(m.localActor);
        v.I32(m.masterActor);
        v.List(m.members, 256);
        v.List(m.objects, kMaxListEntries);
    }
};

// Which request an OperationFailed answers.
enum class Operation : std::uint8_t {
    CreateRoom = 1,
    JoinRoom = 2,
    JoinRandomRoom = 3,
    Other = 4,
};

struct OperationFailed {
    Operation operation = Operation::Other;
    std::int16_t code = 0;
    std::string message;
    template <class Self, class V>
    static void Visit(Self& m, V& v) {
        v.Enum(m.operation);
        v.I16(m.code);
        v.String(m.message, kMaxTextBytes);
    }
};

struct LeftRoom {
    template <class Self, class V>
    static void Visit(Self&, V&) {}
};

struct PlayerJoined {
    MemberWire member;
    bool rejoined = false;
    template <class Self, class V>
    static void Visit(Self& m, V& v) {
        v.Struct(m.member);
        v.Bool(m.rejoined);
    }
};

struct PlayerLeft {
    std::int32_t actor = 0;
    bool becameInactive = false;
    template <class Self, class V>
    static void Visit(Self& m, V& v) {
        v.I32(m.actor);
        v.Bool(m.becameInactive);
    }
};

struct MasterSwitched {
    std::int32_t masterActor = 0;
    template <class Self, class V>
    static void Visit(Self& m, V& v) {
        v.I32(m.masterActor);
    }
};

struct RoomProperties {
    std::int32_t senderActor = 0;
    PropertyTable changes;
    template <class Self, class V>
    static void Visit(Self& m, V& v) {
        v.I32(m.senderActor);
        v.Table(m.changes);
    }
};

struct PlayerProperties {
    std::int32_t senderActor = 0;
    std::int32_t targetActor = 0;
    bool cleared = false;
    PropertyTable changes;
    template <class Self, class V>
    static void Visit(Self& m, V& v) {
        v.I32(m.senderActor);
        v.I32(m.targetActor);
        v.Bool(m.cleared);
        v.Table(m.changes);
    }
};

struct RoomFlags {
    bool isOpen = true;
    bool isVisible = true;
    template <class Self, class V>
    static void Visit(Self& m, V& v) {
        v.Bool(m.isOpen);
        v.Bool(m.isVisible);
    }
};

struct Event {
    std::uint8_t code = 0;
    std::int32_t senderActor = 0;
    Payload payload;
    template <class Self, class V>
    static void Visit(Self& m, V& v) {
        v.U8(m.code);
        v.I32(m.senderActor);
        v.Content(m.payload);
    }
};

struct Instantiated {
    InstantiationWire object;
    template <class Self, class V>
    static void Visit(Self& m, V& v) {
        v.Struct(m.object);
    }
};

struct Destroyed {
    std::vector<std::int32_t> viewIds;
    template <class Self, class V>
    static void Visit(Self& m, V& v) {
        v.IntList(m.viewIds, kMaxListEntries);
    }
};

struct Poses {
    std::int32_t senderActor = 0;
    std::int32_t serverTime = 0;
    std::vector<PoseEntryWire> entries;
    template <class Self, class V>
    static void Visit(Self& m, V& v) {
        v.I32(m.senderActor);
        v.I32(m.serverTime);
        v.List(m.entries, 256);
    }
};

struct ErrorInfo {
    std::string message;
    template <class Self, class V>
    static void Visit(Self& m, V& v) {
        v.String(m.message, kMaxTextBytes);
    }
};

struct PlayerNickname {
    std::int32_t actor = 0;
    std::string nickname;
    template <class Self, class V>
    static void Visit(Self& m, V& v) {
        v.I32(m.actor);
        v.String(m.nickname, kMaxNicknameBytes);
    }
};

// The answer to a matchmaking request that another server of the fleet holds (or should hold):
// connect to host:port, send Redirected with both ids, then the same request again.
struct Redirect {
    Operation operation = Operation::Other;
    std::string fromServer;  // the sender
    std::string serverId;    // the server at host:port
    std::string host;        // a host name or IPv4 address, 1-253 of A-Za-z0-9.-
    std::uint16_t port = 0;
    template <class Self, class V>
    static void Visit(Self& m, V& v) {
        v.Enum(m.operation);
        v.String(m.fromServer, kMaxNameBytes);
        v.String(m.serverId, kMaxNameBytes);
        v.String(m.host, kMaxHostBytes);
        v.U16(m.port);
    }
};

// ---------------------------------------------------------------- the table

// X(Name, type byte). Client-to-server types are below 64, server-to-client from 64 on.
#define VOLTEKA_NET_CLIENT_MESSAGES(X) \
    X(Hello, 1)                        \
    X(Ping, 2)                         \
    X(JoinLobby, 3)                    \
    X(LeaveLobby, 4)                   \
    X(CreateRoom, 5)                   \
    X(JoinRoom, 6)                     \
    X(JoinRandomRoom, 7)               \
    X(LeaveRoom, 8)                    \
    X(SetRoomProperties, 9)            \
    X(SetPlayerProperties, 10)         \
    X(SetRoomFlags, 11)                \
    X(RaiseEvent, 12)                  \
    X(Instantiate, 13)                 \
    X(Destroy, 14)                     \
    X(DestroyPlayerObjects, 15)        \
    X(PoseUpdate, 16)                  \
    X(SetNickname, 17)                 \
    X(JoinRandomOrCreateRoom, 18)      \
    X(Redirected, 19)

#define VOLTEKA_NET_SERVER_MESSAGES(X) \
    X(Welcome, 64)                     \
    X(Pong, 65)                        \
    X(JoinedLobby, 66)                 \
    X(LeftLobby, 67)                   \
    X(RoomList, 68)                    \
    X(RoomJoined, 69)                  \
    X(OperationFailed, 70)             \
    X(LeftRoom, 71)                    \
    X(PlayerJoined, 72)                \
    X(PlayerLeft, 73)                  \
    X(MasterSwitched, 74)              \
    X(RoomProperties, 75)              \
    X(PlayerProperties, 76)            \
    X(RoomFlags, 77)                   \
    X(Event, 78)                       \
    X(Instantiated, 79)                \
    X(Destroyed, 80)                   \
    X(Poses, 81)                       \
    X(ErrorInfo, 82)                   \
    X(PlayerNickname, 83)              \
    X(RoomListPage, 84)                \
    X(Redirect, 86)

enum class MessageType : std::uint8_t {
#define VOLTEKA_NET_ENUM(name, id) name = id,
    VOLTEKA_NET_CLIENT_MESSAGES(VOLTEKA_NET_ENUM) VOLTEKA_NET_SERVER_MESSAGES(VOLTEKA_NET_ENUM)
#undef VOLTEKA_NET_ENUM
};

template <class M>
struct TypeOf;
#define VOLTEKA_NET_TYPEOF(name, id)                            \
    template <>                                                 \
    struct TypeOf<name> {                                       \
        static constexpr MessageType value = MessageType::name; \
    };
VOLTEKA_NET_CLIENT_MESSAGES(VOLTEKA_NET_TYPEOF)
VOLTEKA_NET_SERVER_MESSAGES(VOLTEKA_NET_TYPEOF)
#undef VOLTEKA_NET_TYPEOF

#define VOLTEKA_NET_ALTERNATIVE(name, id) , name
using ClientMessage =
    std::variant<std::monostate VOLTEKA_NET_CLIENT_MESSAGES(VOLTEKA_NET_ALTERNATIVE)>;
using ServerMessage =
    std::variant<std::monostate VOLTEKA_NET_SERVER_MESSAGES(VOLTEKA_NET_ALTERNATIVE)>;
#undef VOLTEKA_NET_ALTERNATIVE

// "RaiseEvent", or "type 200" for a byte that names no message.
std::string MessageName(std::uint8_t type);

// ---------------------------------------------------------------- writer and reader

class Writer {
public:
    explicit Writer(std::vector<std::uint8_t>& out) : out_(out) {}

    void U8(std::uint8_t value) { out_.push_back(value); }
    void Bool(bool value) { U8(value ? 1 : 0); }
    void U16(std::uint16_t value);
    void I16(std::int16_t value) { U16(static_cast<std::uint16_t>(value)); }
    void U32(std::uint32_t value);
    void I32(std::int32_t value) { U32(static_cast<std::uint32_t>(value)); }
    void F32(float value);
    void Vector(const Engine::Vector3& value);
    void Rotation(const Engine::Quaternion& value);
    template <class E>
    void Enum(const E& value) {
        U8(static_cast<std::uint8_t>(value));
    }
    // Lengths beyond `max` are a caller's bug: the encoder refuses (see Failed()).
    void String(const std::string& value, std::size_t max);
    void Key(const PropertyKey& key);
    void Value(const PropertyValue& value);
    void Table(const PropertyTable& table);
    void Keys(const std::vector<PropertyKey>& keys);
    void Content(const Payload& payload);
    void IntList(const std::vector<std::int32_t>& values, std::size_t max);
    template <class S>
    void Struct(const S& value) {
        S::Visit(value, *this);
    }
    template <class S>
    void List(const std::vector<S>& values, std::size_t max) {
        if (values.size() > max) {
            failed_ = true;
            return;
        }
        U16(static_cast<std::uint16_t>(values.size()));
        for (const S& value : values) {
            S::Visit(value, *this);
        }
    }

    bool Failed() const { return failed_; }

private:
    std::vector<std::uint8_t>& out_;
    bool failed_ = false;
};

// Reads fields from untrusted bytes. The first problem stops the read: every later field reads
// as its default and error() says what was wrong. Nothing is read outside the input.
class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    void U8(std::uint8_t& value);
    void Bool(bool& value);
    void U16(std::uint16_t& value);
    void I16(std::int16_t& value);
    void U32(std::uint32_t& value);
    void I32(std::int32_t& value);
    void F32(float& value);
    void Vector(Engine::Vector3& value);
    void Rotation(Engine::Quaternion& value);
    template <class E>
    void Enum(E& value) {
        std::uint8_t raw = 0;
        U8(raw);
        if (ok() && !IsValidEnum(static_cast<E>(raw))) {
            Fail("invalid enumeration value " + std::to_string(raw));
            return;
        }
        value = static_cast<E>(raw);
    }
    void String(std::string& value, std::size_t max);
    void Key(PropertyKey& key);
    void Value(PropertyValue& value);
    void Table(PropertyTable& table);
    void Keys(std::vector<PropertyKey>& keys);
    void Content(Payload& payload);
    void IntList(std::vector<std::int32_t>& values, std::size_t max);
    template <class S>
    void Struct(S& value) {
        S::Visit(value, *this);
    }
    template <class S>
    void List(std::vector<S>& values, std::size_t max) {
        std::uint16_t count = 0;
        U16(count);
        if (!ok()) {
            return;
        }
        if (count > max) {
            Fail("list of " + std::to_string(count) + " entries exceeds " + std::to_string(max));
            return;
        }
        values.clear();
        for (std::uint16_t i = 0; i < count && ok(); ++i) {
            S entry{};
            S::Visit(entry, *this);
            values.push_back(std::move(entry));
        }
    }

    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    std::size_t remaining() const { return bytes_.size() - position_; }
    void Fail(std::string reason);

private:
    bool Take(std::size_t count, const std::uint8_t*& data);
    static bool IsValidEnum(LobbyType v) {
        return v == LobbyType::Default || v == LobbyType::SqlLobby ||
               v == LobbyType::AsyncRandomLobby;
    }
    static bool IsValidEnum(MatchmakingMode v) {
        return static_cast<std::uint8_t>(v) <= static_cast<std::uint8_t>(MatchmakingMode::Random);
    }
    static bool IsValidEnum(Receivers v) {
        return static_cast<std::uint8_t>(v) <= static_cast<std::uint8_t>(Receivers::MasterClient);
    }
    static bool IsValidEnum(Operation v) {
        return v >= Operation::CreateRoom && v <= Operation::Other;
    }

    std::span<const std::uint8_t> bytes_;
    std::size_t position_ = 0;
    std::string error_;
};

// True when the bytes are well-formed UTF-8 (no overlongs, surrogates or values past U+10FFFF).
bool IsValidUtf8(std::string_view text);

// Appends the message (type byte and fields) to `out`; false when a field exceeds its bound.
template <class M>
bool Encode(const M& message, std::vector<std::uint8_t>& out) {
    Writer writer(out);
    writer.U8(static_cast<std::uint8_t>(TypeOf<M>::value));
    M::Visit(message, writer);
    return !writer.Failed() && out.size() <= kMaxMessageBytes;
}

// A batch: several server messages in one transport packet, so that a burst of events for one
// client costs one reliable send instead of one each. The type byte, then for each message its
// length (U16) and its bytes; a batch holds no batch.
constexpr std::uint8_t kBatchType = 85;
// Splits a batch into its messages (views into `bytes`); false with a reason when the framing is
// broken, a part is empty or a batch itself. The parts are decoded as any message is.
bool SplitBatch(std::span<const std::uint8_t> bytes,
                std::vector<std::span<const std::uint8_t>>& parts, std::string& error);

// Decoding never throws: a message that is empty, of an unknown or wrong-direction type,
// truncated, with bytes left over, or with any field out of bounds yields monostate and a reason.
ClientMessage DecodeClientMessage(std::span<const std::uint8_t> bytes, std::string& error);
ServerMessage DecodeServerMessage(std::span<const std::uint8_t> bytes, std::string& error);

// The encoded size of a table, for the server's byte limits.
std::size_t EncodedSize(const PropertyTable& table);
std::size_t EncodedSize(const Payload& payload);

}  // namespace Net::Protocol
