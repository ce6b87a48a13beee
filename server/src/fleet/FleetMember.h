#pragma once

// The room loop's side of the fleet: it hands the agent this server's rooms and load, and
// routes matchmaking requests over the whole fleet from the agent's latest snapshot. This server
// stays the authority on its own rooms and the owner of any other room on its own: a redirect
// only says where to ask.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "../ServerCore.h"
#include "server/fleet/FleetAgent.h"

namespace Server::Fleet {

class FleetMember {
public:
    FleetMember(RoomServer::Impl& server, std::shared_ptr<FleetAgent> agent);

    // Every poll: the rooms' changes for the directory, and the bookkeeping of redirects.
    void Service(std::int64_t now);

    // True when the request was answered here (redirected, or refused for want of the
    // directory); false leaves it to this server alone, as without a fleet.
    bool RouteJoinRandom(Session& s, const Net::Protocol::JoinRandomRoom& m);
    bool RouteQuickPlay(Session& s, const Net::Protocol::JoinRandomOrCreateRoom& m);
    bool RouteCreate(Session& s, const Net::Protocol::CreateRoom& m);
    // For a name no room here has.
    bool RouteJoinByName(Session& s, const Net::Protocol::JoinRoom& m);
    // A generated name some other server's room already has.
    bool NameTakenElsewhere(const std::string& name) const;
    void OnRedirected(Session& s, const Net::Protocol::Redirected& m);
    // A lobby's room list holds the visible rooms of the other servers too, as last read.
    void AddRemoteRooms(const Net::LobbyDescriptor& lobby,
                        std::vector<Net::Protocol::RoomListingWire>& listed) const;

    const FleetAgent& agent() const { return *agent_; }

private:
    // A room of another server as join-random would weigh it, with the players this server sent
    // there since the directory last said.
    struct Candidate {
        std::string serverId;
        std::string roomName;  // empty: a room being made there for players sent from here
        int players = 0;
        std::int64_t createdMs = 0;
        int sentIndex = -1;  // of the room being made, in sent_
    };
    // Players sent to a room (or to make one) before the directory shows them.
    struct Sent {
        std::string serverId;
        std::string roomName;  // empty until the directory shows the room it became
        Net::LobbyDescriptor lobby;
        Net::PropertyTable lobbyProperties;
        int maxPlayers = 0;
        int baseline = 0;  // the room's players when the first was sent
        int count = 0;
        std::int64_t sinceWallMs = 0;
        std::int64_t untilMs = 0;
    };

    bool Eligible(const Session& s) const;
    bool Matches(const RoomRecord& room, const Net::Protocol::JoinRandomRoom& m) const;
    bool Matches(const Sent& sent, const Net::Protocol::JoinRandomRoom& m) const;
    std::vector<Candidate> RemoteCandidates(const Net::Protocol::JoinRandomRoom& m) const;
    // The remote room join-random should take over `local` (null: none here), or nothing.
    std::optional<Candidate> PickRemote(const Session& s, const Net::Protocol::JoinRandomRoom& m,
                                        const Room* local);
    // Where a new room should live: this server's id, or the least loaded other.
    std::string Placement() const;
    // Players in the server's rooms as this server knows them: the directory's, those sent there
    // since, and rooms being made there.
    int LoadOf(const FleetSnapshot::Entry& entry, std::int64_t wallNow) const;
    static int Weight(int players, int maxPlayers, std::int64_t createdMs, std::int64_t wallNow);
    void NoteSent(const Candidate& c);
    void NoteCreation(const std::string& serverId, const Net::RoomCreationOptions& options,
                      const Net::LobbyDescriptor& lobby);
    void Redirect(Session& s, Net::Protocol::Operation operation, const std::string& serverId);
    void MergeSent();
    LocalState Collect(std::int64_t wallNow);
    std::int64_t CreatedMs(const std::string& roomName, std::int64_t wallNow);

    RoomServer::Impl& server_;
    std::shared_ptr<FleetAgent> agent_;
    std::shared_ptr<const FleetSnapshot> snapshot_;
    std::int64_t nextPublishMs_ = 0;
    std::vector<Sent> sent_;
    // Sessions that came by a redirect: the fleet routed their request already.
    std::map<std::uint32_t, std::int64_t> redirected_;
    std::map<std::string, std::int64_t> createdMs_;
    // Creations sent to each server recently, for its load until the directory shows them.
    struct Placed {
        std::int64_t atMs = 0;  // the loop's clock
        std::int64_t wallMs = 0;
        int places = 0;
    };
    std::map<std::string, std::vector<Placed>> placed_;
};

}  // namespace Server::Fleet
