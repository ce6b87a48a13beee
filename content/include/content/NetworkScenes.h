#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "network/NetworkGameplayManager.h"

namespace Engine {
class World;
}

namespace Content {

inline constexpr const char* kNetworkStartScene = "NetworkStart";
inline constexpr const char* kNetworkOnlineScene = "NetworkOnline";
// The network settings asset (assets/network/NetworkSettings.json) names the online scene's
// build index; it must agree with the order the scenes are registered in.
inline constexpr const char* kNetworkSettingsAsset = "NetworkSettings";

// Until the match flows exist: a gameplay manager that writes down every service callback it
// hears, covers every reboot with a frozen picture and hides the cover once a room is reached.
class NetworkCallbackLogger : public GameKit::NetworkGameplayManager {
public:
    // Every callback's name (and what it names), in order, for the demo's account.
    static inline std::function<void(std::string_view)> onRecord;

    void OnConnected() override { Record("OnConnected"); }
    void OnConnectedToMaster() override { Record("OnConnectedToMaster"); }
    void OnDisconnected(Net::DisconnectCause cause) override;
    void OnJoinedLobby() override { Record("OnJoinedLobby"); }
    void OnLeftLobby() override { Record("OnLeftLobby"); }
    void OnCreatedRoom() override { Record("OnCreatedRoom"); }
    void OnCreateRoomFailed(std::int16_t code, const std::string& message) override;
    void OnJoinedRoom() override;
    void OnJoinRoomFailed(std::int16_t code, const std::string& message) override;
    void OnJoinRandomRoomFailed(std::int16_t code, const std::string& message) override;
    void OnLeftRoom() override { Record("OnLeftRoom"); }
    void OnPlayerEntered(Net::RoomPlayer& player) override;
    void OnPlayerLeft(Net::RoomPlayer& player) override;
    void OnRoomPropertiesUpdated(const Net::PropertyTable& changed) override;
    void OnPlayerPropertiesUpdated(Net::RoomPlayer& target,
                                   const Net::PropertyTable& changed) override;
    void OnMasterClientSwitched(Net::RoomPlayer& newMaster) override;
    void OnErrorInfo(const std::string& info) override;
    void OnEvent(Net::ReceivedEvent& event) override;

protected:
    void OnSingletonAwake() override;
    void OnSingletonDestroy() override;

private:
    void Record(const std::string& line);

    Engine::Event<GameKit::NetworkManager::State>::Token stateToken_ = 0;
};

// Registers the first scene (build index 0: the persistent managers — network manager with its
// settings asset, network simulation, loading screen with its cover and full-screen picture,
// remote configuration — the game's start and a camera) and the online scene (build index 1).
void RegisterNetworkScenes(Engine::World& world);

}  // namespace Content
