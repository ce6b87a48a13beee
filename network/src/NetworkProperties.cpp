/*
 * Reads and writes custom properties of the current room and its players through the process's
 * current client. Reads look in the tables held by the room and player objects, while writes pack
 * one key into a PropertyTable and hand it to the client. Failures are logged and returned as null
 * or false rather than thrown. EqualsForAllPlayers builds on GetPlayer to compare one key across
 * the whole room.
 */
#include "network/NetworkProperties.h"

#include "core/Logger.h"
#include "net/NetworkSystem.h"

namespace GameKit {

namespace {
void Error(const std::string& message) {
    Logger::LogError(nullptr, message);
}
}  // namespace

Net::Client* NetworkProperties::client() {
    return Net::NetworkSystem::CurrentClient();
}

const Net::RoomPlayer* NetworkProperties::LocalPlayer() {
    const Net::Client* c = client();
    return c != nullptr ? c->localPlayer() : nullptr;
}

void NetworkProperties::LogInvalidType(const char* operation) {
    Error(std::string("NetworkProperties::") + operation + ": invalid type");
}

// Null has two meanings: a failed precondition, which is logged, or a key that is not set, which
// is not. The pointer leads to the value found in the room's table, so use it at once rather than
// keep it across updates.
const Net::PropertyValue* NetworkProperties::FindRoom(const Net::PropertyKey& key) {
    const Net::Client* c = client();
    if (c == nullptr || !c->isConnectedAndReady()) {
        Error("NetworkProperties::GetRoom: not IsConnectedAndReady");
        return nullptr;
    }
    const Net::Room* room = c->currentRoom();
    if (room == nullptr) {
        Error("NetworkProperties::GetRoom: null CurrentRoom");
        return nullptr;
    }
    return room->customProperties().Find(key);
}

// Unlike FindRoom this needs no connection, as it only looks at the player object it is given. A
// missing key gives null without a log entry.
const Net::PropertyValue* NetworkProperties::FindPlayer(const Net::RoomPlayer* player,
                                                        const Net::PropertyKey& key) {
    if (player == nullptr) {
        Error("NetworkProperties::GetPlayer: null player");
        return nullptr;
    }
    return player->customProperties().Find(key);
}

bool NetworkProperties::GetPlayer(const Net::RoomPlayer* player, const Net::PropertyKey& key,
                                  Net::PropertyValue& value) {
    // Cleared first, so that after a false result the caller holds an empty value and not one left
    // from an earlier call.
    value = Net::PropertyValue();
    const Net::PropertyValue* stored = FindPlayer(player, key);
    if (stored == nullptr) {
        return false;
    }
    value = *stored;
    return true;
}

// Checks the connection before the room, so the log names the first condition that failed. True
// means that the client accepted the call.
bool NetworkProperties::SetRoomValue(const Net::PropertyKey& key, Net::PropertyValue value) {
    Net::Client* c = client();
    if (c == nullptr || !c->isConnectedAndReady()) {
        Error("NetworkProperties::SetRoom: not IsConnectedAndReady");
        return false;
    }
    if (c->currentRoom() == nullptr) {
        Error("NetworkProperties::SetRoom: null CurrentRoom");
        return false;
    }
    Net::PropertyTable changes;
    changes.Set(key, std::move(value));
    if (!c->SetRoomProperties(changes)) {
        Error("NetworkProperties::SetRoom: SetCustomProperties failed");
        return false;
    }
    return true;
}

bool NetworkProperties::SetPlayerValue(const Net::RoomPlayer* player, const Net::PropertyKey& key,
                                       Net::PropertyValue value) {
    if (player == nullptr) {
        Error("NetworkProperties::SetPlayer: null player");
        return false;
    }
    Net::Client* c = client();
    Net::PropertyTable changes;
    changes.Set(key, std::move(value));
    // A missing client and a refused call share one message. The null test must come first,
    // because the second half dereferences the client.
    if (c == nullptr || !c->SetPlayerProperties(*player, changes)) {
        Error("NetworkProperties::SetPlayer: SetCustomProperties failed");
        return false;
    }
    return true;
}

// The flag chooses between the client's local-only removal and its ordinary clearing call. Without
// a client this is a silent no-op, unlike the setters.
void NetworkProperties::RemoveAllForLocalPlayer(bool localOnly) {
    Net::Client* c = client();
    if (c == nullptr) {
        return;
    }
    if (localOnly) {
        c->RemoveLocalPlayerPropertiesLocally();
    } else {
        c->ClearLocalPlayerProperties();
    }
}

// True only if each player has the key set and its value equals the given one. With three players
// and two matches the result is false. An unset key never matches, not even an empty value,
// because GetPlayer returns false first.
bool NetworkProperties::EqualsForAllPlayers(const Net::PropertyKey& key,
                                            const Net::PropertyValue& value) {
    const Net::Client* c = client();
    const Net::Room* room = c != nullptr ? c->currentRoom() : nullptr;
    int players = 0;
    int locals = 0;
    int matches = 0;
    if (room != nullptr) {
        for (const Net::RoomPlayerPtr& player : room->players()) {
            if (player == nullptr) {
                continue;
            }
            ++players;
            if (player->isLocal()) {
                ++locals;
            }
            Net::PropertyValue stored;
            if (GetPlayer(player.get(), key, stored) && stored == value) {
                ++matches;
            }
        }
    }
    // Without a room all counts stay zero. Zero matches out of zero players would pass the
    // comparison, so that case is kept out here and reported as an error, as is a player list
    // without the local player.
    if (locals > 0 && players > 0) {
        return matches >= players;
    }
    Error("NetworkProperties::EqualsForAllPlayers: no players");
    return false;
}

}  // namespace GameKit
