/*
 * Applies what clients send once they are in a room: property and flag changes, events, object
 * creation and removal, and poses. A handler first spends a rate allowance, then finds the room,
 * checks rights and limits, and only then changes the state and broadcasts the result. Properties,
 * flags and objects are stored in the room before they are relayed, so a later joiner receives the
 * same state; events and poses are relayed without being stored. StateBytes keeps the stored state
 * within what one message may carry.
 */
#include "ServerCore.h"

#include <algorithm>

namespace Server {

// Reports the refusal itself when it returns null, so a caller only has to return. The pose
// handler uses RoomOf instead, because a missing room is no offence there.
Room* RoomServer::Impl::RequireRoom(Session& s, const char* what) {
    Room* room = RoomOf(s);
    if (room == nullptr) {
        Refuse(s, std::string(what) + ": not in a room");
    }
    return room;
}

void RoomServer::Impl::Handle(Session& s, const P::SetRoomProperties& m) {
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
    // The merge runs on a copy, so a refused request leaves the room's properties as they were.
    Net::PropertyTable merged = room->options.roomProperties;
    merged.Merge(m.changes, room->options.deleteNullProperties);
    // StateBytes still counts the old table, so its size is taken off before the new one is added:
    // a state of 1000 bytes whose table grows from 200 to 350 is judged as 1150. The old size is
    // part of the total, so the unsigned subtraction cannot wrap.
    if (!FitsTable(merged, limits().maxRoomPropertyBytes) ||
        StateBytes(*room) - P::EncodedSize(room->options.roomProperties) + P::EncodedSize(merged) >
            kMaxStateBytes) {
        Refuse(s, "SetRoomProperties: the room's properties would exceed the server's limits");
        return;
    }
    room->options.roomProperties = std::move(merged);
    // Actor numbers start at 1, so 0 matches no member and nobody is left out; otherwise the
    // sender is skipped. The changes go out, not the merged table.
    Broadcast(*room, P::RoomProperties{s.actor, m.changes},
              room->options.broadcastPropertyChangesToAll ? 0 : s.actor);
}

void RoomServer::Impl::Handle(Session& s, const P::SetPlayerProperties& m) {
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
    // A clear is sent as an empty value for each stored key, over which the new changes are then
    // written. With a=1 and b=2 stored, a clear that sets b=3 sends a empty and b=3, while merged
    // starts from nothing and ends with b=3 alone.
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

void RoomServer::Impl::Handle(Session& s, const P::SetRoomFlags& m) {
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
    // The sender is included, so it learns from the same message as the others that the flags took
    // effect.
    Broadcast(*room, P::RoomFlags{m.isOpen, m.isVisible}, 0);
}

void RoomServer::Impl::Handle(Session& s, const P::RaiseEvent& m) {
    if (!s.events.Take(Now())) {
        RateDrop(s);
        return;
    }
    Room* room = RequireRoom(s, "RaiseEvent");
    if (room == nullptr) {
        return;
    }
    // Raw bytes are measured by their own length, so the limit applies to the content alone; other
    // kinds have no such length and count as encoded.
    const std::size_t size = m.payload.kind == P::Payload::Kind::Bytes ? m.payload.bytes.size()
                                                                       : P::EncodedSize(m.payload);
    if (size > limits().maxEventPayloadBytes) {
        Refuse(s, "RaiseEvent: payload of " + std::to_string(size) +
                      " bytes exceeds the limit of " +
                      std::to_string(limits().maxEventPayloadBytes));
        return;
    }
    // Encoded once, before the loop, because the message is identical for each receiver.
    std::vector<std::uint8_t> bytes;
    if (!P::Encode(P::Event{m.code, s.actor, m.payload}, bytes)) {
        Engine::Log::Error("Server: an Event does not fit the protocol's limits; not sent");
        return;
    }
    // One packet shared by the receivers that take it whole, made when the first one needs it.
    ENetPacket* packet = nullptr;
    for (auto& [actor, member] : room->members) {
        if (member.inactive || member.session == nullptr) {
            continue;
        }
        const bool wanted = m.receivers == Net::Receivers::All ||
                            (m.receivers == Net::Receivers::Others && actor != s.actor) ||
                            (m.receivers == Net::Receivers::MasterClient && actor == room->master);
        if (!wanted) {
            continue;
        }
        Session& to = *member.session;
        // Small reliable events join the receiver's batch, up to and including 1024 encoded bytes.
        // Larger ones, unreliable ones and those for older protocol versions use the shared
        // packet.
        if (m.reliable && to.protocolVersion >= P::kFirstBatchVersion && bytes.size() <= 1024) {
            Batch(to, bytes);
            continue;
        }
        if (packet == nullptr) {
            packet = enet_packet_create(bytes.data(), bytes.size(),
                                        m.reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
            if (packet == nullptr) {
                return;
            }
        }
        SendPacket(to, packet, m.reliable);
    }
    Release(packet);
}

// Returns the reason for a refusal, or an empty string if the object is allowed. Without a
// configured player template these rules are off. Otherwise a player may own one object, made from
// the player template, and room objects must come from the AI template or the extra list.
std::string RoomServer::Impl::GameRuleProblem(const Room& room, const P::Instantiate& m,
                                              int owned) const {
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
    // The new car is not in the room yet, so equality already means full: 5 members and 3 AI cars
    // fill a room of 8.
    if (ai && PlacesTaken(room) >= room.options.maxPlayers) {
        return "no place left for an AI car";
    }
    return {};
}

void RoomServer::Impl::Handle(Session& s, const P::Instantiate& m) {
    if (!s.requests.Take(Now())) {
        RateDrop(s);
        return;
    }
    Room* room = RequireRoom(s, "Instantiate");
    if (room == nullptr) {
        return;
    }
    std::string problem;
    // Each actor has its own block of view ids, and block 0 belongs to the room. With K ids per
    // actor, actor 3 may use 3K+1 to 4K-1; 3K itself is refused. The 64-bit product keeps a large
    // actor number from overflowing.
    const std::int64_t base = static_cast<std::int64_t>(s.actor) * Net::kViewIdsPerActor;
    int owned = 0;
    for (const auto& o : room->objects) {
        owned += o.ownerActor == s.actor ? 1 : 0;
    }
    // The first rule broken decides the message. The game's rules come last, once ownership, id
    // range and object limits have passed.
    if (m.templateName.empty()) {
        problem = "empty template name";
    } else if (m.roomObject && s.actor != room->master) {
        problem = "only the master client may create room objects";
    } else if (m.roomObject && (m.viewId < 1 || m.viewId >= Net::kViewIdsPerActor)) {
        problem = "view id " + std::to_string(m.viewId) + " is outside the room's range";
    } else if (!m.roomObject && (m.viewId <= base || m.viewId >= base + Net::kViewIdsPerActor)) {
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
        // The sender is told to destroy its refused object only if the id is free in the room. If
        // the id is in use, the same message would name the object that rightly holds it.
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
    // Owner 0 marks a room object, which ControllerOf gives to the master.
    record.ownerActor = m.roomObject ? 0 : s.actor;
    record.templateName = m.templateName;
    record.pose = m.pose;
    record.serverTime = ServerTime();
    // The same amounts StateBytes will count once the object is stored, so the check and the later
    // total agree.
    if (StateBytes(*room) + kObjectFixedBytes + record.templateName.size() > kMaxStateBytes) {
        Refuse(s, "Instantiate: the room's state would not fit one message",
               !s.objectRefusalLogged);
        s.objectRefusalLogged = true;
        SendTo(s, P::Destroyed{{m.viewId}});
        return;
    }
    // Appending keeps creation order, which JoinedMessage passes on to late joiners.
    room->objects.push_back(record);
    Broadcast(*room, P::Instantiated{record}, s.actor);
}

void RoomServer::Impl::Handle(Session& s, const P::Destroy& m) {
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
    // This leaves object dangling, so the broadcast below takes the id from the request.
    std::erase_if(room->objects,
                  [&](const P::InstantiationWire& o) { return o.viewId == m.viewId; });
    Broadcast(*room, P::Destroyed{{m.viewId}}, s.actor);
}

void RoomServer::Impl::Handle(Session& s, const P::DestroyPlayerObjects& m) {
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
        // Room objects have owner 0, so without the second test a master naming actor 0 would
        // remove them all.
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

void RoomServer::Impl::Handle(Session& s, const P::PoseUpdate& m) {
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
    // Entries are judged one by one: a view that is gone or controlled by someone else is counted
    // and dropped, and the rest are still relayed. This covers an object whose control has just
    // moved to another actor.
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

}  // namespace Server
