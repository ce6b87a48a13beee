/*
 * Keeps the books on the sessions of an ENet server: it drops, refuses and disconnects them,
 * gathers their outgoing messages into batches and judges whether the loop has room for more. Kick
 * and RefuseSession only mark a session as closing and ask ENet for a delayed disconnect; the
 * object lives on until EraseSession. Batch collects messages per session, and FlushBatches sends
 * what is pending.
 */
#include "ServerCore.h"

#include "fleet/FleetMember.h"

#include "net/SecureRandom.h"
#include "net/Text.h"

namespace Server {

RoomServer::Impl::Impl(ServerConfig c, Clock k) : config(std::move(c)), clock(std::move(k)) {
    // An empty clock must be replaced before the first call below, since calling an empty
    // std::function throws.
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

RoomServer::Impl::~Impl() {
    if (host != nullptr) {
        enet_host_destroy(host);
    }
}

// Caps the log lines one session can cause, so a noisy client cannot flood the log. Lines over the
// cap are only counted.
void RoomServer::Impl::LogFor(Session& s, Engine::LogType type, const std::string& line) {
    if (s.logsThisSecond < kLogsPerSecond) {
        ++s.logsThisSecond;
        Engine::Log::Write(type, line);
    } else {
        ++s.suppressedLogs;
    }
}

// The flag makes this idempotent: a session lowers readyPlayers once, however many paths lead
// here.
void RoomServer::Impl::Uncount(Session& s) {
    if (s.counted) {
        s.counted = false;
        --readyPlayers;
    }
}

// A second call does nothing, so the count and the room removal happen once. The delayed
// disconnect lets packets already queued in ENet go out first, but messages still in s.batch are
// dropped by FlushBatch once closing is set.
void RoomServer::Impl::Kick(Session& s, Net::DisconnectCause cause) {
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

void RoomServer::Impl::Malformed(Session& s, const std::string& reason) {
    ++droppedMalformed;
    LogFor(s, Engine::LogType::Warning,
           "Server: dropped a malformed message from " + Describe(s) + ": " +
               Net::Text::EscapeForLog(reason));
    // With a threshold of 3, a score that has reached 2 becomes 3 here and the session is kicked,
    // as the comparison includes equality.
    s.malformed += 1.0;
    if (s.malformed >= limits().malformedToDisconnect) {
        Kick(s, Net::DisconnectCause::MalformedMessages);
    }
}

void RoomServer::Impl::RateDrop(Session& s) {
    ++droppedRateLimited;
    ++s.dropsThisSecond;
}

// The log flag silences only the log line. The refusal is counted and the client is told in either
// case.
void RoomServer::Impl::Refuse(Session& s, const std::string& what, bool log) {
    ++rejected;
    if (log) {
        LogFor(
            s, Engine::LogType::Warning,
            "Server: refused a request of " + Describe(s) + ": " + Net::Text::EscapeForLog(what));
    }
    SendTo(s, P::ErrorInfo{what});
}

// Finds or creates the record of an address. The buckets are set up only on creation, so a later
// call does not refill them, but every call renews lastUsedMs.
AddressState& RoomServer::Impl::AddressOf(std::uint32_t host) {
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

void RoomServer::Impl::EraseSession(
    std::unordered_map<ENetPeer*, std::unique_ptr<Session>>::iterator it) {
    // The batching list holds raw pointers, so the session must leave it before the erase below
    // frees the object; FlushBatches would otherwise use freed memory. The peer's data pointer is
    // cleared for the same reason.
    std::erase(batching, it->second.get());
    AddressOf(it->second->address).sessions -= 1;
    it->first->data = nullptr;
    sessions.erase(it);
    sessionsCount = static_cast<int>(sessions.size());
}

void RoomServer::Impl::Fail(Session& s, P::Operation operation, std::int16_t code,
                            const std::string& message) {
    ++rejected;
    SendTo(s, P::OperationFailed{operation, code, message});
}

bool RoomServer::Impl::FitsTable(const Net::PropertyTable& table, std::size_t maxBytes) const {
    return table.size() <= limits().maxPropertyKeys && P::EncodedSize(table) <= maxBytes;
}

// Below the path MTU with the transport's headers: a batch is one datagram.
constexpr std::size_t kBatchBytes = 1200;

// Appends a message as a two-byte length, low byte first, and its bytes. A length of 300 is stored
// as 44, 1. The length must fit in 16 bits.
void RoomServer::Impl::Batch(Session& s, std::span<const std::uint8_t> message) {
    if (s.closing || s.peer == nullptr) {
        return;
    }
    // The 2 is the length prefix. A batch of 1000 bytes still takes a message of 198 bytes,
    // reaching exactly 1200, while 199 flushes first. A message too big for any batch starts an
    // empty one and travels alone.
    if (s.batched > 0 && s.batch.size() + 2 + message.size() > kBatchBytes) {
        FlushBatch(s);
    }
    if (s.batched == 0) {
        s.batch.clear();
        s.batch.push_back(P::kBatchType);
        // A session that was flushed early and starts again is listed twice. That is harmless,
        // because FlushBatch returns at once when nothing is pending.
        batching.push_back(&s);
    }
    s.batch.push_back(static_cast<std::uint8_t>(message.size()));
    s.batch.push_back(static_cast<std::uint8_t>(message.size() >> 8));
    s.batch.insert(s.batch.end(), message.begin(), message.end());
    ++s.batched;
    ++messagesOut;
}

void RoomServer::Impl::FlushBatch(Session& s) {
    if (s.batched == 0) {
        return;
    }
    // One message goes as itself: the framing would only cost bytes.
    const std::size_t skip = s.batched == 1 ? 3 : 0;
    // The 3 bytes skipped for a lone message are the batch type and its length. The count is reset
    // before the closing check, so a dropped batch does not stay pending.
    s.batched = 0;
    if (s.closing || s.peer == nullptr) {
        return;
    }
    ENetPacket* packet =
        enet_packet_create(s.batch.data() + skip, s.batch.size() - skip, ENET_PACKET_FLAG_RELIABLE);
    // ENet takes ownership of the packet only when the send succeeds; after a failure it has to be
    // destroyed here or it leaks.
    if (packet != nullptr && enet_peer_send(s.peer, 0, packet) != 0) {
        enet_packet_destroy(packet);
    }
}

void RoomServer::Impl::FlushBatches() {
    for (Session* s : batching) {
        FlushBatch(*s);
    }
    batching.clear();
}

// An empty result means there is room. With a limit of 0.6, a load of 0.5 and a projection of
// 0.75, the second message is returned, with 50 % and 75 %.
std::string RoomServer::Impl::BusyReason() const {
    if (limits().maxLoopBusy >= 1) {
        return {};
    }
    const double busy = load.busy();
    const double projected = load.Projected(static_cast<int>(sessions.size()));
    auto percent = [](double share) { return std::to_string(static_cast<int>(share * 100)); };
    if (busy > limits().maxLoopBusy) {
        return "the server is at its capacity (its loop was " + percent(busy) + " % busy)";
    }
    if (projected > limits().maxLoopBusy) {
        return "the server is at its capacity (its loop was " + percent(busy) + " % busy, " +
               percent(projected) + " % expected with the sessions it admitted since)";
    }
    return {};
}

// The first refusal is logged at once; later ones are counted and only the latest text is kept,
// for the summary in AccountBusy.
void RoomServer::Impl::LogRefusal(const std::string& line) {
    if (refusalsUnlogged == 0 && lastRefusal.empty()) {
        Engine::Log::Warning(line);
        lastRefusal = line;
    } else {
        ++refusalsUnlogged;
        lastRefusal = line;
    }
}

void RoomServer::Impl::RefuseSession(Session& s, const std::string& why) {
    ++refusedSessions;
    LogRefusal("Server: refused a new session (" + Describe(s) + " from " + AddressText(s.address) +
               "): " + why);
    s.closing = true;
    s.closingSinceMs = Now();
    enet_peer_disconnect_later(s.peer, static_cast<enet_uint32>(Net::DisconnectCause::ServerFull));
}

void RoomServer::Impl::RefuseRoom(Session& s, P::Operation operation, const std::string& why) {
    ++refusedRooms;
    LogRefusal("Server: refused a new room of " + Describe(s) + ": " + why);
    // The session stays connected and only the operation fails. Fail also raises rejected, so a
    // refused room shows in both counters.
    Fail(s, operation, Net::FailureCode::TooManyRooms, why);
}

void RoomServer::Impl::AccountBusy(std::int64_t enteredNs, std::int64_t waitedNs) {
    const std::int64_t now = SteadyNs();
    // Busy time is the pass without its waiting: 10 ms in total with 7 ms waited counts as 3 ms.
    if (load.Account(now, now - enteredNs - waitedNs, static_cast<int>(sessions.size()))) {
        loopBusy = load.busy();
    }
    if (now - refusalsLoggedNs < 1'000'000'000) {
        return;
    }
    refusalsLoggedNs = now;
    // After a summary lastRefusal stays set, so further refusals keep being counted. An interval
    // without any clears it, and the next refusal is logged at once again.
    if (refusalsUnlogged > 0) {
        Engine::Log::Warning("Server: " + std::to_string(refusalsUnlogged) +
                             " more newcomers refused at capacity; the last: " + lastRefusal);
        refusalsUnlogged = 0;
    } else {
        lastRefusal.clear();
    }
}

}  // namespace Server
