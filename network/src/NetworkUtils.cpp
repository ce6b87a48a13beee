/*
 * Finds players of the current room and derives the owning actor from a view id by integer
 * division: with 1000 ids per actor, view 2001 belongs to actor 2 and view 999 to 0.
 */
#include "network/NetworkUtils.h"

#include <limits>

#include "net/NetworkSystem.h"

namespace GameKit {

// Null when there is no client or it is in no room.
Net::RoomPlayer* NetworkUtils::FindRoomPlayer(std::int32_t actorNumber) {
    const Net::Client* client = Net::NetworkSystem::CurrentClient();
    const Net::Room* room = client != nullptr ? client->currentRoom() : nullptr;
    return room != nullptr ? room->GetPlayer(actorNumber) : nullptr;
}

std::int32_t NetworkUtils::ViewIdToActorNumber(std::int32_t viewId) {
    const Net::Client* client = Net::NetworkSystem::CurrentClient();
    return ViewIdToActorNumber(
        viewId, client != nullptr ? client->viewIdsPerActor() : Net::kViewIdsPerActor);
}

std::int32_t NetworkUtils::ViewIdToActorNumber(std::int32_t viewId, std::int32_t idsPerActor) {
    // Guards the division; the caller gets actor 0.
    if (idsPerActor == 0) {
        return 0;
    }
    if (idsPerActor == -1) {
        // The one quotient that overflows: keep it in range instead of trapping.
        return viewId == std::numeric_limits<std::int32_t>::min()
                   ? std::numeric_limits<std::int32_t>::max()
                   : -viewId;
    }
    return viewId / idsPerActor;
}

}  // namespace GameKit
