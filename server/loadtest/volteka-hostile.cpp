// volteka-hostile: a bounded hostile crowd at a room server's door, on loopback only. It opens
// many sessions from one address and, from other connections, creates rooms as fast as it may,
// for a fixed time, then reports what the server let in and what it refused.

#include <enet/enet.h>

#include <CLI/CLI.hpp>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "net/Protocol.h"

namespace {

namespace P = Net::Protocol;
using Clock = std::chrono::steady_clock;

// Each connection owns an ENet host with one peer, so it has its own socket and local port.
// Service sets the flags as events arrive; main sets inFlight to 1 after asking for a room, and a
// LeftRoom or a failure sets it back to 0. The welcomed flag is not cleared on a disconnect, so
// being still in means welcomed and not closed.
struct Conn {
    ENetHost* host = nullptr;
    ENetPeer* peer = nullptr;
    bool connected = false;
    bool welcomed = false;
    bool closed = false;
    Net::DisconnectCause cause = Net::DisconnectCause::None;
    int created = 0;
    int inFlight = 0;
};

// Encodes into a fresh buffer and queues one reliable packet on channel 0. A closed connection or
// a message that does not encode drops out silently, so callers learn of success through the
// server's answer.
template <class M>
void Send(Conn& c, const M& message) {
    std::vector<std::uint8_t> bytes;
    // After a disconnect event ENet has already reset the peer, so closed has to be tested as well
    // as the pointer.
    if (c.peer == nullptr || c.closed || !P::Encode(message, bytes)) {
        return;
    }
    enet_peer_send(c.peer, 0,
                   enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE));
}

// Kept once for the crowd and once for the makers, so the report can tell the two groups' refusals
// apart.
struct Totals {
    std::map<std::string, int> disconnects;
    std::map<int, int> failures;
    int welcomed = 0;
    int created = 0;
};

// Handles what has arrived and returns without waiting, since the zero timeout lets one thread go
// round every connection. ENet also does its sending, acknowledging and timeouts in this call, so
// a connection that is not serviced regularly would drop. The loop stops at a disconnect.
void Service(Conn& c, Totals& totals, bool creator) {
    ENetEvent event;
    while (!c.closed && enet_host_service(c.host, &event, 0) > 0) {
        if (event.type == ENET_EVENT_TYPE_CONNECT) {
            c.connected = true;
            // An ENet connection is not yet a session: the Hello has to go first, and the server's
            // Welcome is what counts as being let in.
            Send(c, P::Hello{P::kVersion, "volteka", "crowd", ""});
        } else if (event.type == ENET_EVENT_TYPE_DISCONNECT) {
            c.closed = true;
            // The reason travels as the number ENet attaches to a disconnect. Attempts that time
            // out before any Welcome end here too, so they are counted among the disconnects.
            c.cause = Net::DisconnectCauseFromWire(event.data);
            ++totals.disconnects[std::string(Net::ToString(c.cause))];
        } else if (event.type == ENET_EVENT_TYPE_RECEIVE) {
            std::string error;
            P::ServerMessage m =
                P::DecodeServerMessage({event.packet->data, event.packet->dataLength}, error);
            // A receive event hands the packet to the caller, who must free it; from here on the
            // code reads the decoded message alone.
            enet_packet_destroy(event.packet);
            if (std::holds_alternative<P::Welcome>(m)) {
                c.welcomed = true;
                ++totals.welcomed;
            } else if (std::holds_alternative<P::RoomJoined>(m) && creator) {
                ++totals.created;
                // Closed, hidden and asking to live long: the rooms that filled the table.
                P::LeaveRoom leave;
                // The creation is not over yet: inFlight stays 1 until LeftRoom arrives, so a
                // maker leaves one room before it asks for the next.
                Send(c, leave);
            } else if (const auto* f = std::get_if<P::OperationFailed>(&m)) {
                // A refusal frees the maker to try again on the next pass, while the attempt it
                // used up stays counted.
                ++totals.failures[f->code];
                c.inFlight = 0;
            } else if (std::holds_alternative<P::LeftRoom>(m)) {
                c.inFlight = 0;
            }
        }
    }
}

// Starts a connection from the given source address and returns before the handshake is done;
// Service sees it complete. The bind address decides which client address the server sees.
bool Open(Conn& c, const std::string& bind, const std::string& server, std::uint16_t port) {
    ENetAddress local{};
    if (enet_address_set_host_ip(&local, bind.c_str()) != 0) {
        return false;
    }
    // Port 0 lets the system choose a free port, so many connections can share one source address.
    local.port = 0;
    c.host = enet_host_create(&local, 1, 2, 0, 0);
    if (c.host == nullptr) {
        return false;
    }
    ENetAddress remote{};
    enet_address_set_host_ip(&remote, server.c_str());
    remote.port = port;
    c.peer = enet_host_connect(c.host, &remote, 2, 0);
    return c.peer != nullptr;
}

bool IsLoopback(const std::string& ip) {
    return ip.rfind("127.", 0) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"A bounded hostile crowd at a room server's door, on loopback"};
    std::string server = "127.0.0.1";
    std::uint16_t port = 5055;
    int sessions = 1100;
    // Sessions and creators get different source addresses, so a server that counts per address
    // sees two separate clients.
    std::string sessionBind = "127.0.0.2";
    int creators = 20;
    std::string creatorBind = "127.0.0.3";
    int creations = 3000;
    double seconds = 20;
    app.add_option("--server", server, "server address (loopback only)");
    app.add_option("--port", port, "server UDP port");
    app.add_option("--sessions", sessions, "sessions to open from --session-bind")
        ->check(CLI::Range(0, 4000));
    app.add_option("--session-bind", sessionBind, "loopback address of the sessions");
    app.add_option("--creators", creators, "connections that create rooms")
        ->check(CLI::Range(0, 200));
    app.add_option("--creator-bind", creatorBind, "loopback address of the creators");
    app.add_option("--creations", creations, "room creations to attempt in all")
        ->check(CLI::Range(0, 100000));
    app.add_option("--seconds", seconds, "how long the crowd stays")->check(CLI::Range(1.0, 300.0));
    CLI11_PARSE(app, argc, argv);
    // Checked before ENet starts or a socket opens, so a wrong address ends the tool with status 2
    // and no traffic.
    if (!IsLoopback(server) || !IsLoopback(sessionBind) || !IsLoopback(creatorBind)) {
        std::fprintf(stderr, "volteka-hostile: loopback addresses only\n");
        return 2;
    }
    if (enet_initialize() != 0) {
        return 1;
    }
    Totals sessionTotals;
    Totals creatorTotals;
    std::vector<Conn> crowd(static_cast<std::size_t>(sessions));
    std::vector<Conn> makers(static_cast<std::size_t>(creators));
    for (Conn& c : crowd) {
        if (!Open(c, sessionBind, server, port)) {
            std::fprintf(stderr, "volteka-hostile: cannot open a session\n");
            return 1;
        }
    }
    for (Conn& c : makers) {
        Open(c, creatorBind, server, port);
    }
    // The time starts once the connection attempts are made, so the handshakes themselves take
    // place within it.
    const auto until = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                          std::chrono::duration<double>(seconds));
    int attempted = 0;
    while (Clock::now() < until) {
        for (Conn& c : crowd) {
            Service(c, sessionTotals, false);
        }
        for (Conn& c : makers) {
            Service(c, creatorTotals, true);
            // Each maker has one creation under way at a time, and attempted is shared by them
            // all, so --creations caps the whole group: 3000 among 20 makers is 150 each if they
            // advance evenly.
            if (c.welcomed && !c.closed && c.inFlight == 0 && attempted < creations) {
                P::CreateRoom create;
                create.options.options.isOpen = false;
                create.options.options.isVisible = false;
                // Asks for the emptied room to be kept, so that rooms add up instead of vanishing
                // as their makers leave.
                create.options.options.emptyRoomTtl = 5 * 60 * 1000;
                Send(c, create);
                c.inFlight = 1;
                ++attempted;
            }
        }
        // Queued packets go out now instead of waiting for the next pass's service call.
        for (Conn& c : crowd) {
            enet_host_flush(c.host);
        }
        for (Conn& c : makers) {
            enet_host_flush(c.host);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    int alive = 0;
    for (Conn& c : crowd) {
        alive += c.welcomed && !c.closed ? 1 : 0;
    }
    std::printf("sessions: %d opened from %s, %d welcomed, %d still in at the end\n", sessions,
                sessionBind.c_str(), sessionTotals.welcomed, alive);
    for (const auto& [cause, n] : sessionTotals.disconnects) {
        std::printf("  disconnected %s: %d\n", cause.c_str(), n);
    }
    std::printf("rooms: %d creations attempted by %d connections from %s, %d created\n", attempted,
                creators, creatorBind.c_str(), creatorTotals.created);
    for (const auto& [code, n] : creatorTotals.failures) {
        std::printf("  refused with code %d: %d\n", code, n);
    }
    for (const auto& [cause, n] : creatorTotals.disconnects) {
        std::printf("  creators disconnected %s: %d\n", cause.c_str(), n);
    }
    for (Conn& c : crowd) {
        if (c.peer != nullptr && !c.closed) {
            // A reset tells the server nothing, so sessions still open at the end look to it like
            // clients that fell silent.
            enet_peer_reset(c.peer);
        }
        enet_host_destroy(c.host);
    }
    for (Conn& c : makers) {
        if (c.peer != nullptr && !c.closed) {
            enet_peer_reset(c.peer);
        }
        if (c.host != nullptr) {
            enet_host_destroy(c.host);
        }
    }
    enet_deinitialize();
    return 0;
}
