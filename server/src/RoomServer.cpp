#include "server/RoomServer.h"

#include <enet/enet.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <unordered_map>

#include "engine/Log.h"
#include "net/Protocol.h"
#include "net/SecureRandom.h"

namespace Server {

namespace P = Net::Protocol;

namespace {

constexpr std::int64_t kClosingGraceMs = 3000;
constexpr std::int64_t kTickMs = 50;
constexpr int kMaxEventsPerPoll = 20000;
constexpr int kLogsPerSecond = 5;

std::int64_t SteadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::int32_t WrapMs(std::int64_t ms) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(ms));
}

struct TokenBucket {
    double tokens = 0;
    double rate = 0;
    double burst = 0;
    std::int64_t lastMs = 0;

    void Reset(double perSecond, double capacity, std::int64_t now) {
        rate = perSecond;
        burst = std::max(capacity, 1.0);
        tokens = burst;
        lastMs = now;
    }
    bool Take(std::int64_t now) {
        if (now > lastMs) {
            tokens = std::min(burst, tokens + rate * static_cast<double>(now - lastMs) / 1000.0);
            lastMs = now;
        }
        if (tokens < 1.0) {
            return false;
        }
        tokens -= 1.0;
        return true;
    }
};

struct Session {
    ENetPeer* peer = nullptr;
    std::uint32_t id = 0;
    bool ready = false;
    bool closing = false;
    std::int64_t connectedAtMs = 0;
    std::int64_t closingSinceMs = 0;
    std::string nickname;
    std::string userId;
    std::string roomName;  // empty outside a room
    std::int32_t actor = 0;
    std::optional<Net::LobbyDescriptor> lobby;
    TokenBucket events;
    TokenBucket requests;
    TokenBucket poses;
    int dropsThisSecond = 0;
    int floodSeconds = 0;
    int logsThisSecond = 0;
    int suppressedLogs = 0;
    double malformed = 0;
    bool counted = false;  // in the players metric
};

struct Member {
    std::int32_t actor = 0;
    Session* session = nullptr;  // null while inactive
    std::string nickname;
    std::string userId;
    Net::PropertyTable properties;
    bool inactive = false;
    std::int64_t inactiveSinceMs = 0;
};

struct Room {
    std::string name;
    Net::LobbyDescriptor lobby;
    Net::RoomCreationOptions options;  // holds the current custom properties
    std::uint64_t order = 0;
    std::map<std::int32_t, Member> members;
    std::int32_t nextActor = 1;
    std::int32_t master = 0;
    std::vector<P::InstantiationWire> objects;  // creation order, for late joiners
    std::optional<std::int64_t> emptySinceMs;

    int activeCount() const {
        int n = 0;
        for (const auto& [actor, m] : members) {
            (void)actor;
            n += m.inactive ? 0 : 1;
        }
        return n;
    }
    P::InstantiationWire* FindObject(std::int32_t viewId) {
        for (auto& o : objects) {
            if (o.viewId == viewId) {
                return &o;
            }
        }
        return nullptr;
    }
};

std::string Describe(const Session& s) {
    return "client #" + std::to_string(s.id);
}

}  // namespace

struct RoomServer::Impl {
    ServerConfig config;
    Clock clock;
    std::int64_t startMs = 0;
    ENetHost* host = nullptr;
    std::uint16_t boundPort = 0;
    std::unordered_map<ENetPeer*, std::unique_ptr<Session>> sessions;
    std::map<std::string, std::unique_ptr<Room>> rooms;
    std::uint32_t nextSessionId = 1;
    std::uint64_t nextRoomOrder = 1;
    std::mt19937 random;
    std::int64_t lastTickMs = 0;
    std::int64_t lastSecondMs = 0;

    // Written by the room loop, read by the HTTP side at any time.
    std::atomic<std::uint64_t> messagesIn{0};
    std::atomic<std::uint64_t> messagesOut{0};
    std::atomic<std::uint64_t> droppedMalformed{0};
    std::atomic<std::uint64_t> droppedRateLimited{0};
    std::atomic<std::uint64_t> rejected{0};
    std::atomic<std::uint64_t> disconnectedForCause{0};
    std::atomic<double> inPerSecond{0};
    std::atomic<double> outPerSecond{0};
    std::atomic<double> uptimeSeconds{0};
    std::atomic<int> readyPlayers{0};
    std::atomic<int> roomsCount{0};
    std::atomic<int> sessionsCount{0};
    std::uint64_t lastSecondIn = 0;
    std::uint64_t lastSecondOut = 0;

    Impl(ServerConfig c, Clock k) : config(std::move(c)), clock(std::move(k)) {
        if (!clock) {
            clock = SteadyMs;
        }
        startMs = clock();
        lastTickMs = startMs;
        lastSecondMs = startMs;
        std::uint32_t seed = 0;
        Net::SecureRandomBytes({reinterpret_cast<std::uint8_t*>(&seed), sizeof seed});
        random.seed(seed);
    }

    ~Impl() {
        if (host != nullptr) {
            enet_host_destroy(host);
        }
    }

    std::int64_t Now() const { return clock(); }
    std::int32_t ServerTime() const { return WrapMs(Now() - startMs); }
    const Limits& limits() const { return config.limits; }

    // ------------------------------------------------------------ sending

    template <class M>
    ENetPacket* MakePacket(const M& message, bool reliable) {
        std::vector<std::uint8_t> bytes;
        if (!P::Encode(message, bytes)) {
            Engine::Log::Error("Server: a " +
                               P::MessageName(static_cast<std::uint8_t>(P::TypeOf<M>::value)) +
                               " does not fit the protocol's limits; not sent");
            return nullptr;
        }
        return enet_packet_create(bytes.data(), bytes.size(),
                                  reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
    }

    void SendPacket(Session& s, ENetPacket* packet, bool reliable) {
        if (s.closing || s.peer == nullptr) {
            return;
        }
        if (enet_peer_send(s.peer, reliable ? 0 : 1, packet) == 0) {
            ++messagesOut;
        }
    }

    static void Release(ENetPacket* packet) {
        if (packet != nullptr && packet->referenceCount == 0) {
            enet_packet_destroy(packet);
        }
    }

    template <class M>
    void SendTo(Session& s, const M& message, bool reliable = true) {
        ENetPacket* packet = MakePacket(message, reliable);
        if (packet != nullptr) {
            SendPacket(s, packet, reliable);
            Release(packet);
        }
    }

    // To every active member except `except` (0: nobody is left out).
    template <class M>
    void Broadcast(Room& room, const M& message, std::int32_t except, bool reliable = true) {
        ENetPacket* packet = MakePacket(message, reliable);
        if (packet == nullptr) {
            return;
        }
        for (auto& [actor, member] : room.members) {
            if (actor != except && !member.inactive && member.session != nullptr) {
                SendPacket(*member.session, packet, reliable);
            }
        }
        Release(packet);
    }

    // ------------------------------------------------------------ logging and policing

    void LogFor(Session& s, Engine::LogType type, const std::string& line) {
        if (s.logsThisSecond < kLogsPerSecond) {
            ++s.logsThisSecond;
            Engine::Log::Write(type, line);
        } else {
            ++s.suppressedLogs;
        }
    }

    void Uncount(Session& s) {
        if (s.counted) {
            s.counted = false;
            --readyPlayers;
        }
    }

    void Kick(Session& s, Net::DisconnectCause cause) {
        if (s.closing) {
            return;
        }
        Uncount(s);
        Engine::Log::Warning("Server: disconnecting " + Describe(s) + ": " +
                             std::string(Net::ToString(cause)));
        ++disconnectedForCause;
        // A kicked client does not get to wait as an inactive player.
        RemoveFromRoom(s, false);
        s.closing = true;
        s.closingSinceMs = Now();
        enet_peer_disconnect_later(s.peer, static_cast<enet_uint32>(cause));
    }

    void Malformed(Session& s, const std::string& reason) {
        ++droppedMalformed;
        LogFor(s, Engine::LogType::Warning,
               "Server: dropped a malformed message from " + Describe(s) + ": " + reason);
        s.malformed += 1.0;
        if (s.malformed >= limits().malformedToDisconnect) {
            Kick(s, Net::DisconnectCause::MalformedMessages);
        }
    }

    void RateDrop(Session& s) {
        ++droppedRateLimited;
        ++s.dropsThisSecond;
    }

    void Refuse(Session& s, const std::string& what) {
        ++rejected;
        LogFor(s, Engine::LogType::Warning,
               "Server: refused a request of " + Describe(s) + ": " + what);
        SendTo(s, P::ErrorInfo{what});
    }

    void Fail(Session& s, P::Operation operation, std::int16_t code, const std::string& message) {
        ++rejected;
        SendTo(s, P::OperationFailed{operation, code, message});
    }

    bool FitsTable(const Net::PropertyTable& table, std::size_t maxBytes) const {
        return table.size() <= limits().maxPropertyKeys && P::EncodedSize(table) <= maxBytes;
    }

    // ------------------------------------------------------------ rooms

    Room* RoomOf(const Session& s) {
        if (s.roomName.empty()) {
            return nullptr;
        }
        auto it = rooms.find(s.roomName);
        return it == rooms.end() ? nullptr : it->second.get();
    }

    P::MemberWire ToWire(const Room& room, const Member& m, bool forSelf) const {
        P::MemberWire w;
        w.actor = m.actor;
        w.nickname = m.nickname;
        w.userId = forSelf || room.options.publishUserId ? m.userId : std::string();
        w.inactive = m.inactive;
        w.properties = m.properties;
        return w;
    }

    P::RoomJoined JoinedMessage(const Room& room, std::int32_t actor, bool created,
                                bool rejoined) const {
        P::RoomJoined m;
        m.created = created;
        m.rejoined = rejoined;
        m.room.name = room.name;
        m.room.lobby.lobby = room.lobby;
        m.room.options.options = room.options;
        m.localActor = actor;
        m.masterActor = room.master;
        for (const auto& [a, member] : room.members) {
            m.members.push_back(ToWire(room, member, a == actor));
        }
        m.objects = room.objects;
        return m;
    }

    std::int32_t ControllerOf(const Room& room, const P::InstantiationWire& object) const {
        if (object.ownerActor != 0) {
            auto it = room.members.find(object.ownerActor);
            if (it != room.members.end() && !it->second.inactive) {
                return object.ownerActor;
            }
        }
        return room.master;
    }

    void UpdateMaster(Room& room) {
        auto current = room.members.find(room.master);
        if (current != room.members.end() && !current->second.inactive) {
            return;
        }
        std::int32_t next = 0;
        for (const auto& [actor, member] : room.members) {
            if (!member.inactive) {
                next = actor;
                break;
            }
        }
        if (next == room.master) {
            return;
        }
        room.master = next;
        if (next != 0) {
            Broadcast(room, P::MasterSwitched{next}, 0);
        }
    }

    void DeleteRoom(const std::string& name) {
        auto it = rooms.find(name);
        if (it == rooms.end()) {
            return;
        }
        for (auto& [actor, member] : it->second->members) {
            (void)actor;
            if (member.session != nullptr) {
                member.session->roomName.clear();
                member.session->actor = 0;
            }
        }
        Engine::Log::Info("Server: room '" + name + "' removed");
        rooms.erase(it);
        roomsCount = static_cast<int>(rooms.size());
    }

    // True when the room is gone.
    bool CheckEmpty(Room& room) {
        if (room.activeCount() > 0) {
            room.emptySinceMs.reset();
            return false;
        }
        if (!room.emptySinceMs) {
            room.emptySinceMs = Now();
        }
        if (room.options.emptyRoomTtl <= 0) {
            DeleteRoom(room.name);
            return true;
        }
        return false;
    }

    void EraseMember(Room& room, std::int32_t actor) {
        std::vector<std::int32_t> destroyed;
        if (room.options.cleanupCacheOnLeave) {
            std::erase_if(room.objects, [&](const P::InstantiationWire& o) {
                if (o.ownerActor == actor) {
                    destroyed.push_back(o.viewId);
                    return true;
                }
                return false;
            });
        } else {
            for (auto& o : room.objects) {
                if (o.ownerActor == actor) {
                    o.ownerActor = 0;
                }
            }
        }
        room.members.erase(actor);
        if (!destroyed.empty()) {
            Broadcast(room, P::Destroyed{destroyed}, actor);
        }
        Broadcast(room, P::PlayerLeft{actor, false}, actor);
    }

    void RemoveFromRoom(Session& s, bool becomeInactive) {
        Room* room = RoomOf(s);
        const std::int32_t actor = s.actor;
        s.roomName.clear();
        s.actor = 0;
        if (room == nullptr) {
            return;
        }
        auto it = room->members.find(actor);
        if (it != room->members.end()) {
            if (becomeInactive && room->options.playerTtl != 0) {
                it->second.inactive = true;
                it->second.session = nullptr;
                it->second.inactiveSinceMs = Now();
                Broadcast(*room, P::PlayerLeft{actor, true}, actor);
            } else {
                EraseMember(*room, actor);
            }
        }
        UpdateMaster(*room);
        CheckEmpty(*room);
    }

    void Admit(Session& s, Room& room, bool created, const Net::PropertyTable& properties) {
        const std::int32_t actor = room.nextActor++;
        Member member;
        member.actor = actor;
        member.session = &s;
        member.nickname = s.nickname;
        member.userId = s.userId;
        member.properties = properties;
        room.members[actor] = std::move(member);
        s.roomName = room.name;
        s.actor = actor;
        if (room.master == 0) {
            room.master = actor;
        }
        room.emptySinceMs.reset();
        UpdateMaster(room);
        SendTo(s, JoinedMessage(room, actor, created, false));
        if (!created) {
            Broadcast(room, P::PlayerJoined{ToWire(room, room.members[actor], false), false},
                      actor);
        }
    }

    void Readmit(Session& s, Room& room, Member& member) {
        member.inactive = false;
        member.session = &s;
        member.nickname = s.nickname;
        s.roomName = room.name;
        s.actor = member.actor;
        room.emptySinceMs.reset();
        UpdateMaster(room);
        SendTo(s, JoinedMessage(room, member.actor, false, true));
        Broadcast(room, P::PlayerJoined{ToWire(room, member, false), true}, member.actor);
    }

    // The reason a session may not enter the room, or nothing.
    std::optional<std::pair<std::int16_t, std::string>> CannotEnter(const Room& room) const {
        if (!room.options.isOpen) {
            return std::pair<std::int16_t, std::string>{Net::FailureCode::RoomClosed,
                                                        "the room is closed"};
        }
        if (static_cast<int>(room.members.size()) >= room.options.maxPlayers) {
            return std::pair<std::int16_t, std::string>{Net::FailureCode::RoomFull,
                                                        "the room is full"};
        }
        return std::nullopt;
    }

    Member* InactiveMemberOf(Room& room, const std::string& userId) {
        for (auto& [actor, member] : room.members) {
            (void)actor;
            if (member.inactive && member.userId == userId) {
                return &member;
            }
        }
        return nullptr;
    }

    bool HasActiveUser(const Room& room, const std::string& userId) const {
        for (const auto& [actor, member] : room.members) {
            (void)actor;
            if (!member.inactive && member.userId == userId) {
                return true;
            }
        }
        return false;
    }

    // ------------------------------------------------------------ handlers

    void Handle(Session& s, const P::Hello& m) {
        if (s.ready) {
            Malformed(s, "a second Hello");
            return;
        }
        if (m.protocolVersion < P::kOldestVersion || m.protocolVersion > P::kVersion) {
            Kick(s, Net::DisconnectCause::ProtocolMismatch);
            return;
        }
        if (m.appId != config.appId) {
            Kick(s, Net::DisconnectCause::InvalidAppId);
            return;
        }
        s.ready = true;
        s.counted = true;
        ++readyPlayers;
        s.nickname = m.nickname;
        s.userId = m.userId.empty() ? Net::RandomToken() : m.userId;
        SendTo(s, P::Welcome{P::kVersion, ServerTime(), s.userId});
    }

    void Handle(Session& s, const P::Ping& m) {
        if (!s.requests.Take(Now())) {
            RateDrop(s);
            return;
        }
        SendTo(s, P::Pong{m.clientTime, ServerTime(), readyPlayers.load(),
                          static_cast<int>(rooms.size())});
    }

    void Handle(Session& s, const P::JoinLobby& m) {
        if (!s.requests.Take(Now())) {
            RateDrop(s);
            return;
        }
        s.lobby = m.lobby.lobby;
        SendTo(s, P::JoinedLobby{m.lobby});
        P::RoomList list;
        for (const auto& [name, room] : rooms) {
            if (room->lobby == m.lobby.lobby && room->options.isVisible &&
                list.rooms.size() < P::kMaxListEntries) {
                P::RoomListingWire info;
                info.name = name;
                info.playerCount = static_cast<std::uint8_t>(room->members.size());
                info.maxPlayers = room->options.maxPlayers;
                info.isOpen = room->options.isOpen;
                for (const auto& key : room->options.lobbyPropertyKeys) {
                    if (const auto* v = room->options.roomProperties.Find(key)) {
                        info.lobbyProperties.Set(key, *v);
                    }
                }
                list.rooms.push_back(std::move(info));
            }
        }
        SendTo(s, list);
    }

    void Handle(Session& s, const P::LeaveLobby&) {
        if (!s.requests.Take(Now())) {
            RateDrop(s);
            return;
        }
        s.lobby.reset();
        SendTo(s, P::LeftLobby{});
    }

    void Handle(Session& s, const P::CreateRoom& m) {
        if (!s.requests.Take(Now())) {
            RateDrop(s);
            return;
        }
        if (!s.roomName.empty()) {
            Fail(s, P::Operation::CreateRoom, Net::FailureCode::NotAllowed, "already in a room");
            return;
        }
        CreateAndAdmit(s, m.roomName, m.options.options, m.lobby.lobby, m.playerProperties);
    }

    // Every creation's checks and limits; a refusal answers as a failed CreateRoom.
    void CreateAndAdmit(Session& s, const std::string& roomName,
                        const Net::RoomCreationOptions& requested,
                        const Net::LobbyDescriptor& lobby,
                        const Net::PropertyTable& playerProperties) {
        constexpr auto op = P::Operation::CreateRoom;
        if (static_cast<int>(rooms.size()) >= limits().maxRooms) {
            Fail(s, op, Net::FailureCode::TooManyRooms, "the server holds its maximum of rooms");
            return;
        }
        std::string name = roomName;
        if (name.empty()) {
            do {
                name = Net::RandomToken();
            } while (rooms.count(name) != 0);
        } else if (rooms.count(name) != 0) {
            Fail(s, op, Net::FailureCode::RoomNameTaken, "a room with that name exists");
            return;
        }
        Net::RoomCreationOptions options = requested;
        if (options.maxPlayers == 0) {
            options.maxPlayers = static_cast<std::uint8_t>(limits().maxPlayersPerRoom);
        }
        if (options.maxPlayers > limits().maxPlayersPerRoom) {
            Fail(s, op, Net::FailureCode::InvalidOptions,
                 "maxPlayers is above the server's limit of " +
                     std::to_string(limits().maxPlayersPerRoom));
            return;
        }
        if (options.playerTtl < -1) {
            options.playerTtl = 0;
        }
        options.playerTtl = std::min(options.playerTtl, limits().maxPlayerTtlMs);
        options.emptyRoomTtl = std::clamp(options.emptyRoomTtl, 0, limits().maxEmptyRoomTtlMs);
        Net::PropertyTable initial;
        initial.Merge(options.roomProperties, options.deleteNullProperties);
        options.roomProperties = std::move(initial);
        if (!FitsTable(options.roomProperties, limits().maxRoomPropertyBytes) ||
            options.lobbyPropertyKeys.size() > limits().maxPropertyKeys ||
            !FitsTable(playerProperties, limits().maxPlayerPropertyBytes)) {
            Fail(s, op, Net::FailureCode::PropertiesTooLarge,
                 "the initial properties exceed the server's limits");
            return;
        }
        auto room = std::make_unique<Room>();
        room->name = name;
        room->lobby = lobby;
        room->options = std::move(options);
        room->order = nextRoomOrder++;
        Room& ref = *room;
        rooms[name] = std::move(room);
        roomsCount = static_cast<int>(rooms.size());
        Engine::Log::Info("Server: room '" + name + "' created by " + Describe(s));
        Admit(s, ref, true, playerProperties);
    }

    void Enter(Session& s, Room& room, const Net::PropertyTable& playerProperties,
               P::Operation op) {
        if (!FitsTable(playerProperties, limits().maxPlayerPropertyBytes)) {
            Fail(s, op, Net::FailureCode::PropertiesTooLarge,
                 "the player properties exceed the server's limits");
            return;
        }
        if (Member* returning = InactiveMemberOf(room, s.userId)) {
            Readmit(s, room, *returning);
            return;
        }
        if (HasActiveUser(room, s.userId)) {
            Fail(s, op, Net::FailureCode::NotAllowed, "this user is already in the room");
            return;
        }
        if (auto reason = CannotEnter(room)) {
            Fail(s, op, reason->first, reason->second);
            return;
        }
        Admit(s, room, false, playerProperties);
    }

    void Handle(Session& s, const P::JoinRoom& m) {
        if (!s.requests.Take(Now())) {
            RateDrop(s);
            return;
        }
        if (!s.roomName.empty()) {
            Fail(s, P::Operation::JoinRoom, Net::FailureCode::NotAllowed, "already in a room");
            return;
        }
        auto it = rooms.find(m.roomName);
        if (it == rooms.end()) {
            Fail(s, P::Operation::JoinRoom, Net::FailureCode::RoomNotFound,
                 "no room with that name");
            return;
        }
        Enter(s, *it->second, m.playerProperties, P::Operation::JoinRoom);
    }

    bool Matches(const Room& room, const P::JoinRandomRoom& m, const Session& s) const {
        if (!(room.lobby == m.lobby.lobby) || !room.options.isOpen || !room.options.isVisible ||
            static_cast<int>(room.members.size()) >= room.options.maxPlayers) {
            return false;
        }
        if (m.expectedMaxPlayers != 0 && m.expectedMaxPlayers != room.options.maxPlayers) {
            return false;
        }
        const auto& listed = room.options.lobbyPropertyKeys;
        for (const auto& [key, value] : m.expectedProperties) {
            if (std::find(listed.begin(), listed.end(), key) == listed.end()) {
                return false;
            }
            const Net::PropertyValue* actual = room.options.roomProperties.Find(key);
            if (actual == nullptr || !(*actual == value)) {
                return false;
            }
        }
        return !HasActiveUser(room, s.userId);
    }

    // The room join-random picks, or null when none matches.
    Room* FindRandom(const Session& s, const P::JoinRandomRoom& m) {
        std::vector<Room*> candidates;
        for (auto& [name, room] : rooms) {
            (void)name;
            if (Matches(*room, m, s)) {
                candidates.push_back(room.get());
            }
        }
        if (candidates.empty()) {
            return nullptr;
        }
        switch (m.mode) {
            case Net::MatchmakingMode::FillRoom:
                return *std::min_element(candidates.begin(), candidates.end(),
                                         [](const Room* a, const Room* b) {
                                             if (a->members.size() != b->members.size()) {
                                                 return a->members.size() > b->members.size();
                                             }
                                             return a->order < b->order;
                                         });
            case Net::MatchmakingMode::OldestFirst:
                return *std::min_element(
                    candidates.begin(), candidates.end(),
                    [](const Room* a, const Room* b) { return a->order < b->order; });
            case Net::MatchmakingMode::Random:
                return candidates[std::uniform_int_distribution<std::size_t>(
                    0, candidates.size() - 1)(random)];
        }
        return nullptr;
    }

    void Handle(Session& s, const P::JoinRandomRoom& m) {
        if (!s.requests.Take(Now())) {
            RateDrop(s);
            return;
        }
        if (!s.roomName.empty()) {
            Fail(s, P::Operation::JoinRandomRoom, Net::FailureCode::NotAllowed,
                 "already in a room");
            return;
        }
        Room* chosen = FindRandom(s, m);
        if (chosen == nullptr) {
            Fail(s, P::Operation::JoinRandomRoom, Net::FailureCode::NoMatchFound,
                 "no open room matches");
            return;
        }
        Enter(s, *chosen, m.playerProperties, P::Operation::JoinRandomRoom);
    }

    // Finding and creating happen in this one call: no other request can come between them.
    void Handle(Session& s, const P::JoinRandomOrCreateRoom& m) {
        if (!s.requests.Take(Now())) {
            RateDrop(s);
            return;
        }
        if (!s.roomName.empty()) {
            Fail(s, P::Operation::JoinRandomRoom, Net::FailureCode::NotAllowed,
                 "already in a room");
            return;
        }
        if (Room* chosen = FindRandom(s, m.join)) {
            Enter(s, *chosen, m.join.playerProperties, P::Operation::JoinRandomRoom);
            return;
        }
        CreateAndAdmit(s, m.roomName, m.options.options, m.lobby.lobby, m.join.playerProperties);
    }

    void Handle(Session& s, const P::LeaveRoom& m) {
        if (!s.requests.Take(Now())) {
            RateDrop(s);
            return;
        }
        RemoveFromRoom(s, m.becomeInactive);
        SendTo(s, P::LeftRoom{});
    }

    Room* RequireRoom(Session& s, const char* what) {
        Room* room = RoomOf(s);
        if (room == nullptr) {
            Refuse(s, std::string(what) + ": not in a room");
        }
        return room;
    }

    void Handle(Session& s, const P::SetRoomProperties& m) {
        if (!s.requests.Take(Now())) {
            RateDrop(s);
            return;
        }
        Room* room = RequireRoom(s, "SetRoomProperties");
        if (room == nullptr) {
            return;
        }
        if (s.actor != room->master) {
            Refuse(s, "SetRoomProperties: only the master client may change room properties");
            return;
        }
        Net::PropertyTable merged = room->options.roomProperties;
        merged.Merge(m.changes, room->options.deleteNullProperties);
        if (!FitsTable(merged, limits().maxRoomPropertyBytes)) {
            Refuse(s, "SetRoomProperties: the room's properties would exceed the server's limits");
            return;
        }
        room->options.roomProperties = std::move(merged);
        Broadcast(*room, P::RoomProperties{s.actor, m.changes},
                  room->options.broadcastPropertyChangesToAll ? 0 : s.actor);
    }

    void Handle(Session& s, const P::SetPlayerProperties& m) {
        if (!s.requests.Take(Now())) {
            RateDrop(s);
            return;
        }
        Room* room = RequireRoom(s, "SetPlayerProperties");
        if (room == nullptr) {
            return;
        }
        if (m.targetActor != s.actor) {
            Refuse(s, "SetPlayerProperties: a client may only change its own properties");
            return;
        }
        Member& member = room->members[s.actor];
        Net::PropertyTable changes;
        Net::PropertyTable merged;
        if (m.clearAll) {
            for (const auto& [key, value] : member.properties) {
                (void)value;
                changes.Set(key, Net::PropertyValue());
            }
        } else {
            merged = member.properties;
        }
        for (const auto& [key, value] : m.changes) {
            changes.Set(key, value);
        }
        merged.Merge(m.changes, m.clearAll || room->options.deleteNullProperties);
        if (!FitsTable(merged, limits().maxPlayerPropertyBytes)) {
            Refuse(s,
                   "SetPlayerProperties: the player's properties would exceed the server's "
                   "limits");
            return;
        }
        member.properties = std::move(merged);
        Broadcast(*room, P::PlayerProperties{s.actor, s.actor, m.clearAll, changes},
                  room->options.broadcastPropertyChangesToAll ? 0 : s.actor);
    }

    void Handle(Session& s, const P::SetRoomFlags& m) {
        if (!s.requests.Take(Now())) {
            RateDrop(s);
            return;
        }
        Room* room = RequireRoom(s, "SetRoomFlags");
        if (room == nullptr) {
            return;
        }
        if (s.actor != room->master) {
            Refuse(s, "SetRoomFlags: only the master client may open, close or hide the room");
            return;
        }
        room->options.isOpen = m.isOpen;
        room->options.isVisible = m.isVisible;
        Broadcast(*room, P::RoomFlags{m.isOpen, m.isVisible}, 0);
    }

    void Handle(Session& s, const P::RaiseEvent& m) {
        if (!s.events.Take(Now())) {
            RateDrop(s);
            return;
        }
        Room* room = RequireRoom(s, "RaiseEvent");
        if (room == nullptr) {
            return;
        }
        const std::size_t size = m.payload.kind == P::Payload::Kind::Bytes
                                     ? m.payload.bytes.size()
                                     : P::EncodedSize(m.payload);
        if (size > limits().maxEventPayloadBytes) {
            Refuse(s, "RaiseEvent: payload of " + std::to_string(size) +
                          " bytes exceeds the limit of " +
                          std::to_string(limits().maxEventPayloadBytes));
            return;
        }
        ENetPacket* packet = MakePacket(P::Event{m.code, s.actor, m.payload}, m.reliable);
        if (packet == nullptr) {
            return;
        }
        for (auto& [actor, member] : room->members) {
            if (member.inactive || member.session == nullptr) {
                continue;
            }
            const bool wanted =
                m.receivers == Net::Receivers::All ||
                (m.receivers == Net::Receivers::Others && actor != s.actor) ||
                (m.receivers == Net::Receivers::MasterClient && actor == room->master);
            if (wanted) {
                SendPacket(*member.session, packet, m.reliable);
            }
        }
        Release(packet);
    }

    void Handle(Session& s, const P::Instantiate& m) {
        if (!s.requests.Take(Now())) {
            RateDrop(s);
            return;
        }
        Room* room = RequireRoom(s, "Instantiate");
        if (room == nullptr) {
            return;
        }
        std::string problem;
        const std::int64_t base = static_cast<std::int64_t>(s.actor) * Net::kViewIdsPerActor;
        int owned = 0;
        for (const auto& o : room->objects) {
            owned += o.ownerActor == s.actor ? 1 : 0;
        }
        if (m.templateName.empty()) {
            problem = "empty template name";
        } else if (m.roomObject && s.actor != room->master) {
            problem = "only the master client may create room objects";
        } else if (m.roomObject && (m.viewId < 1 || m.viewId >= Net::kViewIdsPerActor)) {
            problem = "view id " + std::to_string(m.viewId) + " is outside the room's range";
        } else if (!m.roomObject &&
                   (m.viewId <= base || m.viewId >= base + Net::kViewIdsPerActor)) {
            problem = "view id " + std::to_string(m.viewId) + " is outside the player's range";
        } else if (room->FindObject(m.viewId) != nullptr) {
            problem = "view id " + std::to_string(m.viewId) + " is in use";
        } else if (static_cast<int>(room->objects.size()) >= limits().maxRoomObjects ||
                   (!m.roomObject && owned >= limits().maxObjectsPerActor)) {
            problem = "too many objects";
        }
        if (!problem.empty()) {
            const bool known = room->FindObject(m.viewId) != nullptr;
            Refuse(s, "Instantiate: " + problem);
            if (!known) {
                SendTo(s, P::Destroyed{{m.viewId}});
            }
            return;
        }
        P::InstantiationWire record;
        record.viewId = m.viewId;
        record.ownerActor = m.roomObject ? 0 : s.actor;
        record.templateName = m.templateName;
        record.pose = m.pose;
        record.serverTime = ServerTime();
        room->objects.push_back(record);
        Broadcast(*room, P::Instantiated{record}, s.actor);
    }

    void Handle(Session& s, const P::Destroy& m) {
        if (!s.requests.Take(Now())) {
            RateDrop(s);
            return;
        }
        Room* room = RequireRoom(s, "Destroy");
        if (room == nullptr) {
            return;
        }
        P::InstantiationWire* object = room->FindObject(m.viewId);
        if (object == nullptr) {
            return;  // already gone: a race, not an offence
        }
        if (object->ownerActor != s.actor && s.actor != room->master) {
            Refuse(s, "Destroy: view " + std::to_string(m.viewId) + " is not yours");
            return;
        }
        std::erase_if(room->objects,
                      [&](const P::InstantiationWire& o) { return o.viewId == m.viewId; });
        Broadcast(*room, P::Destroyed{{m.viewId}}, s.actor);
    }

    void Handle(Session& s, const P::DestroyPlayerObjects& m) {
        if (!s.requests.Take(Now())) {
            RateDrop(s);
            return;
        }
        Room* room = RequireRoom(s, "DestroyPlayerObjects");
        if (room == nullptr) {
            return;
        }
        if (m.actor != s.actor && s.actor != room->master) {
            Refuse(s,
                   "DestroyPlayerObjects: only the master client may remove another "
                   "player's objects");
            return;
        }
        std::vector<std::int32_t> ids;
        std::erase_if(room->objects, [&](const P::InstantiationWire& o) {
            if (o.ownerActor == m.actor && m.actor != 0) {
                ids.push_back(o.viewId);
                return true;
            }
            return false;
        });
        if (!ids.empty()) {
            Broadcast(*room, P::Destroyed{ids}, s.actor);
        }
    }

    void Handle(Session& s, const P::PoseUpdate& m) {
        if (!s.poses.Take(Now())) {
            RateDrop(s);
            return;
        }
        Room* room = RoomOf(s);
        if (room == nullptr) {
            return;  // poses in flight while leaving
        }
        P::Poses out;
        out.senderActor = s.actor;
        out.serverTime = ServerTime();
        for (const auto& entry : m.entries) {
            const P::InstantiationWire* object = room->FindObject(entry.viewId);
            if (object != nullptr && ControllerOf(*room, *object) == s.actor) {
                out.entries.push_back(entry);
            } else {
                ++rejected;
            }
        }
        if (!out.entries.empty()) {
            Broadcast(*room, out, s.actor, false);
        }
    }

    void Handle(Session& s, const P::SetNickname& m) {
        if (!s.requests.Take(Now())) {
            RateDrop(s);
            return;
        }
        s.nickname = m.nickname;
        if (Room* room = RoomOf(s)) {
            room->members[s.actor].nickname = m.nickname;
            Broadcast(*room, P::PlayerNickname{s.actor, m.nickname}, s.actor);
        }
    }

    // ------------------------------------------------------------ transport events

    void OnConnect(ENetPeer* peer) {
        auto session = std::make_unique<Session>();
        session->peer = peer;
        session->id = nextSessionId++;
        session->connectedAtMs = Now();
        const std::int64_t now = Now();
        session->events.Reset(limits().eventsPerSecond, limits().eventBurst, now);
        session->requests.Reset(limits().requestsPerSecond, limits().requestBurst, now);
        session->poses.Reset(limits().posesPerSecond, limits().poseBurst, now);
        peer->data = session.get();
        Session& s = *session;
        sessions[peer] = std::move(session);
        sessionsCount = static_cast<int>(sessions.size());
        if (static_cast<int>(sessions.size()) > limits().maxClients) {
            Kick(s, Net::DisconnectCause::ServerFull);
        }
    }

    void OnDisconnect(ENetPeer* peer) {
        auto it = sessions.find(peer);
        if (it == sessions.end()) {
            return;
        }
        Session& s = *it->second;
        if (!s.closing) {
            RemoveFromRoom(s, true);
        }
        Uncount(s);
        peer->data = nullptr;
        sessions.erase(it);
        sessionsCount = static_cast<int>(sessions.size());
    }

    void OnReceive(ENetPeer* peer, const ENetPacket& packet) {
        ++messagesIn;
        auto it = sessions.find(peer);
        if (it == sessions.end()) {
            return;
        }
        Session& s = *it->second;
        if (s.closing) {
            return;
        }
        if (packet.dataLength > limits().maxMessageBytes) {
            Malformed(s, "a message of " + std::to_string(packet.dataLength) +
                             " bytes exceeds the limit of " +
                             std::to_string(limits().maxMessageBytes));
            return;
        }
        std::string error;
        P::ClientMessage message = P::DecodeClientMessage({packet.data, packet.dataLength}, error);
        if (std::holds_alternative<std::monostate>(message)) {
            Malformed(s, error);
            return;
        }
        if (!s.ready && !std::holds_alternative<P::Hello>(message)) {
            Malformed(s, "a message before Hello");
            return;
        }
        std::visit(
            [&](const auto& m) {
                if constexpr (!std::is_same_v<std::decay_t<decltype(m)>, std::monostate>) {
                    Handle(s, m);
                }
            },
            message);
    }

    // ------------------------------------------------------------ timers

    void Tick(std::int64_t now) {
        if (now - lastTickMs < kTickMs && now >= lastTickMs) {
            return;
        }
        lastTickMs = now;
        for (auto it = sessions.begin(); it != sessions.end();) {
            Session& s = *it->second;
            if (s.closing && now - s.closingSinceMs > kClosingGraceMs) {
                enet_peer_reset(s.peer);
                it = sessions.erase(it);
                sessionsCount = static_cast<int>(sessions.size());
                continue;
            }
            if (!s.ready && !s.closing && now - s.connectedAtMs > limits().handshakeTimeoutMs) {
                Kick(s, Net::DisconnectCause::HandshakeTimeout);
            }
            ++it;
        }
        if (now - lastSecondMs >= 1000) {
            const double seconds = static_cast<double>(now - lastSecondMs) / 1000.0;
            lastSecondMs = now;
            inPerSecond = static_cast<double>(messagesIn - lastSecondIn) / seconds;
            outPerSecond = static_cast<double>(messagesOut - lastSecondOut) / seconds;
            uptimeSeconds = static_cast<double>(now - startMs) / 1000.0;
            lastSecondIn = messagesIn;
            lastSecondOut = messagesOut;
            for (auto& [peer, session] : sessions) {
                (void)peer;
                Session& s = *session;
                if (s.suppressedLogs > 0) {
                    Engine::Log::Warning("Server: " + std::to_string(s.suppressedLogs) +
                                         " more lines about " + Describe(s) + " suppressed");
                    s.suppressedLogs = 0;
                }
                s.logsThisSecond = 0;
                s.malformed = std::max(0.0, s.malformed - 0.1 * seconds);
                if (s.dropsThisSecond > 0) {
                    Engine::Log::Warning("Server: " + Describe(s) + " is over its message rate: " +
                                         std::to_string(s.dropsThisSecond) + " dropped");
                    s.dropsThisSecond = 0;
                    if (++s.floodSeconds >= limits().floodSecondsToDisconnect) {
                        Kick(s, Net::DisconnectCause::MessageFlood);
                    }
                } else {
                    s.floodSeconds = 0;
                }
            }
        }
        std::vector<std::string> names;
        for (const auto& [name, room] : rooms) {
            (void)room;
            names.push_back(name);
        }
        for (const std::string& name : names) {
            auto it = rooms.find(name);
            if (it == rooms.end()) {
                continue;
            }
            Room& room = *it->second;
            std::vector<std::int32_t> expired;
            for (const auto& [actor, member] : room.members) {
                if (member.inactive && room.options.playerTtl > 0 &&
                    now - member.inactiveSinceMs >= room.options.playerTtl) {
                    expired.push_back(actor);
                }
            }
            for (std::int32_t actor : expired) {
                EraseMember(room, actor);
            }
            if (!expired.empty()) {
                UpdateMaster(room);
            }
            if (room.emptySinceMs && now - *room.emptySinceMs >= room.options.emptyRoomTtl) {
                DeleteRoom(name);
            }
        }
    }

    void HandleEvent(ENetEvent& event) {
        switch (event.type) {
            case ENET_EVENT_TYPE_CONNECT:
                OnConnect(event.peer);
                break;
            case ENET_EVENT_TYPE_DISCONNECT:
                OnDisconnect(event.peer);
                break;
            case ENET_EVENT_TYPE_RECEIVE:
                OnReceive(event.peer, *event.packet);
                enet_packet_destroy(event.packet);
                break;
            case ENET_EVENT_TYPE_NONE:
                break;
        }
    }
};

RoomServer::RoomServer(ServerConfig config, Clock clock)
    : impl_(std::make_unique<Impl>(std::move(config), std::move(clock))) {}

RoomServer::~RoomServer() = default;

bool RoomServer::Start() {
    if (impl_->host != nullptr) {
        return true;
    }
    static std::once_flag once;
    static bool initialized = false;
    std::call_once(once, [] {
        initialized = enet_initialize() == 0;
        if (initialized) {
            std::atexit(enet_deinitialize);
        }
    });
    if (!initialized) {
        Engine::Log::Error("Server: the network library did not start");
        return false;
    }
    ENetAddress address{};
    if (enet_address_set_host_ip(&address, impl_->config.bindAddress.c_str()) != 0 &&
        enet_address_set_host(&address, impl_->config.bindAddress.c_str()) != 0) {
        Engine::Log::Error("Server: cannot use bind address '" + impl_->config.bindAddress + "'");
        return false;
    }
    address.port = impl_->config.port;
    // A few spare peers so that clients over the limit hear "server full" instead of nothing.
    const auto peers = static_cast<std::size_t>(std::min(impl_->limits().maxClients + 8, 4095));
    impl_->host = enet_host_create(&address, peers, 2, 0, 0);
    if (impl_->host == nullptr) {
        Engine::Log::Error("Server: cannot bind UDP " + impl_->config.bindAddress + ":" +
                           std::to_string(impl_->config.port));
        return false;
    }
    // Oversize messages still arrive (to be counted and logged) up to a point; ENet drops the rest.
    impl_->host->maximumPacketSize = impl_->limits().maxMessageBytes * 4;
    impl_->host->maximumWaitingData = 4 * 1024 * 1024;
    ENetAddress bound{};
    if (enet_socket_get_address(impl_->host->socket, &bound) == 0) {
        impl_->boundPort = bound.port;
    } else {
        impl_->boundPort = impl_->config.port;
    }
    return true;
}

std::uint16_t RoomServer::port() const {
    return impl_->boundPort;
}

void RoomServer::Poll(int timeoutMs) {
    if (impl_->host == nullptr) {
        return;
    }
    ENetEvent event{};
    int handled = 0;
    int result =
        enet_host_service(impl_->host, &event, static_cast<enet_uint32>(std::max(timeoutMs, 0)));
    while (result > 0) {
        impl_->HandleEvent(event);
        if (++handled >= kMaxEventsPerPoll) {
            break;
        }
        // Events already received first: every service call also sends, and answers to a whole
        // batch leave together this way.
        result = enet_host_check_events(impl_->host, &event);
        if (result == 0) {
            result = enet_host_service(impl_->host, &event, 0);
        }
    }
    impl_->Tick(impl_->Now());
    enet_host_flush(impl_->host);
}

void RoomServer::Shutdown() {
    if (impl_->host == nullptr) {
        return;
    }
    for (auto& [peer, session] : impl_->sessions) {
        if (!session->closing) {
            session->closing = true;
            enet_peer_disconnect(peer,
                                 static_cast<enet_uint32>(Net::DisconnectCause::ServerShutdown));
        }
    }
    enet_host_flush(impl_->host);
    // Give the goodbyes a moment to be acknowledged.
    const std::int64_t until = SteadyMs() + 300;
    ENetEvent event{};
    while (!impl_->sessions.empty() && SteadyMs() < until) {
        if (enet_host_service(impl_->host, &event, 10) > 0) {
            if (event.type == ENET_EVENT_TYPE_DISCONNECT) {
                impl_->sessions.erase(event.peer);
            } else if (event.type == ENET_EVENT_TYPE_RECEIVE) {
                enet_packet_destroy(event.packet);
            }
        }
    }
    impl_->sessions.clear();
    impl_->rooms.clear();
    impl_->readyPlayers = 0;
    impl_->roomsCount = 0;
    impl_->sessionsCount = 0;
    enet_host_destroy(impl_->host);
    impl_->host = nullptr;
}

Metrics RoomServer::metrics() const {
    const Impl& i = *impl_;
    Metrics m;
    m.rooms = i.roomsCount;
    m.players = i.readyPlayers;
    m.sessions = i.sessionsCount;
    m.messagesIn = i.messagesIn;
    m.messagesOut = i.messagesOut;
    m.messagesInPerSecond = i.inPerSecond;
    m.messagesOutPerSecond = i.outPerSecond;
    m.droppedMalformed = i.droppedMalformed;
    m.droppedRateLimited = i.droppedRateLimited;
    m.rejected = i.rejected;
    m.disconnectedForCause = i.disconnectedForCause;
    m.uptimeSeconds = i.uptimeSeconds;
    return m;
}

std::int32_t RoomServer::ServerTime() const {
    return impl_->ServerTime();
}

int RoomServer::roomCount() const {
    return static_cast<int>(impl_->rooms.size());
}

std::vector<std::string> RoomServer::roomNames() const {
    std::vector<std::string> names;
    for (const auto& [name, room] : impl_->rooms) {
        (void)room;
        names.push_back(name);
    }
    return names;
}

int RoomServer::sessionCount() const {
    return static_cast<int>(impl_->sessions.size());
}

}  // namespace Server
