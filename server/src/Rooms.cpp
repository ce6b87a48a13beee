/*
 * Creates rooms, lets sessions in and out, and removes rooms that have stayed empty. Creating and
 * joining run their checks first and end in Admit for a new member or Readmit for a returning one;
 * leaving goes through RemoveFromRoom, which either marks the member inactive or erases it. After
 * a member leaves or expires, UpdateMaster must run before the room may be deleted, since deletion
 * ends the Room's life. TickRooms finishes the delayed part, expiring inactive members and empty
 * rooms by their time limits. Sessions hold their room by name, so a deleted room is simply not
 * found.
 */
#include "ServerCore.h"
#include "fleet/FleetMember.h"

#include <algorithm>

#include "net/SecureRandom.h"
#include "net/Text.h"

namespace Server {

// Only room objects count; a player's own object with the same template would not.
int RoomServer::Impl::AiCars(const Room& room) const {
    int n = 0;
    for (const auto& o : room.objects) {
        n += o.ownerActor == 0 && o.templateName == config.aiTemplate ? 1 : 0;
    }
    return n;
}

// Inactive members keep their place until they expire: 4 active, 1 inactive and 2 AI cars take 7.
int RoomServer::Impl::PlacesTaken(const Room& room) const {
    return static_cast<int>(room.members.size()) + AiCars(room);
}

// Sums the parts of a RoomJoined message that vary with content, plus fixed allowances. Code that
// checks growth beforehand must add the same amounts: a member with a 5-byte nickname and a 4-byte
// user id adds 9 + 5 + 4 and its encoded properties.
std::size_t RoomServer::Impl::StateBytes(const Room& room) {
    std::size_t bytes = 64 + room.name.size() + room.lobby.name.size() +
                        P::EncodedSize(room.options.roomProperties);
    for (const auto& key : room.options.lobbyPropertyKeys) {
        bytes += 3 + key.ToString().size();
    }
    for (const auto& [actor, m] : room.members) {
        (void)actor;
        bytes +=
            kMemberFixedBytes + m.nickname.size() + m.userId.size() + P::EncodedSize(m.properties);
    }
    for (const auto& o : room.objects) {
        bytes += kObjectFixedBytes + o.templateName.size();
    }
    return bytes;
}

Room* RoomServer::Impl::RoomOf(const Session& s) {
    if (s.roomName.empty()) {
        return nullptr;
    }
    auto it = rooms.find(s.roomName);
    return it == rooms.end() ? nullptr : it->second.get();
}

// A user id goes to others only if the room publishes it; the member itself sees its own either
// way.
P::MemberWire RoomServer::Impl::ToWire(const Room& room, const Member& m, bool forSelf) const {
    P::MemberWire w;
    w.actor = m.actor;
    w.nickname = m.nickname;
    w.userId = forSelf || room.options.publishUserId ? m.userId : std::string();
    w.inactive = m.inactive;
    w.properties = m.properties;
    return w;
}

// Lists members as they are stored now, so the receiver has to be in the room and the master
// settled before this is called.
P::RoomJoined RoomServer::Impl::JoinedMessage(const Room& room, std::int32_t actor, bool created,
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

// An object's active owner controls it, otherwise the master. If actor 3 turns inactive, the
// master controls its objects, and control returns to 3 when it comes back, because ownerActor is
// left unchanged.
std::int32_t RoomServer::Impl::ControllerOf(const Room& room,
                                            const P::InstantiationWire& object) const {
    if (object.ownerActor != 0) {
        auto it = room.members.find(object.ownerActor);
        if (it != room.members.end() && !it->second.inactive) {
            return object.ownerActor;
        }
    }
    return room.master;
}

// An active master stays. Otherwise the lowest active actor takes over, as the map is ordered by
// number: with 2 inactive and 3 and 5 active, a room led by 2 passes to 3. With nobody active the
// master becomes 0, without a broadcast.
void RoomServer::Impl::UpdateMaster(Room& room) {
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

void RoomServer::Impl::DeleteRoom(const std::string& name) {
    auto it = rooms.find(name);
    if (it == rooms.end()) {
        return;
    }
    // Sessions that still point here are detached first, or they would go on naming a room that is
    // gone.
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
    // Gives back the place CreateAndAdmit counted against the creator's address.
    if (auto a = addresses.find(it->second->creatorAddress); a != addresses.end()) {
        a->second.rooms -= 1;
    }
    // Logged before the erase because name may be the room's own string, as CheckEmpty passes it,
    // and dies with the room.
    Engine::Log::Info("Server: room " + Quoted(name) + " removed");
    rooms.erase(it);
    roomsCount = static_cast<int>(rooms.size());
}

// Returns true if the room was deleted, after which the caller's reference is dangling. Only
// active members count, so a room holding nothing but inactive ones is empty too.
bool RoomServer::Impl::CheckEmpty(Room& room) {
    if (room.activeCount() > 0) {
        room.emptySinceMs.reset();
        return false;
    }
    // The first moment is kept, so repeated calls do not extend the room's life.
    if (!room.emptySinceMs) {
        room.emptySinceMs = Now();
    }
    if (room.options.emptyRoomTtl <= 0) {
        DeleteRoom(room.name);
        return true;
    }
    return false;
}

// Removes a member for good, with its objects either destroyed or handed to the room by setting
// their owner to 0. The master is not touched here, so callers run UpdateMaster afterwards.
void RoomServer::Impl::EraseMember(Room& room, std::int32_t actor) {
    std::vector<std::int32_t> destroyed;
    if (room.options.cleanupCacheOnLeave) {
        // The ids are collected while erasing, because the broadcast needs them after the objects
        // are gone.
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

// Also works for a session that is in no room, where it only clears the link. The actor number is
// copied first because the link is cleared before the member is looked up.
void RoomServer::Impl::RemoveFromRoom(Session& s, bool becomeInactive) {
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
        // A playerTtl of -1 also keeps the member, and TickRooms then never expires it, since it
        // acts on positive values only.
        if (becomeInactive && room->options.playerTtl != 0) {
            it->second.inactive = true;
            it->second.session = nullptr;
            it->second.inactiveSinceMs = Now();
            Broadcast(*room, P::PlayerLeft{actor, true}, actor);
        } else {
            EraseMember(*room, actor);
        }
    }
    // The order matters: CheckEmpty may delete the room, so nothing may use it afterwards.
    UpdateMaster(*room);
    CheckEmpty(*room);
}

// Adds a new member without checking limits; callers have done so. The member is stored and the
// master settled before the reply is built, so the newcomer finds itself and the right master in
// it.
void RoomServer::Impl::Admit(Session& s, Room& room, bool created,
                             const Net::PropertyTable& properties) {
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
    // The master is 0 in a new room or after the last active member went inactive. Setting it here
    // spares a MasterSwitched message, as the reply already names the master.
    if (room.master == 0) {
        room.master = actor;
    }
    room.emptySinceMs.reset();
    UpdateMaster(room);
    SendTo(s, JoinedMessage(room, actor, created, false));
    if (!created) {
        Broadcast(room, P::PlayerJoined{ToWire(room, room.members[actor], false), false}, actor);
    }
}

// The returning member keeps its actor number, stored properties and objects; only the session and
// nickname are renewed. The others are told with the rejoined flag set.
void RoomServer::Impl::Readmit(Session& s, Room& room, Member& member) {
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

// Applies to newcomers only. A closed room is reported as closed even if it is full as well.
std::optional<std::pair<std::int16_t, std::string>> RoomServer::Impl::CannotEnter(
    const Room& room) const {
    if (!room.options.isOpen) {
        return std::pair<std::int16_t, std::string>{Net::FailureCode::RoomClosed,
                                                    "the room is closed"};
    }
    if (PlacesTaken(room) >= room.options.maxPlayers) {
        return std::pair<std::int16_t, std::string>{Net::FailureCode::RoomFull, "the room is full"};
    }
    return std::nullopt;
}

Member* RoomServer::Impl::InactiveMemberOf(Room& room, const std::string& userId) {
    for (auto& [actor, member] : room.members) {
        (void)actor;
        if (member.inactive && member.userId == userId) {
            return &member;
        }
    }
    return nullptr;
}

bool RoomServer::Impl::HasActiveUser(const Room& room, const std::string& userId) const {
    for (const auto& [actor, member] : room.members) {
        (void)actor;
        if (!member.inactive && member.userId == userId) {
            return true;
        }
    }
    return false;
}

void RoomServer::Impl::Handle(Session& s, const P::CreateRoom& m) {
    if (!s.requests.Take(Now())) {
        RateDrop(s);
        return;
    }
    if (!s.roomName.empty()) {
        Fail(s, P::Operation::CreateRoom, Net::FailureCode::NotAllowed, "already in a room");
        return;
    }
    // True means the fleet has taken over the request, so no room is made here.
    if (fleet && fleet->RouteCreate(s, m)) {
        return;
    }
    CreateAndAdmit(s, m.roomName, m.options.options, m.lobby.lobby, m.playerProperties);
}

// Tests names, allowances, capacity, options and sizes in turn, and fails on the first that does
// not hold. The new room is registered and counted only after the last check, so a refusal leaves
// no half-made room behind.
void RoomServer::Impl::CreateAndAdmit(Session& s, const std::string& roomName,
                                      const Net::RoomCreationOptions& requested,
                                      const Net::LobbyDescriptor& lobby,
                                      const Net::PropertyTable& playerProperties) {
    constexpr auto op = P::Operation::CreateRoom;
    if (!roomName.empty() && !Net::Text::IsCleanName(roomName)) {
        LogFor(s, Engine::LogType::Warning,
               "Server: refused the room name " + Quoted(roomName) + " of " + Describe(s));
        Fail(s, op, Net::FailureCode::InvalidName, "a room name may not hold control characters");
        return;
    }
    if (!lobby.name.empty() && !Net::Text::IsCleanName(lobby.name)) {
        Fail(s, op, Net::FailureCode::InvalidName, "a lobby name may not hold control characters");
        return;
    }
    AddressState& address = AddressOf(s.address);
    if (address.rooms >= limits().maxRoomsPerAddress) {
        Fail(s, op, Net::FailureCode::TooManyRooms,
             "this address holds its maximum of " + std::to_string(limits().maxRoomsPerAddress) +
                 " rooms");
        return;
    }
    const std::int64_t now = Now();
    // Has only asks; the allowances are spent further down, so a request refused on the way costs
    // none.
    if (!s.creations.Has(now) || !address.creations.Has(now)) {
        // The client must satisfy both limits, so the longer wait is reported: 4 s for the session
        // and 9 s for the address give 9.
        const int wait =
            std::max(s.creations.Has(now) ? 0 : s.creations.SecondsToWait(),
                     address.creations.Has(now) ? 0 : address.creations.SecondsToWait());
        LogFor(s, Engine::LogType::Warning, "Server: " + Describe(s) + " creates rooms too fast");
        Fail(s, op, Net::FailureCode::TooManyAttempts,
             "too many rooms created; retry in " + std::to_string(wait) + " s");
        return;
    }
    if (std::string busy = BusyReason(); !busy.empty()) {
        RefuseRoom(s, op, busy);
        return;
    }
    // A full table is no refusal yet if an empty room can be given up for the new one.
    if (static_cast<int>(rooms.size()) >= limits().maxRooms && !ReclaimEmptyRoom()) {
        RefuseRoom(s, op, "the server holds its maximum of rooms");
        return;
    }
    std::string name = roomName;
    if (name.empty()) {
        // Draws again until the name is free both here and, with a fleet, elsewhere.
        do {
            name = Net::RandomToken();
        } while (rooms.count(name) != 0 || (fleet && fleet->NameTakenElsewhere(name)));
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
    // -1 passes through unchanged, while -5 becomes 0. Values above the server's maximum are cut
    // to it.
    if (options.playerTtl < -1) {
        options.playerTtl = 0;
    }
    options.playerTtl = std::min(options.playerTtl, limits().maxPlayerTtlMs);
    options.emptyRoomTtl = std::clamp(options.emptyRoomTtl, 0, limits().maxEmptyRoomTtlMs);
    Net::PropertyTable initial;
    // Merging into an empty table puts the initial properties under the same null rule as later
    // changes.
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
    // The Room stays at the same address when its unique_ptr moves into the map, so ref remains
    // valid.
    Room& ref = *room;
    rooms[name] = std::move(room);
    roomsCount = static_cast<int>(rooms.size());
    Engine::Log::Info("Server: room " + Quoted(name) + " created by " + Describe(s));
    Admit(s, ref, true, playerProperties);
}

// Compares session ids rather than pointers. A session that is closing counts as gone.
bool RoomServer::Impl::CreatorConnected(const Room& room) const {
    for (const auto& [peer, session] : sessions) {
        (void)peer;
        if (session->id == room.creatorSession && !session->closing) {
            return true;
        }
    }
    return false;
}

// Considers only rooms without any members, inactive ones included. A room whose creator is gone
// wins over one whose creator is connected, and among equals the longest empty wins: empty since
// 500 with the creator gone beats empty since 100 with the creator present.
bool RoomServer::Impl::ReclaimEmptyRoom() {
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
    // The copy keeps the name alive while the room that owns it is destroyed.
    DeleteRoom(std::string(best->name));
    return true;
}

void RoomServer::Impl::Enter(Session& s, Room& room, const Net::PropertyTable& playerProperties,
                             P::Operation op) {
    if (!FitsTable(playerProperties, limits().maxPlayerPropertyBytes)) {
        Fail(s, op, Net::FailureCode::PropertiesTooLarge,
             "the player properties exceed the server's limits");
        return;
    }
    // Comes before the closed and full checks because an inactive member still holds its place: in
    // a room of 4 with 3 active, the fourth user can return though the room counts as full.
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
    // Adds what Admit is about to store, so the state is refused before it outgrows one message.
    if (StateBytes(room) + kMemberFixedBytes + s.nickname.size() + s.userId.size() +
            P::EncodedSize(playerProperties) >
        kMaxStateBytes) {
        Fail(s, op, Net::FailureCode::PropertiesTooLarge,
             "the room's state would not fit one message");
        return;
    }
    Admit(s, room, false, playerProperties);
}

void RoomServer::Impl::Handle(Session& s, const P::JoinRoom& m) {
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
    // Only names that are not found spend these allowances, but once they are used up even a
    // correct name is refused until the wait is over.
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
    // A name unknown here may belong to another server of the fleet, so that is tried before the
    // failure is counted.
    if (it == rooms.end() && fleet && fleet->RouteJoinByName(s, m)) {
        return;
    }
    if (it == rooms.end()) {
        s.failedJoins.Take(now);
        address.failedJoins.Take(now);
        Fail(s, P::Operation::JoinRoom, Net::FailureCode::RoomNotFound, "no room with that name");
        return;
    }
    Enter(s, *it->second, m.playerProperties, P::Operation::JoinRoom);
}

void RoomServer::Impl::Handle(Session& s, const P::LeaveRoom& m) {
    if (!s.requests.Take(Now())) {
        RateDrop(s);
        return;
    }
    RemoveFromRoom(s, m.becomeInactive);
    // Sent even if the session was in no room, so a repeated leave still gets its answer.
    SendTo(s, P::LeftRoom{});
}
void RoomServer::Impl::TickRooms(std::int64_t now) {
    // Names are copied because DeleteRoom erases from the map, which would break a loop running
    // over it.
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
        // Collected first, as EraseMember changes the map being read. With a playerTtl of 60000, a
        // member inactive since 10000 expires at 70000.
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
        // Stays last in the loop body, because room is gone after the deletion.
        if (room.emptySinceMs && now - *room.emptySinceMs >= room.options.emptyRoomTtl) {
            DeleteRoom(name);
        }
    }
}

}  // namespace Server
