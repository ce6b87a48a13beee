/*
 * Tells whether every player in the current room has a true value under one custom property key,
 * stopping at the first that is absent or false. Conditions under which the question cannot be
 * answered also give false, but are logged as errors.
 */
#include "network/NetworkPlayerCustomProperty.h"

namespace GameKit {

bool NetworkPlayerCustomPropertyLevelLoaded::IsLevelLoadedForAllPlayers() {
    auto error = [](const char* reason) {
        Logger::LogError(nullptr, std::string("NetworkPlayerCustomPropertyLevelLoaded::"
                                              "IsLevelLoadedForAllPlayers: ") +
                                      reason);
        return false;
    };
    const Net::Client* client = NetworkClient::Current();
    if (client == nullptr || !client->isConnectedAndReady()) {
        return error("not IsConnectedAndReady");
    }
    const Net::Room* room = client->currentRoom();
    if (room == nullptr) {
        return error("null CurrentRoom");
    }
    if (room->players().empty()) {
        return error("no players");
    }
    for (const Net::RoomPlayerPtr& player : room->players()) {
        if (player == nullptr) {
            continue;
        }
        const Net::PropertyValue* value = player->customProperties().Find(PropertyKey);
        // A missing value means the player has not reported yet, an ordinary state while waiting,
        // so it gives false without a log entry.
        if (value == nullptr) {
            return false;
        }
        // A value of another type is logged, since waiting longer would not turn it into a bool.
        const bool* loaded = value->TryGet<bool>();
        if (loaded == nullptr) {
            return error("invalid property type");
        }
        if (!*loaded) {
            return false;
        }
    }
    return true;
}

}  // namespace GameKit
