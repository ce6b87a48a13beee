/*
 * Places players on a circle around the middle of the hex map, each facing the centre, and has
 * NetworkPlayerManager create their controllers. SpawnPlayer asks FindPlayerSpawnPoint for a pose;
 * that method checks connection, room and grid, turns the player type into a slot and leaves the
 * geometry to SpawnCirclePose. AI slots depend on how many AIs PlayerManager lists at that moment,
 * so the order of spawning decides who stands where.
 */
#include "spawning/PlayerSpawnerManager.h"

#include <algorithm>
#include <cmath>

#include "core/Logger.h"
#include "engine/Mathf.h"
#include "net/Client.h"
#include "network/NetworkClient.h"
#include "network/NetworkPlayerNumbering.h"
#include "players/NetworkPlayerController.h"
#include "players/PlayerManager.h"

using GameKit::Logger::LogError;

void PlayerSpawnerManager::SetHexGrid(GameKit::HexGrid* grid) {
    _hexGrid = grid;
}

GameKit::HexGrid* PlayerSpawnerManager::hexGrid() const {
    return _hexGrid.get();
}

bool PlayerSpawnerManager::SpawnPlayer(PlayerControllerType type) {
    GameKit::NetworkPlayerManager* manager = GameKit::NetworkPlayerManager::Instance();
    if (manager == nullptr) {
        LogError(this, "SpawnPlayer: null NetworkPlayerManager");
        return false;
    }
    // Worked out before the controller is created, so an AI's own controller is not yet part of
    // the count that picks its slot.
    const std::optional<GameKit::SpawnPose> pose = FindPlayerSpawnPoint(type);
    if (!pose) {
        LogError(this, "SpawnPlayer: FindPlayerSpawnPoint failed");
        return false;
    }
    if (manager->SpawnPlayerController(type, *pose) == nullptr) {
        LogError(this, "SpawnPlayer: SpawnPlayerController failed");
        return false;
    }
    return true;
}

GameKit::SpawnPose GameKit::SpawnCirclePose(const HexLayout& layout, int mapSize, int slot,
                                            int slots, float height) {
    const float halfMap = static_cast<float>(mapSize) * 0.5f;
    // The smaller half extent decides, so the circle fits the narrower axis. For a map size of 10,
    // with factors of 2 across and 1.5 along, the half extents are 10 and 7.5 and the radius is
    // 5.625.
    const float radius = 0.75f * std::min(layout.orientation.f0 * layout.size.x * halfMap,
                                          layout.orientation.f3 * layout.size.y * halfMap);
    // Slot 0 lies on +z and slot 1 of 4 is at 90 degrees, on +x. A slot at or past the count wraps
    // around: slot 4 of 4 is 360 degrees and lands on slot 0. The max keeps a count of zero from
    // dividing by zero.
    const float heading = static_cast<float>(slot) / static_cast<float>(std::max(1, slots)) * 360.f;
    const float rad = heading * Engine::Mathf::Deg2Rad;
    SpawnPose pose;
    pose.position = {radius * std::sin(rad), height, radius * std::cos(rad)};
    // The y part is zero, so the player looks level whatever the height.
    Engine::Vector3 towardsCentre{-pose.position.x, 0.f, -pose.position.z};
    // At the centre itself there is no way to face it: keep the slot's heading reversed.
    if (towardsCentre.SqrMagnitude() <= 1e-10f) {
        // A map size of 0 makes the radius 0 and leads here. This is the unit vector that any
        // positive radius would have given after normalizing.
        towardsCentre = {-std::sin(rad), 0.f, -std::cos(rad)};
    }
    pose.rotation = Engine::Quaternion::LookRotation(towardsCentre.Normalized());
    return pose;
}

std::optional<GameKit::SpawnPose> PlayerSpawnerManager::FindPlayerSpawnPoint(
    PlayerControllerType type) {
    const Net::Client* client = GameKit::NetworkClient::Of(world());
    if (client == nullptr || !client->isConnectedAndReady()) {
        LogError(this, "FindPlayerSpawnPoint: not IsConnectedAndReady");
        return std::nullopt;
    }
    const Net::Room* room = client->currentRoom();
    if (room == nullptr) {
        LogError(this, "FindPlayerSpawnPoint: null CurrentRoom");
        return std::nullopt;
    }
    const GameKit::HexGrid* grid = _hexGrid.get();
    if (grid == nullptr) {
        LogError(this, "FindPlayerSpawnPoint: null hexGrid");
        return std::nullopt;
    }
    if (!grid->mapSize()) {
        LogError(this, "FindPlayerSpawnPoint: null mapSize");
        return std::nullopt;
    }
    if (!grid->tilesHexLayout()) {
        LogError(this, "FindPlayerSpawnPoint: null mapHexLayout");
        return std::nullopt;
    }
    // A room that reports 0 as its maximum is treated as having one slot.
    const int slots = std::max(1, static_cast<int>(room->maxPlayers()));

    std::optional<int> index;
    switch (type) {
        case PlayerControllerType::AI:
            // AIs line up behind the people in the room: with two players and one AI already
            // spawned, the next AI gets index 3.
            index = room->playerCount() + GetNumSpawnedAIs();
            break;
        case PlayerControllerType::LocalPlayer: {
            const Net::RoomPlayer* local = client->localPlayer();
            if (local == nullptr) {
                LogError(this, "FindPlayerSpawnPoint: null localPlayer");
                return std::nullopt;
            }
            index = GameKit::NetworkPlayerNumbering::GetPlayerNumber(local);
            break;
        }
    }
    // A type that the switch does not name leaves the index empty and ends here.
    if (!index) {
        LogError(this, "FindPlayerSpawnPoint: invalid index");
        return std::nullopt;
    }
    int slot = *index;
    // Four online: the first two players start opposite each other.
    if (slots == 4 && !client->offlineMode()) {
        if (slot == 1) {
            slot = 2;
        } else if (slot == 2) {
            slot = 1;
        }
    }

    return GameKit::SpawnCirclePose(*grid->tilesHexLayout(), *grid->mapSize(), slot, slots,
                                    _spawnHeight);
}

// An AI is a NetworkPlayerController without a network player; other controller kinds fail the
// cast and are left out. Dead AIs still count, so the index for the next AI does not drop when one
// dies while still listed.
int PlayerSpawnerManager::GetNumSpawnedAIs() const {
    const GameKit::PlayerManager* players = GameKit::PlayerManager::Instance();
    if (players == nullptr) {
        return 0;
    }
    int count = 0;
    for (GameKit::PlayerController* player : players->players()) {
        const auto* network = dynamic_cast<GameKit::NetworkPlayerController*>(player);
        count += network != nullptr && network->GetPlayer() == nullptr ? 1 : 0;
    }
    return count;
}

// Uses the same test for an AI as GetNumSpawnedAIs but leaves out the dead, and plays no part in
// choosing slots.
int PlayerSpawnerManager::GetNumAliveAIs() const {
    const GameKit::PlayerManager* players = GameKit::PlayerManager::Instance();
    if (players == nullptr) {
        return 0;
    }
    int count = 0;
    for (GameKit::PlayerController* player : players->players()) {
        const auto* network = dynamic_cast<GameKit::NetworkPlayerController*>(player);
        count +=
            network != nullptr && network->GetPlayer() == nullptr && !network->isDead() ? 1 : 0;
    }
    return count;
}
