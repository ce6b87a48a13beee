/*
 * Takes a client from its transport connection to its removal. HandleEvent routes ENet's events: a
 * connect makes the Session, and a received message is decoded and handed to the Handle overload
 * for its type, with Hello required first. Tick runs by the clock rather than by traffic: it
 * applies the timeouts, erases sessions that have been closing too long, and about once a second
 * refreshes the rates and the drop and log counters. The shared state is the sessions map, keyed
 * by peer.
 */
#include "ServerCore.h"

#include <algorithm>
#include <cstdio>

#include "net/SecureRandom.h"
#include "net/Text.h"

namespace Server {

void RoomServer::Impl::Handle(Session& s, const P::Hello& m) {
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
    // The outside-room timeout runs from here; left at 0, Tick would measure it from the clock's
    // zero.
    s.outsideRoomSinceMs = Now();
    s.nickname = CleanNickname(m.nickname);
    // A user id is matched and shown to others: one that is not a clean name gets a fresh one.
    s.userId =
        m.userId.empty() || !Net::Text::IsCleanName(m.userId) ? Net::RandomToken() : m.userId;
    SendTo(s, P::Welcome{P::kVersion, ServerTime(), s.userId});
}

std::string RoomServer::Impl::CleanNickname(const std::string& requested) {
    std::string clean = Net::Text::CleanName(requested, kNicknameUnits);
    if (clean.empty()) {
        char text[16];
        // A draw of 42 gives Player0042: ten characters, within the twelve units allowed and the
        // 16-byte buffer. Two players can draw the same number.
        std::snprintf(text, sizeof text, "Player%04d",
                      std::uniform_int_distribution<int>(1, 9999)(random));
        clean = text;
    }
    return clean;
}

void RoomServer::Impl::Handle(Session& s, const P::Ping& m) {
    if (!s.requests.Take(Now())) {
        RateDrop(s);
        return;
    }
    SendTo(s, P::Pong{m.clientTime, ServerTime(), readyPlayers.load(),
                      static_cast<int>(rooms.size())});
}

void RoomServer::Impl::Handle(Session& s, const P::SetNickname& m) {
    if (!s.requests.Take(Now())) {
        RateDrop(s);
        return;
    }
    s.nickname = CleanNickname(m.nickname);
    if (Room* room = RoomOf(s)) {
        // The room's member holds its own copy of the nickname, so it must change together with
        // the session's.
        room->members[s.actor].nickname = s.nickname;
        Broadcast(*room, P::PlayerNickname{s.actor, s.nickname}, s.actor);
    }
}

// Registers the session before judging it, so the counts below include the newcomer: with
// maxClients at 100, the 101st session makes the size 101 and is refused.
void RoomServer::Impl::OnConnect(ENetPeer* peer) {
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
    // This refers to the heap object, not to the unique_ptr, so it stays valid after the move into
    // the map.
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
        RefuseSession(s, "the server holds its maximum of " + std::to_string(limits().maxClients) +
                             " sessions");
    } else if (std::string busy = BusyReason(); !busy.empty()) {
        RefuseSession(s, busy);
    }
}

void RoomServer::Impl::OnDisconnect(ENetPeer* peer) {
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

void RoomServer::Impl::OnReceive(ENetPeer* peer, const ENetPacket& packet) {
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
                         " bytes exceeds the limit of " + std::to_string(limits().maxMessageBytes));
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
    // Only a message that decoded and was allowed at this stage counts as activity; malformed
    // traffic does not put off the idle timeout.
    s.lastActivityMs = Now();
    std::visit(
        [&](const auto& m) {
            if constexpr (!std::is_same_v<std::decay_t<decltype(m)>, std::monostate>) {
                Handle(s, m);
            }
        },
        message);
}

void RoomServer::Impl::Tick(std::int64_t now) {
    // A call 30 ms after the last pass returns here. A clock that stepped back runs the pass and
    // sets lastTickMs anew, instead of stalling until the old time is reached again.
    if (now - lastTickMs < kTickMs && now >= lastTickMs) {
        return;
    }
    lastTickMs = now;
    for (auto it = sessions.begin(); it != sessions.end();) {
        Session& s = *it->second;
        if (s.closing && now - s.closingSinceMs > kClosingGraceMs) {
            // Resetting a peer raises no disconnect event, so OnDisconnect would not run for this
            // session and it is erased here. The next iterator is taken first because erasing
            // invalidates the current one.
            enet_peer_reset(s.peer);
            auto next = std::next(it);
            EraseSession(it);
            it = next;
            continue;
        }
        // Before Hello only the handshake timeout applies. A ready session is kicked for silence
        // or, even while it keeps sending, for staying too long outside a room.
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
        // Dividing by the time that really passed keeps the rates right when a pass comes late:
        // 500 messages over 1250 ms give 400 a second.
        const double seconds = static_cast<double>(now - lastSecondMs) / 1000.0;
        lastSecondMs = now;
        inPerSecond = static_cast<double>(messagesIn - lastSecondIn) / seconds;
        outPerSecond = static_cast<double>(messagesOut - lastSecondOut) / seconds;
        uptimeSeconds = static_cast<double>(now - startMs) / 1000.0;
        lastSecondIn = messagesIn;
        lastSecondOut = messagesOut;
        for (auto a = addresses.begin(); a != addresses.end();) {
            AddressState& state = a->second;
            // Forgetting an address also forgets its spent tokens, so the entry goes only once
            // both buckets are full again and nothing is held from there.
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
            // At 0.1 a second, a score of 1.0 takes ten seconds to fade, and it stops at zero.
            s.malformed = std::max(0.0, s.malformed - 0.1 * seconds);
            if (s.dropsThisSecond > 0) {
                Engine::Log::Warning("Server: " + Describe(s) + " is over its message rate: " +
                                     std::to_string(s.dropsThisSecond) + " dropped");
                // Reliable or not, the sender learns that messages of its were not relayed.
                SendTo(s, P::ErrorInfo{std::to_string(s.dropsThisSecond) +
                                       " messages over the server's rate limit were dropped"});
                s.dropsThisSecond = 0;
                // Counts passes in a row that saw drops; one without any starts over at 0. With a
                // limit of 5, the fifth in a row kicks.
                if (++s.floodSeconds >= limits().floodSecondsToDisconnect) {
                    Kick(s, Net::DisconnectCause::MessageFlood);
                }
            } else {
                s.floodSeconds = 0;
            }
        }
    }
    TickRooms(now);
}

void RoomServer::Impl::HandleEvent(ENetEvent& event) {
    switch (event.type) {
        case ENET_EVENT_TYPE_CONNECT:
            OnConnect(event.peer);
            break;
        case ENET_EVENT_TYPE_DISCONNECT:
            OnDisconnect(event.peer);
            break;
        case ENET_EVENT_TYPE_RECEIVE:
            OnReceive(event.peer, *event.packet);
            // ENet leaves a received packet to the receiver. It is destroyed right after the call,
            // so handlers must not keep pointers into its data.
            enet_packet_destroy(event.packet);
            break;
        case ENET_EVENT_TYPE_NONE:
            break;
    }
}

}  // namespace Server
