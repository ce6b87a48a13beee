/*
 * Runs a loopback server and any number of real clients inside one test. Connect adds a client and
 * pumps until it is ready; Create and Join build on it and pump again until the client is in a
 * room. Clients and server advance together through Pump, which hands the current client list to
 * the loop. A wait that times out marks the test failed but still returns the peer.
 */
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "LoopbackHarness.h"
#include "testing/WorldFixture.h"

namespace Testing {

// A client with its callback recorder (the recorder outlives the client's registration).
struct Peer {
    // Declared before client so that it is destroyed after it. The client holds this address, so a
    // Peer must stay where it was built.
    Recorder rec;
    Net::Client client;
    Peer() { client.AddCallbackTarget(&rec); }
    ~Peer() { client.RemoveCallbackTarget(&rec); }
};

// A world, an in-process server and helpers to bring clients into rooms.
class ServerTest : public WorldTest {
protected:
    ServerTest() : loop(std::make_unique<LoopbackServer>()) {}

    // Replaces the server before any client connected.
    void Restart(Server::ServerConfig config, bool manualClock = false) {
        // Clients go before their server does; references from earlier Connect calls end here.
        peers.clear();
        loop = std::make_unique<LoopbackServer>(std::move(config), manualClock);
    }

    std::vector<Net::Client*> clients() const {
        std::vector<Net::Client*> out;
        for (const auto& p : peers) {
            out.push_back(&p->client);
        }
        return out;
    }
    bool Pump(const std::function<bool()>& done, double seconds = 5.0) {
        return loop->PumpUntil(clients(), done, seconds);
    }
    void Settle(double seconds = 0.15) { loop->Settle(clients(), seconds); }

    Peer& Connect(const std::string& nickname) {
        // Held by pointer, so the returned reference survives later growth of the vector.
        peers.push_back(std::make_unique<Peer>());
        Peer& p = *peers.back();
        p.client.SetNickname(nickname);
        EXPECT_TRUE(p.client.Connect(loop->Settings()));
        EXPECT_TRUE(Pump([&] { return p.client.isConnectedAndReady(); })) << nickname;
        return p;
    }

    Peer& Create(const std::string& nickname, const std::string& roomName = "",
                 Net::RoomCreationOptions options = {},
                 std::optional<Net::LobbyDescriptor> lobby = std::nullopt) {
        Peer& p = Connect(nickname);
        EXPECT_TRUE(p.client.CreateRoom(roomName, options, lobby));
        EXPECT_TRUE(Pump([&] { return p.client.inRoom(); })) << nickname;
        return p;
    }

    Peer& Join(const std::string& nickname, const std::string& roomName) {
        Peer& p = Connect(nickname);
        EXPECT_TRUE(p.client.JoinRoom(roomName));
        EXPECT_TRUE(Pump([&] { return p.client.inRoom(); })) << nickname;
        return p;
    }

    // Every client in the room sees `count` players.
    bool AllSee(int count) {
        return Pump([&] {
            for (const auto& p : peers) {
                // A client outside a room fails the check before currentRoom() is used.
                if (!p->client.inRoom() || p->client.currentRoom()->playerCount() != count) {
                    return false;
                }
            }
            return true;
        });
    }

    // Declared before peers, so the clients are destroyed while the server still exists.
    std::unique_ptr<LoopbackServer> loop;
    std::vector<std::unique_ptr<Peer>> peers;
};

}  // namespace Testing
