/*
 * Decides whether a player's request is served here or on another server of the fleet, and sends
 * the player there. Service passes the local rooms to the agent and takes over its latest
 * snapshot; the Route methods choose from that snapshot, returning true when they have answered
 * the session and false when this server should go on itself. The snapshot lags behind, so sent_
 * and placed_ remember recent redirects and correct its numbers until they expire. redirected_
 * keeps a session that was just sent here from being sent on. Expiry uses the server's clock,
 * while room ages use wall time, which servers can compare.
 */
#include "FleetMember.h"

#include <algorithm>
#include <chrono>

#include "net/Text.h"

namespace Server::Fleet {

namespace {

// How long players sent elsewhere count there before the directory shows them.
constexpr std::int64_t kSentMs = 3000;
// A marker of a redirected session holds for its next requests this long.
constexpr std::int64_t kRedirectedMs = 30'000;
const Net::PropertyKey kGameModeKey("GMod");

std::int64_t WallMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Extra properties on the room do not matter, and an empty expected table matches any room.
bool HasExpected(const Net::PropertyTable& listed, const Net::PropertyTable& expected) {
    for (const auto& [key, value] : expected) {
        const Net::PropertyValue* actual = listed.Find(key);
        if (actual == nullptr || !(*actual == value)) {
            return false;
        }
    }
    return true;
}

}  // namespace

FleetMember::FleetMember(RoomServer::Impl& server, std::shared_ptr<FleetAgent> agent)
    : server_(server), agent_(std::move(agent)) {}

// The first call for a name fixes its time and later calls return the same, so a room's age does
// not restart at each publish. It is the time the room was first seen here.
std::int64_t FleetMember::CreatedMs(const std::string& roomName, std::int64_t wallNow) {
    auto [it, added] = createdMs_.try_emplace(roomName, wallNow);
    (void)added;
    return it->second;
}

// Builds the full state each time; the agent works out what changed.
LocalState FleetMember::Collect(std::int64_t wallNow) {
    LocalState state;
    // Rebuilt from the rooms that exist now, then put in place of createdMs_. Closed rooms drop
    // out, so a later room with the same name gets a fresh time.
    std::map<std::string, std::int64_t> created;
    for (const auto& [name, room] : server_.rooms) {
        RoomRecord r;
        r.name = name;
        r.lobby = room->lobby;
        const Net::PropertyTable& properties = room->options.roomProperties;
        std::uint8_t mode = 0;
        if (properties.TryGet(kGameModeKey, mode)) {
            r.gameMode = mode;
        }
        // Only the properties chosen for the lobby leave the server, and a chosen key without a
        // value is skipped.
        for (const auto& key : room->options.lobbyPropertyKeys) {
            if (const Net::PropertyValue* v = properties.Find(key)) {
                r.lobbyProperties.Set(key, *v);
            }
        }
        r.isOpen = room->options.isOpen;
        r.isVisible = room->options.isVisible;
        r.players = static_cast<int>(room->members.size());
        r.places = server_.PlacesTaken(*room);
        r.maxPlayers = room->options.maxPlayers;
        r.createdMs = CreatedMs(name, wallNow);
        created[name] = r.createdMs;
        state.rooms.push_back(std::move(r));
    }
    createdMs_ = std::move(created);
    state.players = server_.readyPlayers.load();
    state.sessions = server_.sessionsCount.load();
    state.loopBusy = server_.loopBusy.load();
    return state;
}

// Log lines and a new snapshot are handled on every call; collecting and clearing out expired
// notes happens once per publish interval.
void FleetMember::Service(std::int64_t now) {
    agent_->WriteLogs();
    std::shared_ptr<const FleetSnapshot> latest = agent_->snapshot();
    // Comparing pointers is enough: each read makes a new object, and snapshot_ keeps the old one
    // alive, so its address cannot be reused.
    if (latest != snapshot_) {
        snapshot_ = std::move(latest);
        MergeSent();
    }
    // The second test covers a clock that jumped back. With an interval of 500 and the next
    // publish at 10000, a time of 9700 waits, but 2000 is 8000 away and publishes at once.
    if (now < nextPublishMs_ && nextPublishMs_ - now <= agent_->config().publishMs) {
        return;
    }
    nextPublishMs_ = now + agent_->config().publishMs;
    agent_->Update(Collect(WallMs()));
    std::erase_if(sent_, [now](const Sent& s) { return s.untilMs <= now; });
    std::erase_if(redirected_, [now](const auto& entry) { return entry.second <= now; });
    for (auto it = placed_.begin(); it != placed_.end();) {
        std::erase_if(it->second, [now](const Placed& p) { return now - p.atMs > kSentMs; });
        it = it->second.empty() ? placed_.erase(it) : std::next(it);
    }
}

// Ties redirected creations, whose room name was unknown when they were noted, to the rooms that
// now show up. Until then such an entry has an empty roomName.
void FleetMember::MergeSent() {
    if (!snapshot_) {
        return;
    }
    for (Sent& sent : sent_) {
        if (!sent.roomName.empty()) {
            continue;
        }
        const auto* entry = snapshot_->Find(sent.serverId);
        if (entry == nullptr) {
            continue;
        }
        const RoomRecord* found = nullptr;
        for (const RoomRecord& room : entry->rooms) {
            // A room already tied to another entry is passed over, so two equal creations end up
            // on two rooms.
            const bool claimed = std::any_of(sent_.begin(), sent_.end(), [&](const Sent& other) {
                return other.serverId == sent.serverId && other.roomName == room.name;
            });
            if (!claimed && room.lobby == sent.lobby && room.isVisible &&
                room.createdMs + 2000 >= sent.sinceWallMs &&
                room.lobbyProperties == sent.lobbyProperties &&
                (found == nullptr || room.createdMs < found->createdMs)) {
                found = &room;
            }
        }
        if (found != nullptr) {
            // The room the first of them made: those sent after went to it too.
            sent.roomName = found->name;
            // From zero, count alone is the expected number of players: three sent and one shown
            // gives max(1, 0 + 3) = 3 in RemoteCandidates.
            sent.baseline = 0;
        }
    }
}

// A client that is too old to understand a redirect, or was itself just redirected, is served
// here. So is everyone while there is no directory to choose from.
bool FleetMember::Eligible(const Session& s) const {
    return snapshot_ != nullptr && agent_->directoryUp() &&
           s.protocolVersion >= Net::Protocol::kFirstRedirectVersion &&
           redirected_.count(s.id) == 0;
}

// Fullness is judged by places, not players, as the two can differ. An expectedMaxPlayers of 0
// means the player does not mind.
bool FleetMember::Matches(const RoomRecord& room, const Net::Protocol::JoinRandomRoom& m) const {
    if (!(room.lobby == m.lobby.lobby) || !room.isOpen || !room.isVisible ||
        room.places >= room.maxPlayers) {
        return false;
    }
    if (m.expectedMaxPlayers != 0 && m.expectedMaxPlayers != room.maxPlayers) {
        return false;
    }
    return HasExpected(room.lobbyProperties, m.expectedProperties);
}

// The same test for a room still being made, where the players sent so far stand in for its
// places. Openness needs no test: NoteCreation puts hidden or closed rooms in placed_, not here.
bool FleetMember::Matches(const Sent& sent, const Net::Protocol::JoinRandomRoom& m) const {
    if (!(sent.lobby == m.lobby.lobby) || sent.count >= sent.maxPlayers) {
        return false;
    }
    if (m.expectedMaxPlayers != 0 && m.expectedMaxPlayers != sent.maxPlayers) {
        return false;
    }
    return HasExpected(sent.lobbyProperties, m.expectedProperties);
}

// Offers the matching rooms other servers show, with their numbers raised by players on their way,
// and then the rooms still being made.
std::vector<FleetMember::Candidate> FleetMember::RemoteCandidates(
    const Net::Protocol::JoinRandomRoom& m) const {
    std::vector<Candidate> out;
    if (!snapshot_) {
        return out;
    }
    const std::string& self = agent_->serverId();
    for (const auto& entry : snapshot_->servers) {
        if (entry.server.id == self) {
            continue;
        }
        for (const RoomRecord& room : entry.rooms) {
            RoomRecord effective = room;
            for (const Sent& sent : sent_) {
                if (sent.serverId == entry.server.id && sent.roomName == room.name) {
                    // The larger figure wins, so players are not counted twice once the directory
                    // shows them. With 2 players and 3 places shown, baseline 2 and 2 sent, it
                    // becomes 4 players and 5 places.
                    const int players = std::max(room.players, sent.baseline + sent.count);
                    effective.places += players - room.players;
                    effective.players = players;
                }
            }
            if (Matches(effective, m)) {
                out.push_back({entry.server.id, room.name, effective.players, room.createdMs});
            }
        }
    }
    for (std::size_t i = 0; i < sent_.size(); ++i) {
        const Sent& sent = sent_[i];
        // The server must still be in the snapshot, since Redirect takes its address from there.
        if (sent.roomName.empty() && snapshot_->Find(sent.serverId) != nullptr &&
            Matches(sent, m)) {
            // An empty name marks a room not shown yet; the index lets NoteSent find the entry
            // again.
            out.push_back({sent.serverId, "", sent.count, sent.sinceWallMs, static_cast<int>(i)});
        }
    }
    return out;
}

// Compares the best remote room with local, the room this server would choose for the same
// request. No value means the remote side loses or has nothing.
std::optional<FleetMember::Candidate> FleetMember::PickRemote(
    const Session& s, const Net::Protocol::JoinRandomRoom& m, const Room* local) {
    std::vector<Candidate> candidates = RemoteCandidates(m);
    if (candidates.empty()) {
        return std::nullopt;
    }
    const std::int64_t wallNow = WallMs();
    switch (m.mode) {
        case Net::MatchmakingMode::FillRoom: {
            // The fullest room comes first, and the older of two equally full ones.
            const Candidate best = *std::min_element(candidates.begin(), candidates.end(),
                                                     [](const Candidate& a, const Candidate& b) {
                                                         if (a.players != b.players) {
                                                             return a.players > b.players;
                                                         }
                                                         return a.createdMs < b.createdMs;
                                                     });
            // A tie stays here, which spares the player a reconnect.
            if (local != nullptr && static_cast<int>(local->members.size()) >= best.players) {
                return std::nullopt;
            }
            return best;
        }
        case Net::MatchmakingMode::OldestFirst: {
            const Candidate best = *std::min_element(
                candidates.begin(), candidates.end(),
                [](const Candidate& a, const Candidate& b) { return a.createdMs < b.createdMs; });
            if (local != nullptr && CreatedMs(local->name, wallNow) <= best.createdMs) {
                return std::nullopt;
            }
            return best;
        }
        case Net::MatchmakingMode::Random: {
            // Each matching room has the same chance, wherever it is. With 2 here and 3 elsewhere
            // the pick is 0-4: 0 and 1 stay here, 3 is candidates[1]. The upper bound cannot fall
            // below zero, as candidates is not empty.
            std::size_t here = 0;
            for (const auto& [name, room] : server_.rooms) {
                (void)name;
                here += server_.Matches(*room, m, s) ? 1 : 0;
            }
            const std::size_t pick = std::uniform_int_distribution<std::size_t>(
                0, here + candidates.size() - 1)(server_.random);
            if (pick < here) {
                return std::nullopt;
            }
            return candidates[pick - here];
        }
    }
    return std::nullopt;
}

// Estimates the players a server has or is about to have: those in its shown rooms, the full size
// of visible rooms being made there, and the places of hidden or closed ones not shown yet.
int FleetMember::LoadOf(const FleetSnapshot::Entry& entry, std::int64_t wallNow) const {
    const std::string& id = entry.server.id;
    int load = 0;
    for (const RoomRecord& room : entry.rooms) {
        int players = room.players;
        for (const Sent& sent : sent_) {
            if (sent.serverId == id && sent.roomName == room.name) {
                players = std::max(players, sent.baseline + sent.count);
            }
        }
        load += Weight(players, room.maxPlayers, room.createdMs, wallNow);
    }
    for (const Sent& sent : sent_) {
        if (sent.serverId == id && sent.roomName.empty()) {
            load += sent.maxPlayers;  // a room being made there, not shown yet
        }
    }
    if (auto it = placed_.find(id); it != placed_.end() && !it->second.empty()) {
        // Rooms nobody else is sent to, made there since the first of these creations, are
        // theirs; the rest are not shown yet.
        const std::int64_t since = it->second.front().wallMs - 2000;
        int shown = 0;
        for (const RoomRecord& room : entry.rooms) {
            shown += (!room.isVisible || !room.isOpen) && room.createdMs >= since ? 1 : 0;
        }
        // The shown rooms are set against the earliest creations. With three noted and two shown,
        // only the third still adds its places.
        for (std::size_t i =
                 std::min<std::size_t>(static_cast<std::size_t>(shown), it->second.size());
             i < it->second.size(); ++i) {
            load += it->second[i].places;
        }
    }
    return load;
}

// A room of 8 with 1 player weighs 8 at an age of 1000 ms and 1 from 3000 ms on. A creation time
// ahead of this clock gives a negative age and also counts as new.
int FleetMember::Weight(int players, int maxPlayers, std::int64_t createdMs, std::int64_t wallNow) {
    return wallNow - createdMs < kSentMs ? std::max(players, maxPlayers) : players;
}

// Picks the server with the least load for a new room; this server is the starting point and wins
// ties.
std::string FleetMember::Placement() const {
    // Load is the players in rooms: those only connected are on their way to one, wherever. A
    // new room fills within seconds, here at once but elsewhere only as fast as the directory
    // shows it: until then it weighs as full on every server alike.
    const std::string& self = agent_->serverId();
    const std::int64_t wallNow = WallMs();
    std::string best = self;
    int bestLoad = 0;
    for (const auto& [name, room] : server_.rooms) {
        const auto created = createdMs_.find(name);
        bestLoad += Weight(static_cast<int>(room->members.size()), room->options.maxPlayers,
                           created == createdMs_.end() ? wallNow : created->second, wallNow);
    }
    if (!snapshot_) {
        return best;
    }
    const double maxBusy = server_.limits().maxLoopBusy;
    for (const auto& entry : snapshot_->servers) {
        const ServerRecord& r = entry.server;
        // Servers without room for another room or client, or busier than this server's own limit,
        // are passed over.
        if (r.id == self || r.rooms >= r.maxRooms || r.sessions >= r.maxClients ||
            r.loopBusy > maxBusy) {
            continue;
        }
        const int load = LoadOf(entry, wallNow);
        // Between two others with equal load the smaller id wins, so the outcome does not hang on
        // their order. At 4 here and 2 on both "a" and "b", "a" is chosen; at 2 everywhere the
        // room stays here.
        if (load < bestLoad || (load == bestLoad && best != self && r.id < best)) {
            best = r.id;
            bestLoad = load;
        }
    }
    return best;
}

// Counts one more player on the way to a room and renews the entry's lifetime. Call it before the
// redirect goes out, so that the next request already sees the changed numbers.
void FleetMember::NoteSent(const Candidate& c) {
    const std::int64_t now = server_.Now();
    // The index points into sent_, so nothing may be added or erased there between
    // RemoteCandidates and this call.
    if (c.sentIndex >= 0) {
        Sent& sent = sent_[static_cast<std::size_t>(c.sentIndex)];
        ++sent.count;
        sent.untilMs = now + kSentMs;
        return;
    }
    for (Sent& sent : sent_) {
        if (sent.serverId == c.serverId && sent.roomName == c.roomName) {
            ++sent.count;
            sent.untilMs = now + kSentMs;
            return;
        }
    }
    Sent sent;
    sent.serverId = c.serverId;
    sent.roomName = c.roomName;
    // The players known before this one. A room showing 3 is taken as 4 after the first redirect
    // and as 5 after the second.
    sent.baseline = c.players;
    sent.count = 1;
    sent.sinceWallMs = c.createdMs;
    sent.untilMs = now + kSentMs;
    sent_.push_back(std::move(sent));
}

// Remembers a room that a redirected player is about to make. A visible, open one goes to sent_
// without a name, so quick play that follows can be sent to fill it.
void FleetMember::NoteCreation(const std::string& serverId, const Net::RoomCreationOptions& options,
                               const Net::LobbyDescriptor& lobby) {
    const std::int64_t now = server_.Now();
    if (!options.isVisible || !options.isOpen) {
        // Nobody else is sent to it: it only weighs on its server's load.
        const int places =
            options.maxPlayers != 0 ? options.maxPlayers : server_.limits().maxPlayersPerRoom;
        placed_[serverId].push_back({now, WallMs(), places});
        return;
    }
    Sent sent;
    sent.serverId = serverId;
    sent.lobby = lobby;
    // The same choice of properties as in Collect. MergeSent compares the two tables for equality,
    // so a difference here would keep the room from being recognised.
    for (const auto& key : options.lobbyPropertyKeys) {
        if (const Net::PropertyValue* v = options.roomProperties.Find(key)) {
            sent.lobbyProperties.Set(key, *v);
        }
    }
    sent.maxPlayers =
        options.maxPlayers != 0 ? options.maxPlayers : server_.limits().maxPlayersPerRoom;
    sent.count = 1;
    sent.sinceWallMs = WallMs();
    sent.untilMs = now + kSentMs;
    sent_.push_back(std::move(sent));
}

// serverId must be in snapshot_, as its entry is used without a test. The callers take the id from
// the snapshot or look it up there first.
void FleetMember::Redirect(Session& s, Net::Protocol::Operation operation,
                           const std::string& serverId) {
    const FleetSnapshot::Entry* entry = snapshot_->Find(serverId);
    Net::Protocol::Redirect message;
    message.operation = operation;
    message.fromServer = agent_->serverId();
    message.serverId = serverId;
    message.host = entry->server.udpHost;
    message.port = entry->server.udpPort;
    server_.SendTo(s, message);
    agent_->CountRedirect();
    server_.LogFor(s, Engine::LogType::Info,
                   "Server: sent " + Describe(s) + " to server " + serverId + " (" + message.host +
                       ":" + std::to_string(message.port) + ")");
}

// Sends a random join elsewhere only when a room there beats the local choice. Otherwise this
// server answers, also when nothing matches anywhere.
bool FleetMember::RouteJoinRandom(Session& s, const Net::Protocol::JoinRandomRoom& m) {
    if (!Eligible(s)) {
        return false;
    }
    const Room* local = server_.FindRandom(s, m);
    std::optional<Candidate> remote = PickRemote(s, m, local);
    if (!remote || remote->roomName.empty()) {
        // A room still being made elsewhere is for quick play, which can make one itself.
        return false;
    }
    NoteSent(*remote);
    Redirect(s, Net::Protocol::Operation::JoinRandomRoom, remote->serverId);
    return true;
}

// Tries in order a better room elsewhere, a matching room here, and last a new room on the least
// loaded server. Joining comes before creating, so players gather instead of spreading over new
// rooms.
bool FleetMember::RouteQuickPlay(Session& s, const Net::Protocol::JoinRandomOrCreateRoom& m) {
    if (!Eligible(s)) {
        return false;
    }
    const Room* local = server_.FindRandom(s, m.join);
    if (std::optional<Candidate> remote = PickRemote(s, m.join, local)) {
        NoteSent(*remote);
        Redirect(s, Net::Protocol::Operation::JoinRandomRoom, remote->serverId);
        return true;
    }
    if (local != nullptr) {
        return false;
    }
    const std::string target = Placement();
    if (target == agent_->serverId()) {
        return false;
    }
    NoteCreation(target, m.options.options, m.lobby.lobby);
    Redirect(s, Net::Protocol::Operation::JoinRandomRoom, target);
    return true;
}

// A named room is made on this server, once the directory has granted the name. An unnamed one
// cannot clash with another, so it may be placed on any server.
bool FleetMember::RouteCreate(Session& s, const Net::Protocol::CreateRoom& m) {
    namespace P = Net::Protocol;
    if (!m.roomName.empty()) {
        if (!Net::Text::IsCleanName(m.roomName) || server_.rooms.count(m.roomName) != 0) {
            return false;  // refused here as without a fleet
        }
        // Without the directory nobody can tell whether the name is in use elsewhere, so the
        // request is refused rather than risking two rooms with one name.
        if (!agent_->directoryUp()) {
            agent_->CountRefusedWithoutDirectory();
            server_.Fail(s, P::Operation::CreateRoom, Net::FailureCode::TooManyAttempts,
                         "the room directory is unavailable, so a named room cannot be made "
                         "now; retry in 5 s");
            return true;
        }
        // Answers from the snapshot when it can, which saves the wait in ClaimName.
        if (NameTakenElsewhere(m.roomName)) {
            server_.Fail(s, P::Operation::CreateRoom, Net::FailureCode::RoomNameTaken,
                         "a room with that name exists");
            return true;
        }
        // Blocks this thread for up to the lookup timeout. The claim decides, since the snapshot
        // may be older than a room just made elsewhere.
        switch (agent_->ClaimName(m.roomName)) {
            case Directory::Claim::Claimed:
                return false;
            case Directory::Claim::Taken:
                server_.Fail(s, P::Operation::CreateRoom, Net::FailureCode::RoomNameTaken,
                             "a room with that name exists");
                return true;
            case Directory::Claim::Failed:
                agent_->CountRefusedWithoutDirectory();
                server_.Fail(s, P::Operation::CreateRoom, Net::FailureCode::TooManyAttempts,
                             "the room directory did not answer; retry in 1 s");
                return true;
        }
        return false;
    }
    if (!Eligible(s)) {
        return false;
    }
    const std::string target = Placement();
    if (target == agent_->serverId()) {
        return false;
    }
    NoteCreation(target, m.options.options, m.lobby.lobby);
    Redirect(s, P::Operation::CreateRoom, target);
    return true;
}

// Looks in the snapshot first and asks the directory only if the name is not there. False leaves
// the answer to this server.
bool FleetMember::RouteJoinByName(Session& s, const Net::Protocol::JoinRoom& m) {
    namespace P = Net::Protocol;
    // The session was sent here for its room; sending it on could pass it back and forth between
    // servers.
    if (redirected_.count(s.id) != 0) {
        return false;
    }
    if (!agent_->directoryUp() || !snapshot_) {
        agent_->CountRefusedWithoutDirectory();
        server_.Fail(s, P::Operation::JoinRoom, Net::FailureCode::RoomNotFound,
                     "no room with that name here, and the room directory is unavailable");
        return true;
    }
    if (s.protocolVersion < P::kFirstRedirectVersion) {
        return false;
    }
    const std::string& self = agent_->serverId();
    for (const auto& entry : snapshot_->servers) {
        if (entry.server.id == self) {
            continue;
        }
        for (const RoomRecord& room : entry.rooms) {
            if (room.name == m.roomName) {
                // Counted on its server until the directory shows the player there: new rooms
                // are placed by that load.
                NoteSent({entry.server.id, room.name, room.players, room.createdMs});
                Redirect(s, P::Operation::JoinRoom, entry.server.id);
                return true;
            }
        }
    }
    // Made since the last read, perhaps: the name's owner says.
    const Directory::Lookup owner = agent_->OwnerOf(m.roomName);
    // An owner the snapshot does not list has no known address, so the player cannot be sent
    // there.
    if (owner.ok && !owner.serverId.empty() && owner.serverId != self &&
        snapshot_->Find(owner.serverId) != nullptr) {
        Redirect(s, P::Operation::JoinRoom, owner.serverId);
        return true;
    }
    return false;
}

// False means only that the name has not been seen; RouteCreate still has to claim it.
bool FleetMember::NameTakenElsewhere(const std::string& name) const {
    if (!snapshot_) {
        return false;
    }
    for (const auto& entry : snapshot_->servers) {
        if (entry.server.id == agent_->serverId()) {
            continue;
        }
        for (const RoomRecord& room : entry.rooms) {
            if (room.name == name) {
                return true;
            }
        }
    }
    return false;
}

// Takes the client's word that it was redirected, after checking that the redirect names this
// server as its goal and another listed server as its source. An accepted marker makes this server
// handle the session's next requests itself.
void FleetMember::OnRedirected(Session& s, const Net::Protocol::Redirected& m) {
    if (!snapshot_) {
        // Without the directory every request is answered here anyway.
        return;
    }
    if (m.toServer != agent_->serverId()) {
        agent_->CountRefusedRedirect();
        server_.Refuse(s, "Redirected: the redirect was meant for another server");
        return;
    }
    if (m.fromServer == agent_->serverId() || snapshot_->Find(m.fromServer) == nullptr) {
        agent_->CountRefusedRedirect();
        server_.Refuse(s, "Redirected: it names no live server of the fleet");
        return;
    }
    // A repeated marker starts the time again; Service removes it when it has run out.
    redirected_[s.id] = server_.Now() + kRedirectedMs;
}

// Appends to the list the caller has begun, and does not clear it.
void FleetMember::AddRemoteRooms(const Net::LobbyDescriptor& lobby,
                                 std::vector<Net::Protocol::RoomListingWire>& listed) const {
    if (!snapshot_) {
        return;
    }
    for (const auto& entry : snapshot_->servers) {
        if (entry.server.id == agent_->serverId()) {
            continue;  // this server's rooms are listed as they are now
        }
        for (const RoomRecord& room : entry.rooms) {
            // A name that also exists here is skipped, so one list does not show it twice.
            if (!(room.lobby == lobby) || !room.isVisible || server_.rooms.count(room.name) != 0) {
                continue;
            }
            Net::Protocol::RoomListingWire info;
            info.name = room.name;
            // Clamped because a plain cast wraps: 300 would turn into 44 instead of 255.
            info.playerCount = static_cast<std::uint8_t>(std::clamp(room.players, 0, 255));
            info.maxPlayers = static_cast<std::uint8_t>(std::clamp(room.maxPlayers, 0, 255));
            info.isOpen = room.isOpen;
            info.lobbyProperties = room.lobbyProperties;
            listed.push_back(std::move(info));
        }
    }
}

}  // namespace Server::Fleet
