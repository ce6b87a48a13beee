/*
 * Runs a single client connection on ENet, turning its events into plain Event values. Open
 * creates the host and only starts the handshake; the outcome arrives later through Poll, which
 * must be called regularly because it also drives ENet's sending, acknowledgements and timeouts. A
 * null peer_ means nothing can be sent, while host_ stays alive until destruction so that Poll and
 * Flush still work after a disconnect. Packets belong to ENet once queued and to this code once
 * received.
 */
#include "Transport.h"

#include <enet/enet.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>

#include "engine/Log.h"

namespace Net::detail {

// The outcome of the first call is kept for the life of the process, so a failed start is not
// retried. Shutdown is registered only after success.
bool InitializeTransportLibrary() {
    static std::once_flag once;
    static bool ok = false;
    std::call_once(once, [] {
        ok = enet_initialize() == 0;
        if (ok) {
            std::atexit(enet_deinitialize);
        }
    });
    return ok;
}

// The peer lives in memory owned by the host, so it is reset first. A reset sends nothing: the
// server notices only by timeout unless a disconnect was sent before.
Transport::~Transport() {
    if (peer_ != nullptr) {
        enet_peer_reset(peer_);
        peer_ = nullptr;
    }
    if (host_ != nullptr) {
        enet_host_destroy(host_);
        host_ = nullptr;
    }
}

bool Transport::Open(const std::string& host, std::uint16_t port, int disconnectTimeoutMs) {
    if (!InitializeTransportLibrary()) {
        Engine::Log::Error("Client: the network library did not start");
        return false;
    }
    ENetAddress address{};
    if (enet_address_set_host(&address, host.c_str()) != 0) {
        Engine::Log::Error("Client: cannot resolve server address '" + host + "'");
        return false;
    }
    address.port = port;
    // A null address makes a host that accepts no incoming connections; the rest is one peer, two
    // channels and no bandwidth limits.
    host_ = enet_host_create(nullptr, 1, 2, 0, 0);
    if (host_ == nullptr) {
        Engine::Log::Error("Client: cannot open a socket");
        return false;
    }
    peer_ = enet_host_connect(host_, &address, 2, 0);
    if (peer_ == nullptr) {
        Engine::Log::Error("Client: cannot start a connection");
        enet_host_destroy(host_);
        host_ = nullptr;
        return false;
    }
    const auto maximum = static_cast<enet_uint32>(std::max(disconnectTimeoutMs, 1000));
    // The upper limit is at least one second and the lower never exceeds it: 10000 gives 5000 and
    // 10000, while 200 gives 1000 for both.
    enet_peer_timeout(peer_, 32, std::min<enet_uint32>(5000, maximum), maximum);
    // Sends the connect request now instead of at the first Poll.
    enet_host_flush(host_);
    return true;
}

// Delivers at most one event per call, so callers repeat it until it returns false. A service
// error also returns false.
bool Transport::Poll(Event& out) {
    if (host_ == nullptr) {
        return false;
    }
    ENetEvent event{};
    if (enet_host_service(host_, &event, 0) <= 0) {
        return false;
    }
    switch (event.type) {
        case ENET_EVENT_TYPE_CONNECT:
            out = Event{};
            out.type = Event::Type::Connected;
            return true;
        case ENET_EVENT_TYPE_DISCONNECT:
            out = Event{};
            out.type = Event::Type::Disconnected;
            out.disconnectData = event.data;
            // ENet has already reset this peer, so from here on Send must refuse.
            peer_ = nullptr;
            return true;
        case ENET_EVENT_TYPE_RECEIVE:
            out = Event{};
            out.type = Event::Type::Received;
            // The bytes are copied because the packet is destroyed just below.
            out.data.assign(event.packet->data, event.packet->data + event.packet->dataLength);
            out.reliable = event.channelID == 0;
            enet_packet_destroy(event.packet);
            return true;
        case ENET_EVENT_TYPE_NONE:
            break;
    }
    return false;
}

// True means queued, not delivered. The bytes are copied into the packet, so the caller's buffer
// is free on return.
bool Transport::Send(std::span<const std::uint8_t> bytes, bool reliable) {
    if (peer_ == nullptr) {
        return false;
    }
    ENetPacket* packet =
        enet_packet_create(bytes.data(), bytes.size(), reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
    if (packet == nullptr) {
        return false;
    }
    if (enet_peer_send(peer_, reliable ? 0 : 1, packet) != 0) {
        // ENet takes ownership only when queuing succeeds; without this the refused packet would
        // leak.
        enet_packet_destroy(packet);
        return false;
    }
    return true;
}

void Transport::Flush() {
    if (host_ != nullptr) {
        enet_host_flush(host_);
    }
}

// peer_ is kept because the closing handshake still needs Poll, which clears it when the
// disconnect event arrives.
void Transport::Disconnect(std::uint32_t data) {
    if (peer_ != nullptr) {
        enet_peer_disconnect_later(peer_, data);
        enet_host_flush(host_);
    }
}

void Transport::DisconnectNow(std::uint32_t data) {
    if (peer_ != nullptr) {
        enet_peer_disconnect_now(peer_, data);
        // ENet raises no event for an immediate disconnect, so Poll would never clear the pointer.
        peer_ = nullptr;
    }
}

}  // namespace Net::detail
