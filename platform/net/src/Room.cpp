/*
 * Keeps a room's players sorted by actor number and finds, adds and removes them.
 */
#include "net/Room.h"

#include <fmt/format.h>

#include <algorithm>

namespace Net {

std::string RoomPlayer::ToString() const {
    return fmt::format("#{} '{}'", actorNumber_, nickname_);
}

RoomPlayer* Room::GetPlayer(std::int32_t actorNumber) const {
    for (const RoomPlayerPtr& p : players_) {
        if (p->actorNumber() == actorNumber) {
            return p.get();
        }
    }
    return nullptr;
}

void Room::AddPlayer(RoomPlayerPtr player) {
    // The binary search needs the list already sorted: 3 goes between 2 and 5. Inserting elsewhere
    // would break that order.
    const auto at = std::lower_bound(
        players_.begin(), players_.end(), player->actorNumber(),
        [](const RoomPlayerPtr& p, std::int32_t actor) { return p->actorNumber() < actor; });
    players_.insert(at, std::move(player));
}

RoomPlayerPtr Room::RemovePlayer(std::int32_t actorNumber) {
    for (auto it = players_.begin(); it != players_.end(); ++it) {
        if ((*it)->actorNumber() == actorNumber) {
            // Taken before the erase, which destroys the list's own element.
            RoomPlayerPtr p = *it;
            players_.erase(it);
            return p;
        }
    }
    return nullptr;
}

}  // namespace Net
