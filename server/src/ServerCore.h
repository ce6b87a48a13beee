#pragma once

// The room server's state and its handlers, shared by the files that implement them: sessions
// and the door (Sessions.cpp), rooms and membership (Rooms.cpp), matchmaking and lobbies
// (Matchmaking.cpp), traffic inside a room (RoomTraffic.cpp), policing (ServerCore.cpp).

#include <enet/enet.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Room.h"
#include "Session.h"
#include "TokenBucket.h"
#include "engine/Log.h"
#include "net/Protocol.h"
#include "server/LoopLoad.h"
#include "server/RoomServer.h"

namespace Server {

namespace P = Net::Protocol;

namespace Fleet {
class FleetMember;
}

constexpr std::int64_t kClosingGraceMs = 3000;
constexpr std::int64_t kTickMs = 50;
constexpr int kMaxEventsPerPoll = 20000;
constexpr int kLogsPerSecond = 5;
// The local nickname rule of the game.
constexpr int kNicknameUnits = 12;
// Headroom for the fixed fields of a join message around the room's state.
constexpr std::size_t kJoinMessageMargin = 1024;
constexpr std::int64_t kAddressForgetMs = 60'000;

inline std::int64_t SteadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

inline std::int64_t SteadyNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

inline std::int32_t WrapMs(std::int64_t ms) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(ms));
}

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
    std::vector<Session*> batching;  // sessions with messages in their batch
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
    std::atomic<std::uint64_t> refusedSessions{0};
    std::atomic<std::uint64_t> refusedRooms{0};
    std::atomic<double> loopBusy{0};
    // The loop's work on the real clock, whatever the test's clock says.
    LoopLoad load;
    std::int64_t refusalsLoggedNs = 0;
    // When the last pass that handled any event began its work (real clock).
    std::int64_t lastServedNs = 0;
    // Refusals at capacity since the last line about them: one line a second, however many.
    int refusalsUnlogged = 0;
    std::string lastRefusal;

    // Set when the server is part of a fleet (fleet/FleetMember.h).
    std::unique_ptr<Fleet::FleetMember> fleet;

    Impl(ServerConfig c, Clock k);
    ~Impl();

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
        // What waits in the session's batch was sent first: the reliable channel keeps order.
        FlushBatch(s);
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

    // Reliable messages for clients that read batches wait here until the loop next sends, so
    // that a burst for one client leaves as one packet (one reliable command to acknowledge).
    void Batch(Session& s, std::span<const std::uint8_t> message);
    void FlushBatch(Session& s);
    void FlushBatches();

    // ------------------------------------------------------------ logging and policing

    void LogFor(Session& s, Engine::LogType type, const std::string& line);
    void Uncount(Session& s);
    void Kick(Session& s, Net::DisconnectCause cause);
    void Malformed(Session& s, const std::string& reason);
    void RateDrop(Session& s);
    void Refuse(Session& s, const std::string& what, bool log = true);
    AddressState& AddressOf(std::uint32_t host);

    // Every session leaves through here.
    void EraseSession(std::unordered_map<ENetPeer*, std::unique_ptr<Session>>::iterator it);
    void Fail(Session& s, P::Operation operation, std::int16_t code, const std::string& message);
    // Why the server takes no newcomer now (sessions or rooms), or empty: its loop is busier
    // than allowed, or would be once the sessions it admitted lately play.
    std::string BusyReason() const;
    void LogRefusal(const std::string& line);
    // A new session past capacity: told "server full", never counted as a player.
    void RefuseSession(Session& s, const std::string& why);
    void RefuseRoom(Session& s, P::Operation operation, const std::string& why);
    // Folds one Poll into the loop's busy share; `waitedNs` of it was spent waiting for traffic.
    void AccountBusy(std::int64_t enteredNs, std::int64_t waitedNs);
    bool FitsTable(const Net::PropertyTable& table, std::size_t maxBytes) const;

    // ------------------------------------------------------------ rooms and membership

    // Cars of the AI template count toward the room's places like players do.
    int AiCars(const Room& room) const;
    int PlacesTaken(const Room& room) const;

    // An upper bound of the room's join message: it must always fit the protocol.
    static std::size_t StateBytes(const Room& room);
    Room* RoomOf(const Session& s);
    P::MemberWire ToWire(const Room& room, const Member& m, bool forSelf) const;
    P::RoomJoined JoinedMessage(const Room& room, std::int32_t actor, bool created,
                                bool rejoined) const;
    std::int32_t ControllerOf(const Room& room, const P::InstantiationWire& object) const;
    void UpdateMaster(Room& room);
    void DeleteRoom(const std::string& name);

    // True when the room is gone.
    static constexpr std::size_t kMaxStateBytes = P::kMaxMessageBytes - kJoinMessageMargin;
    bool CheckEmpty(Room& room);
    void EraseMember(Room& room, std::int32_t actor);
    void RemoveFromRoom(Session& s, bool becomeInactive);
    void Admit(Session& s, Room& room, bool created, const Net::PropertyTable& properties);
    void Readmit(Session& s, Room& room, Member& member);

    // The reason a session may not enter the room, or nothing.
    std::optional<std::pair<std::int16_t, std::string>> CannotEnter(const Room& room) const;
    Member* InactiveMemberOf(Room& room, const std::string& userId);
    bool HasActiveUser(const Room& room, const std::string& userId) const;
    void Handle(Session& s, const P::CreateRoom& m);

    // Every creation's checks and limits; a refusal answers as a failed CreateRoom.
    void CreateAndAdmit(Session& s, const std::string& roomName,
                        const Net::RoomCreationOptions& requested,
                        const Net::LobbyDescriptor& lobby,
                        const Net::PropertyTable& playerProperties);
    bool CreatorConnected(const Room& room) const;

    // A full table makes room for a newcomer: an empty room nobody may come back to, those of
    // creators who are gone first, the longest empty first. False when there is none.
    bool ReclaimEmptyRoom();
    void Enter(Session& s, Room& room, const Net::PropertyTable& playerProperties, P::Operation op);
    void Handle(Session& s, const P::JoinRoom& m);
    void Handle(Session& s, const P::LeaveRoom& m);
    // Time-to-live of inactive players and empty rooms.
    void TickRooms(std::int64_t now);

    // ------------------------------------------------------------ matchmaking and lobbies

    void Handle(Session& s, const P::JoinLobby& m);

    // In pages that each fit one message; a client of an older protocol gets the first page.
    void SendRoomList(Session& s, std::vector<P::RoomListingWire> listed);
    void Handle(Session& s, const P::LeaveLobby&);
    bool Matches(const Room& room, const P::JoinRandomRoom& m, const Session& s) const;

    // The room join-random picks, or null when none matches.
    Room* FindRandom(const Session& s, const P::JoinRandomRoom& m);
    void Handle(Session& s, const P::JoinRandomRoom& m);

    // Finding and creating happen in this one call: no other request can come between them.
    void Handle(Session& s, const P::JoinRandomOrCreateRoom& m);

    // ------------------------------------------------------------ traffic inside a room

    Room* RequireRoom(Session& s, const char* what);
    void Handle(Session& s, const P::SetRoomProperties& m);
    void Handle(Session& s, const P::SetPlayerProperties& m);
    void Handle(Session& s, const P::SetRoomFlags& m);
    void Handle(Session& s, const P::RaiseEvent& m);

    // The game's own object rules, when the configuration names its templates.
    std::string GameRuleProblem(const Room& room, const P::Instantiate& m, int owned) const;
    void Handle(Session& s, const P::Instantiate& m);
    void Handle(Session& s, const P::Destroy& m);
    void Handle(Session& s, const P::DestroyPlayerObjects& m);
    void Handle(Session& s, const P::PoseUpdate& m);

    // ------------------------------------------------------------ sessions and transport events

    void Handle(Session& s, const P::Hello& m);
    std::string CleanNickname(const std::string& requested);
    void Handle(Session& s, const P::Ping& m);
    void Handle(Session& s, const P::SetNickname& m);
    void Handle(Session& s, const P::Redirected& m);
    void OnConnect(ENetPeer* peer);
    void OnDisconnect(ENetPeer* peer);
    void OnReceive(ENetPeer* peer, const ENetPacket& packet);
    void Tick(std::int64_t now);
    void HandleEvent(ENetEvent& event);
};

}  // namespace Server
