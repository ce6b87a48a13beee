/*
 * Gives tests a room server and a log of client callbacks without threads or fixed ports.
 * LoopbackServer starts the server in its constructor, and tests ask started() whether that
 * worked. Connect, PumpUntil and Settle all advance the system through PumpOnce, so nothing moves
 * between these calls. A Recorder turns callbacks into text lines and copies of data, which the
 * conditions given to PumpUntil can check.
 */
#pragma once

// A room server on an ephemeral loopback port in this process, and helpers that pump it together
// with clients until something holds. Everything runs on the test's thread; every wait has a
// deadline so that a broken build fails instead of hanging.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "net/Client.h"
#include "server/RoomServer.h"

namespace Testing {

// Owns the server and, for tests of time limits, the counter that serves as its clock.
class LoopbackServer {
public:
    // With a manual clock the server's time only moves through Advance (rates, time-to-live).
    explicit LoopbackServer(Server::ServerConfig config = {}, bool manualClock = false)
        : now_(std::make_shared<std::int64_t>(1'000'000)) {
        // Address and port replace whatever the caller's config holds. Port 0 lets the system
        // choose a free one, so test runs side by side do not collide, and the real number has to
        // be read from port() after the start.
        config.bindAddress = "127.0.0.1";
        config.port = 0;
        Server::RoomServer::Clock clock;
        if (manualClock) {
            // The lambda holds its own share of the counter, so the clock stays valid however long
            // the server keeps it.
            clock = [now = now_] { return *now; };
        }
        server_ = std::make_unique<Server::RoomServer>(std::move(config), std::move(clock));
        // A failed start does not throw; it is only visible through started().
        started_ = server_->Start();
    }

    bool started() const { return started_; }
    Server::RoomServer& server() { return *server_; }
    std::uint16_t port() const { return server_->port(); }
    // Without the manual clock nothing reads this counter, so the call has no effect.
    void Advance(std::int64_t ms) { *now_ += ms; }

    // Built anew on each call because the port is only known once the server has started. The
    // connect timeout of 3 s is shorter than PumpUntil's default of 5 s, so a stuck connection can
    // time out while the wait is still running.
    Net::ConnectionSettings Settings() const {
        Net::ConnectionSettings s;
        s.serverAddress = "127.0.0.1";
        s.port = port();
        s.connectTimeoutMs = 3000;
        return s;
    }

    // Pumps the server and the clients until `done` holds or `seconds` of real time pass.
    bool PumpUntil(std::initializer_list<Net::Client*> clients, const std::function<bool()>& done,
                   double seconds = 5.0) {
        // Naming the vector type picks the other overload; this one exists so that callers can
        // write the clients in braces.
        return PumpUntil(std::vector<Net::Client*>(clients), done, seconds);
    }
    bool PumpUntil(const std::vector<Net::Client*>& clients, const std::function<bool()>& done,
                   double seconds = 5.0) {
        // The steady clock is not moved by changes to the system time. The cast is needed because
        // a duration in fractional seconds does not convert to the clock's whole ticks by itself.
        const auto deadline = std::chrono::steady_clock::now() +
                              std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                  std::chrono::duration<double>(seconds));
        // Pumps first, then tests the condition, then the deadline. So at least one round runs
        // even with 0 seconds, and a condition met in the last round still counts as success.
        while (true) {
            PumpOnce(clients);
            if (done()) {
                return true;
            }
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
        }
    }
    // Enough rounds for anything already sent on loopback to be handled (for checking that
    // something did NOT happen).
    void Settle(const std::vector<Net::Client*>& clients, double seconds = 0.15) {
        // There is no condition to stop early on, so this takes the full time. Each round sleeps
        // at least 200 microseconds, which allows at most about 750 rounds in 0.15 s.
        const auto until = std::chrono::steady_clock::now() +
                           std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                               std::chrono::duration<double>(seconds));
        while (std::chrono::steady_clock::now() < until) {
            PumpOnce(clients);
        }
    }

    // Clients are serviced on both sides of the server's turn: first to send what they have
    // queued, then to take in replies, so a request can be answered within one round.
    void PumpOnce(const std::vector<Net::Client*>& clients) {
        for (Net::Client* c : clients) {
            c->Service();
        }
        server_->Poll(0);
        for (Net::Client* c : clients) {
            c->Service();
        }
        // Keeps the waiting loops from using a whole core.
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }

    // Connects a client and waits until it is ready.
    bool Connect(Net::Client& client, const std::string& nickname,
                 std::vector<Net::Client*> also = {}) {
        // Set before connecting, so the name is already there when the connection is made.
        client.SetNickname(nickname);
        if (!client.Connect(Settings())) {
            return false;
        }
        // The list is a copy, so the caller's stays unchanged. Clients passed in it keep being
        // serviced during the wait, so they do not fall silent while a new one joins.
        also.push_back(&client);
        return PumpUntil(also, [&] { return client.isConnectedAndReady(); });
    }

private:
    std::shared_ptr<std::int64_t> now_;
    std::unique_ptr<Server::RoomServer> server_;
    bool started_ = false;
};

// Records every callback as a line ("OnJoinedRoom", "OnPlayerEntered #2", ...) and keeps the
// data the tests look at.
class Recorder : public Net::ConnectionCallbacks,
                 public Net::LobbyCallbacks,
                 public Net::MatchmakingCallbacks,
                 public Net::InRoomCallbacks,
                 public Net::EventCallback,
                 public Net::ErrorInfoCallback {
public:
    // Holds copies, so a test can look at an event long after its callback has returned. hadTable
    // tells an empty table from none at all.
    struct Received {
        std::uint8_t code;
        std::int32_t sender;
        std::vector<std::uint8_t> bytes;
        bool hadTable;
        Net::PropertyTable table;
        bool wasSlice;
    };

    std::vector<std::string> lines;
    std::vector<Received> events;
    std::vector<std::string> errors;
    // Shared by the create, join and random join failures in order of arrival; the matching entry
    // in lines tells which one it was.
    std::vector<std::int16_t> failureCodes;
    std::vector<Net::RoomListing> roomList;
    std::vector<Net::DisconnectCause> disconnects;
    std::function<void(Net::ReceivedEvent&)> onEvent;

    // Compares whole lines: "OnPlayerLeft #2" does not match "OnPlayerLeft #2 inactive".
    bool Saw(const std::string& line) const {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    int Count(const std::string& line) const {
        return static_cast<int>(std::count(lines.begin(), lines.end(), line));
    }
    int EventsWithCode(std::uint8_t code) const {
        int n = 0;
        for (const auto& e : events) {
            n += e.code == code ? 1 : 0;
        }
        return n;
    }

    void OnConnected() override { lines.push_back("OnConnected"); }
    void OnConnectedToMaster() override { lines.push_back("OnConnectedToMaster"); }
    void OnDisconnected(Net::DisconnectCause cause) override {
        disconnects.push_back(cause);
        lines.push_back("OnDisconnected " + std::string(Net::ToString(cause)));
    }
    void OnJoinedLobby() override { lines.push_back("OnJoinedLobby"); }
    void OnLeftLobby() override { lines.push_back("OnLeftLobby"); }
    void OnRoomListUpdate(const std::vector<Net::RoomListing>& rooms) override {
        // Only the latest list is kept, while lines gains an entry with the room count for each
        // update.
        roomList = rooms;
        lines.push_back("OnRoomListUpdate " + std::to_string(rooms.size()));
    }
    void OnCreatedRoom() override { lines.push_back("OnCreatedRoom"); }
    void OnCreateRoomFailed(std::int16_t code, const std::string&) override {
        failureCodes.push_back(code);
        lines.push_back("OnCreateRoomFailed " + std::to_string(code));
    }
    void OnJoinedRoom() override { lines.push_back("OnJoinedRoom"); }
    void OnJoinRoomFailed(std::int16_t code, const std::string&) override {
        failureCodes.push_back(code);
        lines.push_back("OnJoinRoomFailed " + std::to_string(code));
    }
    void OnJoinRandomRoomFailed(std::int16_t code, const std::string&) override {
        failureCodes.push_back(code);
        lines.push_back("OnJoinRandomRoomFailed " + std::to_string(code));
    }
    void OnLeftRoom() override { lines.push_back("OnLeftRoom"); }
    void OnPlayerEntered(Net::RoomPlayer& p) override {
        lines.push_back("OnPlayerEntered #" + std::to_string(p.actorNumber()));
    }
    void OnPlayerLeft(Net::RoomPlayer& p) override {
        lines.push_back("OnPlayerLeft #" + std::to_string(p.actorNumber()) +
                        (p.isInactive() ? " inactive" : ""));
    }
    void OnRoomPropertiesUpdated(const Net::PropertyTable& changed) override {
        lines.push_back("OnRoomPropertiesUpdated " + changed.ToString());
    }
    void OnPlayerPropertiesUpdated(Net::RoomPlayer& p, const Net::PropertyTable& changed) override {
        lines.push_back("OnPlayerPropertiesUpdated #" + std::to_string(p.actorNumber()) + " " +
                        changed.ToString());
    }
    void OnMasterClientSwitched(Net::RoomPlayer& p) override {
        lines.push_back("OnMasterClientSwitched #" + std::to_string(p.actorNumber()));
    }
    void OnEvent(Net::ReceivedEvent& e) override {
        Received r{e.code, e.sender, {}, false, {}, e.slice() != nullptr};
        const auto bytes = e.bytes();
        r.bytes.assign(bytes.begin(), bytes.end());
        if (const auto* t = e.table()) {
            r.hadTable = true;
            r.table = *t;
        }
        // Stored before the hook runs, so onEvent already finds this event in events. The hook
        // gets the original event, not the copy.
        events.push_back(std::move(r));
        if (onEvent) {
            onEvent(e);
        }
    }
    // Goes into its own list and not into lines, so Saw and Count do not see it.
    void OnErrorInfo(const std::string& info) override { errors.push_back(info); }
};

}  // namespace Testing
