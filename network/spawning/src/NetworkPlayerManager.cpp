/*
 * Spawns the cars of a room through the service client and decides which cars created by other
 * clients may exist here. While enabled, the manager is a callback target of the client and lends
 * it CheckRemoteObject as an object filter. SpawnPlayerController runs its checks before it
 * creates anything, then records the new car's controller, and that record is what stops a second
 * car for the local player. Joining a room can also clear the local player's custom properties.
 */
#include "spawning/NetworkPlayerManager.h"

#include "core/Logger.h"
#include "engine/SceneObject.h"
#include "net/Client.h"
#include "network/NetworkClient.h"
#include "network/NetworkPlayerNumbering.h"
#include "players/NetworkPlayerController.h"

namespace GameKit {

void NetworkPlayerManager::OnEnable() {
    // A twin the singleton rule is removing must not hear anything meanwhile.
    if (!IsInstance()) {
        return;
    }
    if (Net::Client* client = NetworkClient::Of(world())) {
        client->AddCallbackTarget(this);
        // The filter holds raw pointers to this manager and the client, so OnDisable has to take
        // it back before either goes away.
        client->SetObjectFilter([this, client](const Net::Client::ObjectRequest& request) {
            return CheckRemoteObject(*client, request);
        });
    }
}

void NetworkPlayerManager::OnDisable() {
    if (Net::Client* client = NetworkClient::Of(world())) {
        client->RemoveCallbackTarget(this);
        // A twin that is being removed must not clear the filter, which belongs to the live
        // instance.
        if (IsInstance()) {
            client->SetObjectFilter(nullptr);
        }
    }
}

std::string NetworkPlayerManager::CheckRemoteObject(
    const Net::Client& client, const Net::Client::ObjectRequest& request) const {
    // With no template configured there is no rule to apply, so every object is accepted.
    if (_playerTemplate.empty() && _aiTemplate.empty()) {
        return {};
    }
    // The two templates need different names: under a shared name a request counts as both kinds,
    // and one of the two owner checks below refuses it whatever its owner.
    const bool playerCar = request.templateName == _playerTemplate;
    const bool aiCar = request.templateName == _aiTemplate;
    if (!playerCar && !aiCar) {
        return "not a car template of the game";
    }
    if (playerCar && request.ownerActor == 0) {
        return "a player's car that belongs to no player";
    }
    if (aiCar && request.ownerActor != 0) {
        return "an AI car that belongs to a player";
    }
    // Counts player and AI cars together, passing over other networked objects, and looks for a
    // player car with the same owner on the way.
    int cars = 0;
    for (const Net::NetworkObject* object : client.objects()) {
        const std::string& name = object->templateName();
        if (name != _playerTemplate && name != _aiTemplate) {
            continue;
        }
        ++cars;
        if (playerCar && name == _playerTemplate &&
            object->ownerActorNumber() == request.ownerActor) {
            return "a second car of one player";
        }
    }
    const Net::Room* room = client.currentRoom();
    // With 8 places, a request that finds 7 cars passes and one that finds 8 is refused. A maximum
    // of 0 sets no limit.
    if (room != nullptr && room->maxPlayers() > 0 && cars >= room->maxPlayers()) {
        return "more cars than the room has places";
    }
    return {};
}

void NetworkPlayerManager::OnJoinedRoom() {
    // The client tells nobody about its own rejoins, so every join counts as a first one.
    if (!_onJoinedRoomClearPlayerCustomProperties) {
        return;
    }
    Net::Client* client = NetworkClient::Of(world());
    const Net::RoomPlayer* local = client != nullptr ? client->localPlayer() : nullptr;
    // A null client also leaves local null, so this check covers the use of client below.
    if (local == nullptr || local->customProperties().empty()) {
        return;
    }
    Net::PropertyTable cleared;
    for (const auto& [key, value] : local->customProperties()) {
        (void)value;
        // Each existing key is sent with an empty value; an empty table would name no key to
        // clear.
        cleared.Set(key, Net::PropertyValue());
    }
    client->SetLocalPlayerProperties(cleared);
}

NetworkPlayerController* NetworkPlayerManager::SpawnPlayerController(PlayerControllerType type,
                                                                     const SpawnPose& pose) {
    Net::Client* client = NetworkClient::Of(world());
    if (client == nullptr || !client->isConnectedAndReady()) {
        Logger::LogError(this, "SpawnPlayer: not IsConnectedAndReady");
        return nullptr;
    }
    if (client->currentRoom() == nullptr) {
        Logger::LogError(this, "SpawnPlayer: null CurrentRoom");
        return nullptr;
    }
    const std::string* templateName = nullptr;
    switch (type) {
        case PlayerControllerType::LocalPlayer:
            templateName = &_playerTemplate;
            break;
        case PlayerControllerType::AI:
            templateName = &_aiTemplate;
            break;
    }
    // Null covers a type value outside the enum, empty a template that was not set.
    if (templateName == nullptr || templateName->empty()) {
        Logger::LogError(this, "SpawnPlayer: null template for type " +
                                   std::to_string(static_cast<std::int32_t>(type)));
        return nullptr;
    }
    Engine::Quaternion rotation = pose.rotation;
    if (_spawnPointYawOnly) {
        // Keeps the heading and drops pitch and roll: angles of (10, 90, 5) become (0, 90, 0).
        rotation = Engine::Quaternion::Euler(0.f, pose.rotation.EulerAngles().y, 0.f);
    }

    Engine::SceneObject* object = nullptr;
    if (type == PlayerControllerType::AI) {
        // Checked before creation, so a client that is not the master creates no AI car at all.
        if (!client->isMasterClient()) {
            Logger::LogError(this, "SpawnPlayer: not IsMasterClient");
            return nullptr;
        }
        object = client->InstantiateRoomObject(*templateName, pose.position, rotation);
        if (object == nullptr) {
            Logger::LogError(this, "SpawnPlayer: InstantiateRoomObject failed");
            return nullptr;
        }
    } else {
        const Net::RoomPlayer* local = client->localPlayer();
        if (local == nullptr) {
            Logger::LogError(this, "SpawnPlayer: null LocalPlayer");
            return nullptr;
        }
        for (const auto& spawned : _spawnedPlayerControllers) {
            // Destroyed cars read null and are skipped, so a player whose car is gone can spawn
            // again.
            if (const NetworkPlayerController* controller = spawned.get();
                controller != nullptr && controller->GetPlayer() == local) {
                Logger::LogError(this, "SpawnPlayer: existing local player controller");
                return nullptr;
            }
        }
        // Only the presence of a number matters here; its value is not used.
        if (!NetworkPlayerNumbering::GetPlayerNumber(local).has_value()) {
            Logger::LogError(this, "SpawnPlayer: null GetPlayerNumber");
            return nullptr;
        }
        object = client->Instantiate(*templateName, pose.position, rotation);
        if (object == nullptr) {
            Logger::LogError(this, "SpawnPlayer: Instantiate failed");
            return nullptr;
        }
    }

    auto* controller = object->GetComponentInChildren<NetworkPlayerController>(true);
    if (controller == nullptr) {
        // Nothing may be left behind on any client.
        if (!client->Destroy(*object)) {
            Engine::Destroy(object);
        }
        Logger::LogError(this, "SpawnPlayer: missing NetworkPlayerController");
        return nullptr;
    }
    if (type == PlayerControllerType::LocalPlayer && !controller->IsLocalPlayer()) {
        Logger::LogError(this, "SpawnPlayer: IsLocal false");
    }
    _spawnedPlayerControllers.emplace_back(controller);
    return controller;
}

}  // namespace GameKit
