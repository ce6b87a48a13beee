#include "server/RoomServer.h"

#include <enet/enet.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <unordered_map>

#include "engine/Log.h"
#include "net/Protocol.h"
#include "net/SecureRandom.h"
#include "net/Text.h"

namespace Server {

namespace P = Net::Protocol;

namespace {

constexpr std::int64_t kClosingGraceMs = 3000;
constexpr std::int64_t kTickMs = 50;
constexpr int kMaxEventsPerPoll = 20000;
constexpr int kLogsPerSecond = 5;
// The local nickname rule of the game.
constexpr int kNicknameUnits = 12;
// Headroom for the fixed fields of a join message around the room's state.
constexpr std::size_t kJoinMessageMargin = 1024;
constexpr std::int64_t kAddressForgetMs = 60'000;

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
    void Refill(std::int64_t now) {
        if (now > lastMs) {
            tokens = std::min(burst, tokens + rate * static_cast<double>(now - lastMs) / 1000.0);
            lastMs = now;
        }
    }
    bool Take(std::int64_t now) {
        Refill(now);
        if (tokens < 1.0) {
            return false;
        }
        tokens -= 1.0;
        return true;
    }
    bool Has(std::int64_t now) {
        Refill(now);
        return tokens >= 1.0;
    }
    bool Full(std::int64_t now) {
        Refill(now);
        return tokens >= burst;
    }
    // Whole seconds until the next token, at least 1.
    int SecondsToWait() const {
        if (rate <= 0) {
            return 3600;
        }
        return std::max(1, static_cast<int>(std::ceil((1.0 - tokens) / rate)));
    }
};

// What one address holds and may still do, over all of its sessions.
struct AddressState {
    int sessions = 0;
    int rooms = 0;  // alive rooms created from here
    TokenBucket creations;
    TokenBucket failedJoins;
    std::int64_t lastUsedMs = 0;
};

std::string AddressText(std::uint32_t host) {
    ENetAddress a{};
    a.host = host;
    char text[64] = {};
    if (enet_address_get_host_ip(&a, text, sizeof text) != 0) {
        return "?";
    }
    return text;
}

// Outside text in a log line: quoted and escaped.
std::string Quoted(std::string_view text) {
    return "'" + Net::Text::EscapeForLog(text) + "'";
}

struct Session {
    ENetPeer* peer = nullptr;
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
    std::uint32_t creatorAddress = 0;
    std::uint32_t creatorSession = 0;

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

// The fields of a cached object that do not depend on its content.
constexpr std::size_t kObjectFixedBytes = 4 + 4 + 2 + 12 + 16 + 4;
constexpr std::size_t kMemberFixedBytes = 4 + 2 + 2 + 1;

}  // namespace

struct RoomServer::Impl {
    ServerConfig config;
    Clock clock;
    std::int64_t startMs = 0;
    ENetHost* host = nullptr;
    std::uint16_t boundPort = 0;
    std::unordered_map<ENetPeer*, std::unique_ptr<Session>> sessions;
    std::unordered_map<std::uint32_t, AddressState> addresses;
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
               "Server: dropped a malformed message from " + Describe(s) + ": " +
                   Net::Text::EscapeForLog(reason));
        s.malformed += 1.0;
        if (s.malformed >= limits().malformedToDisconnect) {
            Kick(s, Net::DisconnectCause::MalformedMessages);
        }
    }

    void RateDrop(Session& s) {
        ++droppedRateLimited;
        ++s.dropsThisSecond;
    }

    void Refuse(Session& s, const std::string& what, bool log = true) {
        ++rejected;
        if (log) {
            LogFor(s, Engine::LogType::Warning,
                   "Server: refused a request of " + Describe(s) + ": " +
                       Net::Text::EscapeForLog(what));
        }
        SendTo(s, P::ErrorInfo{what});
    }

    AddressState& AddressOf(std::uint32_t host) {
        auto [it, added] = addresses.try_emplace(host);
        if (added) {
            const std::int64_t now = Now();
            it->second.creations.Reset(limits().addressRoomCreationsPerSecond,
                                       limits().addressRoomCreationBurst, now);
            it->second.failedJoins.Reset(limits().addressFailedJoinsPerSecond,
                                         limits().addressFailedJoinBurst, now);
        }
        it->second.lastUsedMs = Now();
        return it->second;
    }

    // Every session leaves through here.
    void EraseSession(std::unordered_map<ENetPeer*, std::unique_ptr<Session>>::iterator it) {
        AddressOf(it->second->address).sessions -= 1;
        it->first->data = nullptr;
        sessions.erase(it);
        sessionsCount = static_cast<int>(sessions.size());
    }

    // Cars of the AI template count toward the room's places like players do.
    int AiCars(const Room& room) const {
        int n = 0;
        for (const auto& o : room.objects) {
            n += o.ownerActor == 0 && o.templateName == config.aiTemplate ? 1 : 0;
        }
        return n;
    }
    int PlacesTaken(const Room& room) const {
        return static_cast<int>(room.members.size()) + AiCars(room);
    }

    // An upper bound of the room's join message: it must always fit the protocol.
    static std::size_t StateBytes(const Room& room) {
        std::size_t bytes = 64 + room.name.size() + room.lobby.name.size() +
                            P::EncodedSize(room.options.roomProperties);
        for (const auto& key : room.options.lobbyPropertyKeys) {
            bytes += 3 + key.ToString().size();
        }
        for (const auto& [actor, m] : room.members) {
            (void)actor;
            bytes += kMemberFixedBytes + m.nickname.size() + m.userId.size() +
                     P::EncodedSize(m.properties);
        }
        for (const auto& o : room.objects) {
            bytes += kObjectFixedBytes + o.templateName.size();
        }
        return bytes;
    }
    static constexpr std::size_t kMaxStateBytes = P::kMaxMessageBytes - kJoinMessageMargin;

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
        for (auto& [actor, member] : it->second->members) {
            (void)actor;
            if (member.session != nullptr) {
                member.session->outsideRoomSinceMs = Now();
            }
        }
        if (auto a = addresses.find(it->second->creatorAddress); a != addresses.end()) {
            a->second.rooms -= 1;
        }
        Engine::Log::Info("Server: room " + Quoted(name) + " removed");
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
        if (!s.roomName.empty()) {
            s.outsideRoomSinceMs = Now();
        }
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
        if (PlacesTaken(room) >= room.options.maxPlayers) {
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
        s.protocolVersion = m.protocolVersion;
        s.outsideRoomSinceMs = Now();
        s.nickname = CleanNickname(m.nickname);
        // A user id is matched and shown to others: one that is not a clean name gets a fresh one.
        s.userId =
            m.userId.empty() || !Net::Text::IsCleanName(m.userId) ? Net::RandomToken() : m.userId;
        SendTo(s, P::Welcome{P::kVersion, ServerTime(), s.userId});
    }

    std::string CleanNickname(const std::string& requested) {
        std::string clean = Net::Text::CleanName(requested, kNicknameUnits);
        if (clean.empty()) {
            char text[16];
            std::snprintf(text, sizeof text, "Player%04d",
                          std::uniform_int_distribution<int>(1, 9999)(random));
            clean = text;
        }
        return clean;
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
        std::vector<P::RoomListingWire> listed;
        for (const auto& [name, room] : rooms) {
            if (room->lobby == m.lobby.lobby && room->options.isVisible) {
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
                listed.push_back(std::move(info));
            }
        }
        SendRoomList(s, std::move(listed));
    }

    // In pages that each fit one message; a client of an older protocol gets the first page.
    void SendRoomList(Session& s, std::vector<P::RoomListingWire> listed) {
        constexpr std::size_t kPageBytes = P::kMaxMessageBytes - kJoinMessageMargin;
        std::vector<std::vector<P::RoomListingWire>> pages(1);
        std::size_t bytes = 0;
        for (auto& info : listed) {
            const std::size_t size = 8 + info.name.size() + P::EncodedSize(info.lobbyProperties);
            if (!pages.back().empty() &&
                (bytes + size > kPageBytes || pages.back().size() >= P::kMaxListEntries)) {
                pages.emplace_back();
                bytes = 0;
            }
            bytes += size;
            pages.back().push_back(std::move(info));
        }
        if (s.protocolVersion < P::kFirstPagedListVersion) {
            SendTo(s, P::RoomList{std::move(pages.front())});
            return;
        }
        for (std::size_t i = 0; i < pages.size(); ++i) {
            SendTo(s, P::RoomListPage{static_cast<std::uint16_t>(i), i + 1 == pages.size(),
                                      std::move(pages[i])});
        }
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
        if (!roomName.empty() && !Net::Text::IsCleanName(roomName)) {
            LogFor(s, Engine::LogType::Warning,
                   "Server: refused the room name " + Quoted(roomName) + " of " + Describe(s));
            Fail(s, op, Net::FailureCode::InvalidName,
                 "a room name may not hold control characters");
            return;
        }
        if (!lobby.name.empty() && !Net::Text::IsCleanName(lobby.name)) {
            Fail(s, op, Net::FailureCode::InvalidName,
                 "a lobby name may not hold control characters");
            return;
        }
        AddressState& address = AddressOf(s.address);
        if (address.rooms >= limits().maxRoomsPerAddress) {
            Fail(s, op, Net::FailureCode::TooManyRooms,
                 "this address holds its maximum of " +
                     std::to_string(limits().maxRoomsPerAddress) + " rooms");
            return;
        }
        const std::int64_t now = Now();
        if (!s.creations.Has(now) || !address.creations.Has(now)) {
            const int wait =
                std::max(s.creations.Has(now) ? 0 : s.creations.SecondsToWait(),
                         address.creations.Has(now) ? 0 : address.creations.SecondsToWait());
            LogFor(s, Engine::LogType::Warning,
                   "Server: " + Describe(s) + " creates rooms too fast");
            Fail(s, op, Net::FailureCode::TooManyAttempts,
                 "too many rooms created; retry in " + std::to_string(wait) + " s");
            return;
        }
        if (static_cast<int>(rooms.size()) >= limits().maxRooms && !ReclaimEmptyRoom()) {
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
        s.creations.Take(now);
        address.creations.Take(now);
        auto room = std::make_unique<Room>();
        room->name = name;
        room->lobby = lobby;
        room->options = std::move(options);
        room->order = nextRoomOrder++;
        room->creatorAddress = s.address;
        room->creatorSession = s.id;
        address.rooms += 1;
        Room& ref = *room;
        rooms[name] = std::move(room);
        roomsCount = static_cast<int>(rooms.size());
        Engine::Log::Info("Server: room " + Quoted(name) + " created by " + Describe(s));
        Admit(s, ref, true, playerProperties);
    }

    bool CreatorConnected(const Room& room) const {
        for (const auto& [peer, session] : sessions) {
            (void)peer;
            if (session->id == room.creatorSession && !session->closing) {
                return true;
            }
        }
        return false;
    }

    // A full table makes room for a newcomer: an empty room nobody may come back to, those of
    // creators who are gone first, the longest empty first. False when there is none.
    bool ReclaimEmptyRoom() {
        Room* best = nullptr;
        bool bestGone = false;
        for (auto& [name, room] : rooms) {
            (void)name;
            if (!room->members.empty() || !room->emptySinceMs) {
                continue;
            }
            const bool gone = !CreatorConnected(*room);
            if (best == nullptr || (gone && !bestGone) ||
                (gone == bestGone && *room->emptySinceMs < *best->emptySinceMs)) {
                best = room.get();
                bestGone = gone;
            }
        }
        if (best == nullptr) {
            return false;
        }
        Engine::Log::Info("Server: the room table is full; reclaiming the empty room " +
                          Quoted(best->name));
        DeleteRoom(std::string(best->name));
        return true;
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
        if (StateBytes(room) + kMemberFixedBytes + s.nickname.size() + s.userId.size() +
                P::EncodedSize(playerProperties) >
            kMaxStateBytes) {
            Fail(s, op, Net::FailureCode::PropertiesTooLarge,
                 "the room's state would not fit one message");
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
        const std::int64_t now = Now();
        AddressState& address = AddressOf(s.address);
        if (!s.failedJoins.Has(now) || !address.failedJoins.Has(now)) {
            const int wait =
                std::max(s.failedJoins.Has(now) ? 0 : s.failedJoins.SecondsToWait(),
                         address.failedJoins.Has(now) ? 0 : address.failedJoins.SecondsToWait());
            LogFor(s, Engine::LogType::Warning,
                   "Server: " + Describe(s) + " fails joins by name too often");
            Fail(s, P::Operation::JoinRoom, Net::FailureCode::TooManyAttempts,
                 "too many failed joins by name; retry in " + std::to_string(wait) + " s");
            return;
        }
        auto it = rooms.find(m.roomName);
        if (it == rooms.end()) {
            s.failedJoins.Take(now);
            address.failedJoins.Take(now);
            Fail(s, P::Operation::JoinRoom, Net::FailureCode::RoomNotFound,
                 "no room with that name");
            return;
        }
        Enter(s, *it->second, m.playerProperties, P::Operation::JoinRoom);
    }

    bool Matches(const Room& room, const P::JoinRandomRoom& m, const Session& s) const {
        if (!(room.lobby == m.lobby.lobby) || !room.options.isOpen || !room.options.isVisible ||
            PlacesTaken(room) >= room.options.maxPlayers) {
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
        if (!FitsTable(merged, limits().maxRoomPropertyBytes) ||
            StateBytes(*room) - P::EncodedSize(room->options.roomProperties) +
                    P::EncodedSize(merged) >
                kMaxStateBytes) {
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
        if (!FitsTable(merged, limits().maxPlayerPropertyBytes) ||
            StateBytes(*room) - P::EncodedSize(member.properties) + P::EncodedSize(merged) >
                kMaxStateBytes) {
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

    // The game's own object rules, when the configuration names its templates.
    std::string GameRuleProblem(const Room& room, const P::Instantiate& m, int owned) const {
        if (config.playerTemplate.empty()) {
            return {};
        }
        const bool player = m.templateName == config.playerTemplate;
        const bool ai = m.templateName == config.aiTemplate;
        const auto& extra = config.roomObjectTemplates;
        const bool other = std::find(extra.begin(), extra.end(), m.templateName) != extra.end();
        if (!player && !ai && !other) {
            return "unknown template " + m.templateName;
        }
        if (!m.roomObject) {
            if (!player) {
                return "a player's object must be its car from " + config.playerTemplate;
            }
            if (owned >= 1) {
                return "a player owns one car";
            }
            return {};
        }
        if (player) {
            return "the room owns no player's car";
        }
        if (ai && PlacesTaken(room) >= room.options.maxPlayers) {
            return "no place left for an AI car";
        }
        return {};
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
        } else if (!P::IsPlausiblePose(m.pose.pose, limits().maxObjectCoordinate)) {
            problem = "a pose outside the world";
        } else {
            problem = GameRuleProblem(*room, m, owned);
        }
        if (!problem.empty()) {
            const bool known = room->FindObject(m.viewId) != nullptr;
            // One line per client says what it tried; the rest only count.
            Refuse(s, "Instantiate: " + problem, !s.objectRefusalLogged);
            s.objectRefusalLogged = true;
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
        if (StateBytes(*room) + kObjectFixedBytes + record.templateName.size() > kMaxStateBytes) {
            Refuse(s, "Instantiate: the room's state would not fit one message",
                   !s.objectRefusalLogged);
            s.objectRefusalLogged = true;
            SendTo(s, P::Destroyed{{m.viewId}});
            return;
        }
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
        s.nickname = CleanNickname(m.nickname);
        if (Room* room = RoomOf(s)) {
            room->members[s.actor].nickname = s.nickname;
            Broadcast(*room, P::PlayerNickname{s.actor, s.nickname}, s.actor);
        }
    }

    // ------------------------------------------------------------ transport events

    void OnConnect(ENetPeer* peer) {
        auto session = std::make_unique<Session>();
        session->peer = peer;
        session->id = nextSessionId++;
        session->connectedAtMs = Now();
        session->address = peer->address.host;
        const std::int64_t now = Now();
        session->lastActivityMs = now;
        session->creations.Reset(limits().roomCreationsPerSecond, limits().roomCreationBurst, now);
        session->failedJoins.Reset(limits().failedJoinsPerSecond, limits().failedJoinBurst, now);
        session->events.Reset(limits().eventsPerSecond, limits().eventBurst, now);
        session->requests.Reset(limits().requestsPerSecond, limits().requestBurst, now);
        session->poses.Reset(limits().posesPerSecond, limits().poseBurst, now);
        peer->data = session.get();
        Session& s = *session;
        sessions[peer] = std::move(session);
        sessionsCount = static_cast<int>(sessions.size());
        AddressState& address = AddressOf(s.address);
        address.sessions += 1;
        if (address.sessions > limits().maxSessionsPerAddress) {
            LogFor(s, Engine::LogType::Warning,
                   "Server: " + AddressText(s.address) + " holds " +
                       std::to_string(limits().maxSessionsPerAddress) + " sessions already");
            Kick(s, Net::DisconnectCause::TooManySessions);
        } else if (static_cast<int>(sessions.size()) > limits().maxClients) {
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
        EraseSession(it);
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
        s.lastActivityMs = Now();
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
                auto next = std::next(it);
                EraseSession(it);
                it = next;
                continue;
            }
            if (!s.ready && !s.closing && now - s.connectedAtMs > limits().handshakeTimeoutMs) {
                Kick(s, Net::DisconnectCause::HandshakeTimeout);
            } else if (s.ready && !s.closing &&
                       (now - s.lastActivityMs > limits().idleTimeoutMs ||
                        (s.roomName.empty() &&
                         now - s.outsideRoomSinceMs > limits().outsideRoomTimeoutMs))) {
                Kick(s, Net::DisconnectCause::IdleTimeout);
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
            for (auto a = addresses.begin(); a != addresses.end();) {
                AddressState& state = a->second;
                const bool idle = state.sessions <= 0 && state.rooms <= 0 &&
                                  now - state.lastUsedMs > kAddressForgetMs &&
                                  state.creations.Full(now) && state.failedJoins.Full(now);
                a = idle ? addresses.erase(a) : std::next(a);
            }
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
                if (auto it = impl_->sessions.find(event.peer); it != impl_->sessions.end()) {
                    impl_->EraseSession(it);
                }
            } else if (event.type == ENET_EVENT_TYPE_RECEIVE) {
                enet_packet_destroy(event.packet);
            }
        }
    }
    impl_->sessions.clear();
    impl_->rooms.clear();
    impl_->addresses.clear();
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
