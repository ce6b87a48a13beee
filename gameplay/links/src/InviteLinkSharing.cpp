/*
 * Ties the invite links to the game's events. The loaded event releases a link that was waiting,
 * and the successful end of a reboot that created a private room shares that room's link. OnCreate
 * makes the connections and OnDestroyed ends them.
 */
#include "gameplay/links/InviteLinkSharing.h"

#include "core/Logger.h"
#include "gameplay/GameplayManager.h"
#include "network/NetworkClient.h"

using GameKit::NetworkManager;

void InviteLinkSharing::OnCreate() {
    _links.Subscribe();
    _loadedConnection = Engine::ScopedConnection<>(GameKit::GameplayManager::onLoaded,
                                                   [this] { _links.DynamicLinkInitialize(); });
    _rebootEndConnection = Engine::ScopedConnection<NetworkManager::PlayMode,
                                                    const NetworkManager::RebootContext&, bool>(
        NetworkManager::onRebootOnlineEnd,
        [this](NetworkManager::PlayMode mode, const NetworkManager::RebootContext&, bool success) {
            OnRebootOnlineEnd(mode, success);
        });
}

// The connected callbacks capture this, so they must not stay connected beyond this point.
void InviteLinkSharing::OnDestroyed() {
    _links.Unsubscribe();
    _loadedConnection.Disconnect();
    _rebootEndConnection.Disconnect();
}

void InviteLinkSharing::OnRebootOnlineEnd(NetworkManager::PlayMode mode, bool success) {
    // Other play modes, joining included, share nothing: the invite comes from the client that
    // made the room.
    if (mode != NetworkManager::PlayMode::OnlineCreatePrivate || !success) {
        return;
    }
    const Net::Client* client = GameKit::NetworkClient::Current();
    const Net::Room* room = client != nullptr ? client->currentRoom() : nullptr;
    // The connection and the room are checked again despite the success flag, because room->name()
    // needs a current room.
    if (!NetworkManager::IsConnectedAndReady()) {
        GameKit::Logger::LogError(this, "OnRebootOnlineEnd: not IsConnectedAndReady");
    } else if (room == nullptr) {
        GameKit::Logger::LogError(this, "OnRebootOnlineEnd: null CurrentRoom");
    } else {
        _links.ShareDynamicLink(InviteLinks::command_join, room->name());
    }
}
