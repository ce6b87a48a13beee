#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/Singleton.h"
#include "engine/Object.h"
#include "net/Callbacks.h"
#include "players/SpawnPoint.h"

namespace GameKit {

// A room-wide count of how often each of the scene's spawn points was handed out, kept in the
// room property "SPos" (an int array in the spawn points' order). Only the master client hands
// spawn points out.
class NetworkPlayerSpawnPointManager : public Singleton<NetworkPlayerSpawnPointManager>,
                                       public Net::MatchmakingCallbacks,
                                       public Net::InRoomCallbacks {
public:
    // Scene data, in a fixed order.
    void SetSpawnPoints(const std::vector<PlayerSpawnPoint*>& spawnPoints);
    const std::vector<Engine::Ref<PlayerSpawnPoint>>& spawnPoints() const { return _spawnPoints; }

    // The first spawn point not handed out yet, or null (with an error line). With `remove` it
    // counts as handed out from now on, in this frame too.
    PlayerSpawnPoint* FindSpawnPoint(bool remove);

    void OnEnable() override;
    void OnDisable() override;

    void OnCreatedRoom() override;
    void OnLeftRoom() override;
    void OnRoomPropertiesUpdated(const Net::PropertyTable& changed) override;
    void OnMasterClientSwitched(Net::RoomPlayer& newMaster) override;

private:
    bool IsInstance() const { return InstanceDoNotFind() == this; }

    std::vector<Engine::Ref<PlayerSpawnPoint>> _spawnPoints;
    // What this client last sent, until the room's copy catches up with it.
    std::optional<std::vector<std::int32_t>> _sentCounts;
};

}  // namespace GameKit
