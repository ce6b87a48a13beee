#pragma once

// A stepped world for the networking kit, with an optional room server on an ephemeral loopback
// port in this process and extra raw clients. The world, the server and the clients run on the
// test's thread; every wait has a real-time deadline.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "engine/Settings.h"
#include "engine/World.h"
#include "net/Client.h"
#include "network/LoadingScreen.h"
#include "network/NetworkClient.h"
#include "network/NetworkManager.h"
#include "network/NetworkSettings.h"
#include "network/Nickname.h"
#include "server/RoomServer.h"
#include "testing/WorldFixture.h"

namespace Testing {

class NetworkWorldTest : public WorldTest {
protected:
    NetworkWorldTest() {
        // Every test starts like a fresh program.
        GameKit::NetworkManager::ResetStatics();
        GameKit::LoadingScreen::ResetStatics();
        Engine::Settings::DeleteKey(GameKit::Nickname::Key);
    }
    ~NetworkWorldTest() override {
        // Objects first: their handlers still talk to the clients and the server.
        worldPtr_.reset();
        others_.clear();
        server_.reset();
    }

    Net::Client& client() { return GameKit::NetworkClient::Install(world); }

    void StartServer(Server::ServerConfig config = {}) {
        config.bindAddress = "127.0.0.1";
        config.port = 0;
        server_ = std::make_unique<Server::RoomServer>(std::move(config));
        ASSERT_TRUE(server_->Start());
        // The world's client talks to it unless a test says otherwise.
        client().SetSettings(ServerSettings());
    }
    Net::ConnectionSettings ServerSettings() const {
        Net::ConnectionSettings settings;
        settings.serverAddress = "127.0.0.1";
        settings.port = server_ ? server_->port() : 0;
        settings.connectTimeoutMs = 3000;
        return settings;
    }
    // A UDP port where nothing answers.
    static std::uint16_t DeadPort() {
        Server::ServerConfig config;
        config.port = 0;
        Server::RoomServer gone(config);
        gone.Start();
        return gone.port();
    }

    // A raw client beside the world's, connected and ready.
    Net::Client& Other(const std::string& nickname) {
        others_.push_back(std::make_unique<Net::Client>());
        Net::Client& other = *others_.back();
        other.SetNickname(nickname);
        EXPECT_TRUE(other.Connect(ServerSettings()));
        EXPECT_TRUE(PumpUntil([&] { return other.isConnectedAndReady(); }));
        return other;
    }

    // Serves everything without stepping the world.
    void PumpOnce() {
        for (auto& other : others_) {
            other->Service();
        }
        if (server_) {
            server_->Poll(0);
        }
        for (auto& other : others_) {
            other->Service();
        }
    }
    bool PumpUntil(const std::function<bool()>& done, double seconds = 5.0) {
        const auto deadline = Deadline(seconds);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            PumpOnce();
            client().Service();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return true;
    }

    // One frame of the world with the server and the other clients served around it.
    void Frame() {
        PumpOnce();
        world.Step(0.02f);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    bool StepUntil(const std::function<bool()>& done, double seconds = 10.0) {
        const auto deadline = Deadline(seconds);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            Frame();
        }
        return true;
    }
    // Frames for a while, for checking that something does not happen.
    void Settle(double seconds = 0.2) {
        const auto until = Deadline(seconds);
        while (std::chrono::steady_clock::now() < until) {
            Frame();
        }
    }

    static std::chrono::steady_clock::time_point Deadline(double seconds) {
        return std::chrono::steady_clock::now() +
               std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                   std::chrono::duration<double>(seconds));
    }

    std::unique_ptr<Server::RoomServer> server_;
    std::vector<std::unique_ptr<Net::Client>> others_;
};

// Settings assets made in code; the lobby is the one the network manager's requests name.
inline GameKit::NetworkSettings& MakeNetworkSettings(Engine::World& world, int onlineScene) {
    auto& lobby = world.CreateAsset<GameKit::NetworkLobbySettings>();
    auto& settings = world.CreateAsset<GameKit::NetworkSettings>();
    settings.SetLobbySettings(&lobby);
    settings.SetOnlineSceneBuildIndex(onlineScene);
    return settings;
}

}  // namespace Testing
