#include "server/RoomServer.h"

#include <enet/enet.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>

#include <poll.h>
#include <sys/socket.h>
#include <time.h>

#include "ServerCore.h"
#include "fleet/FleetMember.h"
#include "server/DatagramScan.h"

namespace Server {

namespace {

// One receive of the network library, watched datagram by datagram. The library sends whatever
// waits as soon as it has read the socket dry, before it hands over the first event: its
// acknowledgements would leave alone and the relays of the same pass in datagrams of their own.
// Once acknowledgements wait and the datagram at hand is the last one queued, the watch ends the
// receive after it, so that they go with the pass's relays in the flush at the end of the pass.
struct ReceiveWatch {
    bool acknowledgementsWait = false;
    bool ended = false;  // the receive was ended here, with the socket empty
    bool gaveEvent = false;
    int datagrams = 0;
};

// The library reads at most 256 datagrams in one receive; a flood still lets the pass end.
constexpr int kMaxReceivesPerPass = 64;
constexpr int kAlwaysAskedDatagrams = 32;

thread_local ReceiveWatch* watch = nullptr;

bool SocketHasMore(ENetSocket socket) {
    std::uint8_t byte = 0;
    return ::recv(socket, &byte, 0, MSG_PEEK | MSG_DONTWAIT) >= 0;
}

// Marks the event as the end of a receive: a receive event without a packet, which the library
// never makes itself. It overwrites the mark with any real event the datagram produces.
void MarkReceiveEnd(ENetEvent& event) {
    event.type = ENET_EVENT_TYPE_RECEIVE;
    event.peer = nullptr;
    event.packet = nullptr;
}

bool IsReceiveEnd(const ENetEvent& event) {
    return event.type == ENET_EVENT_TYPE_RECEIVE && event.packet == nullptr;
}

int ENET_CALLBACK WatchDatagram(ENetHost* host, ENetEvent* event) {
    if (watch == nullptr || event == nullptr) {
        return 0;
    }
    ++watch->datagrams;
    const bool wants = WantsAcknowledgement({host->receivedData, host->receivedDataLength});
    watch->acknowledgementsWait = watch->acknowledgementsWait || wants;
    // Whether this datagram is the last one queued costs a peek: asked after every datagram that
    // leaves an acknowledgement, after every one of a short receive and, in a long one, ever more
    // rarely, so that a crowd pays a few peeks a receive. A last datagram not asked about leaves
    // the acknowledgements to the library, which then sends them alone as it always did.
    const int n = watch->datagrams;
    const bool ask = wants || n <= kAlwaysAskedDatagrams || (n & (n - 1)) == 0;
    if (watch->acknowledgementsWait && ask && !SocketHasMore(host->socket)) {
        watch->ended = true;
        MarkReceiveEnd(*event);
    }
    return 0;  // the library reads the datagram in any case
}

// One receive under the watch: > 0 with an event (or the receive's end mark) in `event`.
int ServiceWatched(ENetHost* host, ENetEvent& event, ReceiveWatch& state) {
    state = {};
    watch = &state;
    const int result = enet_host_service(host, &event, 0);
    watch = nullptr;
    return result;
}

}  // namespace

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
    // Spare peers so that a crowd over the limit hears "server full" instead of nothing.
    const int maxClients = impl_->limits().maxClients;
    const auto peers =
        static_cast<std::size_t>(std::min(maxClients + std::max(8, maxClients / 8), 4095));
    impl_->host = enet_host_create(&address, peers, 2, 0, 0);
    if (impl_->host == nullptr) {
        Engine::Log::Error("Server: cannot bind UDP " + impl_->config.bindAddress + ":" +
                           std::to_string(impl_->config.port));
        return false;
    }
    // Oversize messages still arrive (to be counted and logged) up to a point; ENet drops the rest.
    impl_->host->maximumPacketSize = impl_->limits().maxMessageBytes * 4;
    impl_->host->maximumWaitingData = 4 * 1024 * 1024;
    impl_->host->intercept = WatchDatagram;
    // Bursts of a whole crowd wait in the kernel rather than being dropped there; the kernel caps
    // the size at its own maximum.
    enet_socket_set_option(impl_->host->socket, ENET_SOCKOPT_RCVBUF,
                           impl_->limits().socketBufferBytes);
    enet_socket_set_option(impl_->host->socket, ENET_SOCKOPT_SNDBUF,
                           impl_->limits().socketBufferBytes);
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
    Impl& i = *impl_;
    if (i.host == nullptr) {
        return;
    }
    const std::int64_t entered = SteadyNs();
    const std::int64_t passNs = std::int64_t{i.limits().passIntervalMicros} * 1000;
    std::int64_t waited = 0;
    ENetEvent event{};
    int handled = 0;
    int result = enet_host_check_events(i.host, &event);
    if (result == 0 && timeoutMs > 0) {
        // Waiting here rather than inside the library tells the loop's work from its idle time.
        const std::int64_t gatherNs = i.lastServedNs + passNs - entered;
        if (gatherNs > 0) {
            // Soon after a pass that served traffic began: what comes in the rest of the interval
            // (the answers to that pass, other events) is served by one pass instead of one
            // wake-up each. A loop whose passes take longer never waits here.
            const timespec pause{
                0, static_cast<long>(std::min<std::int64_t>(gatherNs, timeoutMs * 1'000'000LL))};
            ::nanosleep(&pause, nullptr);
        } else {
            pollfd socket{static_cast<int>(i.host->socket), POLLIN, 0};
            ::poll(&socket, 1, timeoutMs);
        }
        waited = SteadyNs() - entered;
    }
    // Everything waiting is read and relayed into the sessions' batches first; the flush at the
    // end then sends each client one datagram with its relays and acknowledgements together.
    ReceiveWatch receive;
    int receives = 0;
    while (true) {
        while (result > 0 && handled < kMaxEventsPerPoll) {
            if (!IsReceiveEnd(event)) {
                i.HandleEvent(event);
                ++handled;
            }
            result = enet_host_check_events(i.host, &event);
        }
        // Another receive only when the last one may have left datagrams behind: it stopped at
        // a connection's event or at the library's batch of datagrams, not at an empty socket.
        const bool another =
            receives == 0 || (!receive.ended && (receive.gaveEvent || receive.datagrams >= 256));
        if (!another || handled >= kMaxEventsPerPoll || receives >= kMaxReceivesPerPass) {
            break;
        }
        // What this pass relayed so far leaves with that receive's own sending, unless an
        // interval asks the relays to wait for the end of the pass (and it is not running long).
        if (receives > 0 && SteadyNs() - entered - waited > passNs) {
            i.FlushBatches();
        }
        result = ServiceWatched(i.host, event, receive);
        receive.gaveEvent = result > 0;
        ++receives;
    }
    i.Tick(i.Now());
    if (i.fleet) {
        i.fleet->Service(i.Now());
    }
    i.FlushBatches();
    enet_host_flush(i.host);
    if (handled > 0) {
        i.lastServedNs = entered + waited;
    }
    i.AccountBusy(entered, waited);
}

void RoomServer::Shutdown() {
    if (impl_->host == nullptr) {
        return;
    }
    impl_->FlushBatches();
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
    impl_->batching.clear();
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
    m.refusedSessions = i.refusedSessions;
    m.refusedRooms = i.refusedRooms;
    m.loopBusy = i.loopBusy;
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
