#pragma once

#include <optional>
#include <string>

#include "engine/Event.h"
#include "gameplay/GameplayManager.h"
#include "net/Callbacks.h"
#include "network/NetworkManager.h"

namespace GameKit {

// The gameplay manager made network-aware: it hears every callback of the service client while
// enabled, and adjusts the connection settings, room options and matchmaking filter just before
// the network manager sends them. Every handler is empty here.
class NetworkGameplayManager : public GameplayManager,
                               public Net::ConnectionCallbacks,
                               public Net::LobbyCallbacks,
                               public Net::MatchmakingCallbacks,
                               public Net::InRoomCallbacks,
                               public Net::ErrorInfoCallback,
                               public Net::WebRpcCallback,
                               public Net::EventCallback {
public:
    // What these change is what gets sent.
    virtual void OnConnectOverride(Net::ConnectionSettings& settings) { (void)settings; }
    virtual void OnJoinRandomRoomOverride(std::optional<Net::LobbyDescriptor>& lobby,
                                          Net::PropertyTable& expectedRoomProperties) {
        (void)lobby;
        (void)expectedRoomProperties;
    }
    virtual void OnCreateRoomOverride(Net::RoomCreationOptions& options,
                                      std::optional<Net::LobbyDescriptor>& lobby) {
        (void)options;
        (void)lobby;
    }

    void OnErrorInfo(const std::string& info) override { (void)info; }
    void OnEvent(Net::ReceivedEvent& event) override { (void)event; }

    // Null until set up, or when there was no network manager then.
    NetworkManager* networkManager() const { return _networkManager.get(); }

    void OnEnable() override;
    void OnDisable() override;

protected:
    NetworkGameplayManager() = default;

    void OnSingletonAwake() override;
    void OnSingletonDestroy() override;

private:
    bool IsInstance() const { return InstanceDoNotFind() == this; }

    Engine::Ref<NetworkManager> _networkManager;
    Engine::Event<Net::ConnectionSettings&>::Token connectToken_ = 0;
    Engine::Event<Net::RoomCreationOptions&, std::optional<Net::LobbyDescriptor>&>::Token
        createToken_ = 0;
    Engine::Event<std::optional<Net::LobbyDescriptor>&, Net::PropertyTable&>::Token joinToken_ = 0;
};

}  // namespace GameKit
