#pragma once

#include <optional>

#include "arena/HexGrid.h"
#include "core/Singleton.h"
#include "engine/Object.h"
#include "spawning/NetworkPlayerManager.h"

namespace GameKit {
// Slot `slot` of `slots` on the start circle of a generated grid (0.75 of the smaller half
// extent of the map), raised by `height`, facing the centre. Slots at or above `slots` wrap.
SpawnPose SpawnCirclePose(const HexLayout& layout, int mapSize, int slot, int slots, float height);
}  // namespace GameKit

// Places the cars on a circle around the arena's centre, facing it: a player's car at its
// player number's slot, an AI car after the players and the AIs spawned before it.
class PlayerSpawnerManager : public GameKit::Singleton<PlayerSpawnerManager> {
public:
    using PlayerControllerType = GameKit::NetworkPlayerManager::PlayerControllerType;

    static constexpr float kDefaultSpawnHeight = 1.125f;

    // Scene data.
    void SetHexGrid(GameKit::HexGrid* grid);
    GameKit::HexGrid* hexGrid() const;
    void SetSpawnHeight(float height) { _spawnHeight = height; }
    float spawnHeight() const { return _spawnHeight; }

    // False (with an error line) when no car was created.
    bool SpawnPlayer(PlayerControllerType type);
    // None (with an error line) when the room, the grid or the slot is not known.
    std::optional<GameKit::SpawnPose> FindPlayerSpawnPoint(PlayerControllerType type);
    // Registered cars that belong to the room.
    int GetNumSpawnedAIs() const;
    int GetNumAliveAIs() const;
    void AddSpawnedPlayers(PlayerControllerType type) { (void)type; }

private:
    Engine::Ref<GameKit::HexGrid> _hexGrid;
    float _spawnHeight = kDefaultSpawnHeight;
};
