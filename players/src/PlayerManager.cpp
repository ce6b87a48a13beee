/*
 * Holds the registry of players by instance id and announces arrivals and departures. Controllers
 * add and remove themselves as they are enabled and disabled.
 */
#include "players/PlayerManager.h"

#include "players/PlayerController.h"

namespace GameKit {

void PlayerManager::Add(PlayerController* player) {
    if (Instance() != this || player == nullptr) {
        return;
    }
    // A player already present is not announced twice.
    if (!_players.emplace(player->GetInstanceId(), Engine::Ref<PlayerController>(player)).second) {
        return;
    }
    onPlayerAdded.Invoke(*player);
}

void PlayerManager::Remove(PlayerController* player) {
    // Erased before the event, so handlers find the player already gone.
    if (player == nullptr || _players.erase(player->GetInstanceId()) == 0) {
        return;
    }
    onPlayerRemoved.Invoke(*player);
}

std::vector<PlayerController*> PlayerManager::players() const {
    std::vector<PlayerController*> out;
    out.reserve(_players.size());
    for (const auto& [id, player] : _players) {
        // Entries whose player no longer exists are skipped, so numPlayers can be lower than the
        // size of the map.
        if (PlayerController* p = player.get()) {
            out.push_back(p);
        }
    }
    return out;
}

int PlayerManager::numPlayers() const {
    return static_cast<int>(players().size());
}

int PlayerManager::numPlayersAlive() const {
    int alive = 0;
    for (const auto& [id, player] : _players) {
        if (const PlayerController* p = player.get(); p != nullptr && !p->isDead()) {
            ++alive;
        }
    }
    return alive;
}

bool PlayerManager::Contains(const PlayerController* player) const {
    return player != nullptr && _players.contains(player->GetInstanceId());
}

}  // namespace GameKit
