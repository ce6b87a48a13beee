#pragma once

#include <cstdint>

#include "net/Room.h"

namespace GameKit {

class NetworkUtils {
public:
    // The current room's player with that actor number; null without a room or such a player.
    static Net::RoomPlayer* FindRoomPlayer(std::int32_t actorNumber);

    // The actor whose id range holds `viewId`, with the current client's ids per actor.
    static std::int32_t ViewIdToActorNumber(std::int32_t viewId);
    // With `idsPerActor` ids per actor: 0 gives 0, -1 gives -viewId, otherwise the quotient.
    static std::int32_t ViewIdToActorNumber(std::int32_t viewId, std::int32_t idsPerActor);
};

}  // namespace GameKit
