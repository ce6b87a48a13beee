/*
 * Hands out spawn points in a networked room by keeping one integer per point in a room property,
 * where 0 means free. OnCreatedRoom writes the zeros, so the list of points has to be set before
 * the room is made; an index in the array and in _spawnPoints stands for the same point.
 * FindSpawnPoint runs on the master client, takes the first zero and, when asked to remove it,
 * raises that count and sends the whole array back. Until the room shows that array, _sentCounts
 * stands in for the room's copy.
 */
#include "spawning/NetworkPlayerSpawnPointManager.h"

#include <algorithm>

#include "core/Logger.h"
#include "net/Client.h"
#include "network/NetworkClient.h"
#include "network/NetworkCodes.h"

namespace GameKit {

namespace {

const Net::PropertyKey& SpawnPointsKey() {
    static const Net::PropertyKey key(NetworkCodes::Property::SpawnPoints);
    return key;
}

}  // namespace

void NetworkPlayerSpawnPointManager::SetSpawnPoints(
    const std::vector<PlayerSpawnPoint*>& spawnPoints) {
    _spawnPoints.assign(spawnPoints.begin(), spawnPoints.end());
}

void NetworkPlayerSpawnPointManager::OnEnable() {
    // A twin the singleton rule is removing must not hear anything meanwhile.
    if (!IsInstance()) {
        return;
    }
    if (Net::Client* client = NetworkClient::Of(world())) {
        client->AddCallbackTarget(this);
    }
}

void NetworkPlayerSpawnPointManager::OnDisable() {
    if (Net::Client* client = NetworkClient::Of(world())) {
        client->RemoveCallbackTarget(this);
    }
}

void NetworkPlayerSpawnPointManager::OnCreatedRoom() {
    // Dropped before the client check, so counts sent to an earlier room can't leak into this one
    // even when the method returns early.
    _sentCounts.reset();
    Net::Client* client = NetworkClient::Of(world());
    if (client == nullptr) {
        return;
    }
    Net::PropertyTable changes;
    // Three points give {0, 0, 0}; the length is fixed here and SetSpawnPoints does not resize the
    // property later.
    changes.Set(SpawnPointsKey(), std::vector<std::int32_t>(_spawnPoints.size(), 0));
    client->SetRoomProperties(changes);
}

void NetworkPlayerSpawnPointManager::OnLeftRoom() {
    _sentCounts.reset();
}

void NetworkPlayerSpawnPointManager::OnMasterClientSwitched(Net::RoomPlayer& newMaster) {
    (void)newMaster;
    _sentCounts.reset();
}

void NetworkPlayerSpawnPointManager::OnRoomPropertiesUpdated(const Net::PropertyTable& changed) {
    if (!_sentCounts) {
        return;
    }
    const Net::PropertyValue* value = changed.Find(SpawnPointsKey());
    const auto* counts = value != nullptr ? value->TryGet<std::vector<std::int32_t>>() : nullptr;
    // The whole array has to match. After sending {1, 0} and then {1, 1}, an update carrying {1,
    // 0} leaves _sentCounts in place, so the second point is not handed out twice.
    if (counts != nullptr && *counts == *_sentCounts) {
        // The room caught up with the last send.
        _sentCounts.reset();
    }
}

PlayerSpawnPoint* NetworkPlayerSpawnPointManager::FindSpawnPoint(bool remove) {
    Net::Client* client = NetworkClient::Of(world());
    if (client == nullptr || !client->isConnectedAndReady()) {
        Logger::LogError(this, "FindSpawnPoint: not IsConnectedAndReady");
        return nullptr;
    }
    const Net::Room* room = client->currentRoom();
    if (room == nullptr) {
        Logger::LogError(this, "FindSpawnPoint: null CurrentRoom");
        return nullptr;
    }
    if (!client->isMasterClient()) {
        Logger::LogError(this, "FindSpawnPoint: not IsMasterClient");
        return nullptr;
    }
    const Net::PropertyValue* value = room->customProperties().Find(SpawnPointsKey());
    if (value == nullptr) {
        Logger::LogError(this, "FindSpawnPoint: null CustomProperties");
        return nullptr;
    }
    const auto* stored = value->TryGet<std::vector<std::int32_t>>();
    if (stored == nullptr) {
        Logger::LogError(this, "FindSpawnPoint: invalid CustomProperties");
        return nullptr;
    }
    // The room's copy lags behind this client's own sends.
    std::vector<std::int32_t> counts = _sentCounts ? *_sentCounts : *stored;
    // With {1, 0, 0} this stops at index 1. When remove is false nothing is raised, so the next
    // call can return the same point.
    const auto free = std::find(counts.begin(), counts.end(), 0);
    if (free == counts.end()) {
        Logger::LogError(this, "FindSpawnPoint: no spawn point");
        return nullptr;
    }
    const auto index = static_cast<std::size_t>(free - counts.begin());
    PlayerSpawnPoint* spawnPoint =
        index < _spawnPoints.size() ? _spawnPoints[index].get() : nullptr;
    // Null when the array is longer than the list or the point no longer exists. The search does
    // not go on to a later free point.
    if (spawnPoint == nullptr) {
        Logger::LogError(this, "FindSpawnPoint: invalid spawn point");
        return nullptr;
    }
    if (remove) {
        ++counts[index];
        Net::PropertyTable changes;
        changes.Set(SpawnPointsKey(), counts);
        client->SetRoomProperties(changes);
        // Stored after the send, so an update raised inside SetRoomProperties can't be matched
        // against it; the comparison that follows covers that case.
        _sentCounts = std::move(counts);
        // Offline the room applied it at once: nothing left to wait for.
        if (const auto* now = room->customProperties().Find(SpawnPointsKey());
            now != nullptr && *now == Net::PropertyValue(*_sentCounts)) {
            _sentCounts.reset();
        }
    }
    return spawnPoint;
}

}  // namespace GameKit
