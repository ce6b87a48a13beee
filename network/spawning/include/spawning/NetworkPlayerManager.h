#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/Singleton.h"
#include "engine/Object.h"
#include "engine/Quaternion.h"
#include "engine/Vector.h"
#include "net/Callbacks.h"
#include "net/Client.h"

namespace GameKit {

class NetworkPlayerController;

// Where a car appears.
struct SpawnPose {
    Engine::Vector3 position;
    Engine::Quaternion rotation;
};

// Creates the cars of a room as networked objects: each client its own player's car, the master
// client the AI cars, which belong to the room and so outlive their creator. Every failure writes
// one error line and leaves nothing behind.
class NetworkPlayerManager : public Singleton<NetworkPlayerManager>,
                             public Net::MatchmakingCallbacks,
                             public Net::InRoomCallbacks {
public:
    enum class PlayerControllerType : std::int32_t { LocalPlayer = 0, AI = 1 };

    // Scene data. Templates are named; empty means none.
    void SetOnJoinedRoomClearPlayerCustomProperties(bool value) {
        _onJoinedRoomClearPlayerCustomProperties = value;
    }
    void SetPlayerTemplate(std::string name) { _playerTemplate = std::move(name); }
    void SetAiTemplate(std::string name) { _aiTemplate = std::move(name); }
    void SetSpawnPointYawOnly(bool value) { _spawnPointYawOnly = value; }
    const std::string& playerTemplate() const { return _playerTemplate; }
    const std::string& aiTemplate() const { return _aiTemplate; }
    bool spawnPointYawOnly() const { return _spawnPointYawOnly; }

    // The new car's controller, or null.
    NetworkPlayerController* SpawnPlayerController(PlayerControllerType type,
                                                   const SpawnPose& pose);
    // Every car this manager created, oldest first; entries of destroyed cars read null.
    const std::vector<Engine::Ref<NetworkPlayerController>>& spawnedPlayerControllers() const {
        return _spawnedPlayerControllers;
    }

    void OnEnable() override;
    void OnDisable() override;

    void OnJoinedRoom() override;

    // The game's rule for cars that other clients create: one car per player from the player
    // template, AI cars from the AI template owned by the room, no more cars than the room has
    // places, nothing else. Empty when `request` may exist, else why not.
    std::string CheckRemoteObject(const Net::Client& client,
                                  const Net::Client::ObjectRequest& request) const;

private:
    bool IsInstance() const { return InstanceDoNotFind() == this; }

    bool _onJoinedRoomClearPlayerCustomProperties = false;
    std::string _playerTemplate;
    std::string _aiTemplate;
    bool _spawnPointYawOnly = true;
    std::vector<Engine::Ref<NetworkPlayerController>> _spawnedPlayerControllers;
};

}  // namespace GameKit
