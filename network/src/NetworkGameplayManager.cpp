/*
 * Connects the gameplay manager to the NetworkManager's connect, create-room and join-random-room
 * events and to the client's callbacks. The event handlers last from singleton awake to destroy,
 * the client callbacks from enable to disable. Arguments are forwarded by reference, so an
 * override can edit settings, options and lobby in place.
 */
#include "network/NetworkGameplayManager.h"

#include "network/NetworkClient.h"

namespace GameKit {

void NetworkGameplayManager::OnSingletonAwake() {
    GameplayManager::OnSingletonAwake();
    _networkManager = NetworkManager::Instance();
    NetworkManager* manager = _networkManager.get();
    if (manager == nullptr) {
        return;
    }
    // These handlers capture a raw this, so OnSingletonDestroy has to remove them before the
    // object goes away.
    connectToken_ = manager->onConnectOverride.Add(
        [this](Net::ConnectionSettings& settings) { OnConnectOverride(settings); });
    createToken_ = manager->onCreateRoomOverride.Add(
        [this](Net::RoomCreationOptions& options, std::optional<Net::LobbyDescriptor>& lobby) {
            OnCreateRoomOverride(options, lobby);
        });
    joinToken_ = manager->onJoinRandomRoomOverride.Add(
        [this](std::optional<Net::LobbyDescriptor>& lobby, Net::PropertyTable& expected) {
            OnJoinRandomRoomOverride(lobby, expected);
        });
}

void NetworkGameplayManager::OnSingletonDestroy() {
    // The manager may have been destroyed earlier, or not found at awake; in both cases there is
    // nothing to remove.
    if (NetworkManager* manager = _networkManager.get()) {
        manager->onConnectOverride.Remove(connectToken_);
        manager->onCreateRoomOverride.Remove(createToken_);
        manager->onJoinRandomRoomOverride.Remove(joinToken_);
    }
    _networkManager.Reset();
    connectToken_ = createToken_ = joinToken_ = 0;
    GameplayManager::OnSingletonDestroy();
}

void NetworkGameplayManager::OnEnable() {
    // A twin the singleton rule is removing must not hear anything meanwhile.
    if (!IsInstance()) {
        return;
    }
    if (Net::Client* client = NetworkClient::Of(world())) {
        client->AddCallbackTarget(this);
    }
}

void NetworkGameplayManager::OnDisable() {
    if (Net::Client* client = NetworkClient::Of(world())) {
        client->RemoveCallbackTarget(this);
    }
}

}  // namespace GameKit
