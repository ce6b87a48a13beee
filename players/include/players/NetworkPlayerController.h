#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Object.h"
#include "engine/Routine.h"
#include "net/Callbacks.h"
#include "net/NetworkObject.h"
#include "net/NetworkTransform.h"
#include "net/PropertyTable.h"
#include "net/Room.h"
#include "players/PlayerController.h"

namespace Net {
class Client;
}

namespace GameKit {

class NetworkGameplayManager;

// The controller of every car in a room. The car is a networked object: a player's car belongs to
// that player, an AI car to the room. This client simulates the car when it controls the
// networked object; the local player's car is tracked statically, holds back until the player has
// a number and the level has loaded and started, and publishes its death as "PlDd". Without an
// identity component the car acts as a local, authoritative car that publishes nothing.
class NetworkPlayerController : public PlayerController,
                                public Net::NetworkObjectCallbacks,
                                public Net::MatchmakingCallbacks,
                                public Net::InRoomCallbacks {
public:
    NetworkPlayerController();
    ~NetworkPlayerController() override;

    // The local player's car, or null.
    static NetworkPlayerController* localPlayer();
    static bool isLocalPlayerAlive();
    // Raised with the new local car (or null) whenever it changes.
    static inline Engine::Event<NetworkPlayerController*> onLocalPlayerChange;

    // The first registered network car owned by `player`; null for a null player.
    static NetworkPlayerController* Find(const Net::RoomPlayer* player);
    static NetworkPlayerController* Find(std::int32_t viewId);
    // The view id of the network car on the component's object or its ancestors.
    static std::optional<std::int32_t> FindPlayerViewID(const Engine::Component* component);

    // Scene data; found on the car when not set.
    void SetNetworkObjectView(Net::NetworkObject* view);
    void SetNetworkSync(Net::NetworkTransform* sync);
    void SetRigidbodyNetworkSync(Net::NetworkTransform* sync);
    void SetTransformNetworkSync(Net::NetworkTransform* sync);

    Net::NetworkObject* networkObjectView() const;
    // Empty without an identity component.
    std::optional<std::int32_t> networkObjectViewID() const;
    // The owner; null for AI (room) cars and without an identity component.
    Net::RoomPlayer* GetPlayer() const;
    bool IsLocalPlayer() const;

    // Writes key -> value to the owner's properties when the owner is the local player.
    void SetPlayerProperty(const Net::PropertyKey& key, const Net::PropertyValue& value, bool log);
    void RemovePlayerProperty(const Net::PropertyKey& key, bool force);
    // Switches every interpolation component of the car.
    void SetNetworkSyncActive(bool value);
    // Until the level starts only the local player's brain may run.
    void RefreshModulesActivation() override;

    // Component handlers.
    void OnCreate() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnFirstFrame() override;
    void OnDestroyed() override;

    // Networked object callbacks.
    void OnOwnershipRequest(Net::NetworkObject& view, Net::RoomPlayer* requestingPlayer) override;
    void OnOwnershipTransfered(Net::NetworkObject& view, Net::RoomPlayer* previousOwner) override;
    void OnOwnerChange(Net::RoomPlayer* newOwner, Net::RoomPlayer* previousOwner) override;
    void OnControllerChange(Net::RoomPlayer* newController,
                            Net::RoomPlayer* previousController) override;
    void OnBeforeNetworkDestroy(Net::NetworkObject& view) override;

    // Matchmaking callbacks.
    void OnFriendListUpdate(const std::vector<Net::FriendStatus>& friends) override;
    void OnCreatedRoom() override;
    void OnCreateRoomFailed(std::int16_t code, const std::string& message) override;
    void OnJoinedRoom() override;
    void OnJoinRoomFailed(std::int16_t code, const std::string& message) override;
    void OnJoinRandomRoomFailed(std::int16_t code, const std::string& message) override;
    void OnLeftRoom() override;

    // In-room callbacks.
    void OnPlayerEntered(Net::RoomPlayer& player) override;
    void OnPlayerLeft(Net::RoomPlayer& player) override;
    void OnRoomPropertiesUpdated(const Net::PropertyTable& changed) override;
    void OnPlayerPropertiesUpdated(Net::RoomPlayer& target,
                                   const Net::PropertyTable& changed) override;
    void OnMasterClientSwitched(Net::RoomPlayer& newMaster) override;

protected:
    void Register() override;
    Engine::Routine C_Start() override;
    bool HasAuthorityImplementation() override;
    void OnLevelCompleted() override;
    void OnDead() override;
    void DoDestroy() override;

    void RefreshLocalPlayer();
    // The client this car talks to: the one that created it, else the world's.
    Net::Client* client() const;

private:
    static void SetLocalPlayer(NetworkPlayerController* value);
    void DiscoverNetworkComponents();
    Net::Client* worldClient() const;
    void AddAsCallbackTarget();
    void RemoveAsCallbackTarget();
    void PublishDeathState();
    bool HasPlayerNumber() const;

    Engine::Ref<Net::NetworkObject> _networkObjectView;
    Engine::Ref<Net::NetworkTransform> _networkSync;
    Engine::Ref<Net::NetworkTransform> _rigidbodyNetworkSync;
    Engine::Ref<Net::NetworkTransform> _transformNetworkSync;

    static inline Engine::Ref<NetworkPlayerController> _localPlayer;

    // Modules stay off until the level starts, apart from the local player's brain once the
    // level has loaded.
    bool _modulesHeld = true;
    bool _brainBeforeStart = false;
    // The gameplay manager the start routine waits on.
    Engine::Ref<NetworkGameplayManager> _startManager;
};

}  // namespace GameKit
