#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "net/PropertyTable.h"
#include "net/Types.h"

namespace Net {

class Client;

// A participant of the current room. The client owns and updates it; game code reads it and may
// keep a shared_ptr (shared_from_this) past the player's departure.
class RoomPlayer : public std::enable_shared_from_this<RoomPlayer> {
public:
    RoomPlayer(std::int32_t actorNumber, bool isLocal)
        : actorNumber_(actorNumber), isLocal_(isLocal) {}

    // -1 for the local player outside a room.
    std::int32_t actorNumber() const { return actorNumber_; }
    bool isLocal() const { return isLocal_; }
    const std::string& nickname() const { return nickname_; }
    // Empty for other players unless the room publishes user ids.
    const std::string& userId() const { return userId_; }
    // Left the room with a time-to-live and may come back.
    bool isInactive() const { return isInactive_; }
    // The local copy of the player's custom properties.
    const PropertyTable& customProperties() const { return properties_; }

    // "#2 'Ann'" for logs.
    std::string ToString() const;

private:
    friend class Client;
    std::int32_t actorNumber_;
    bool isLocal_;
    std::string nickname_;
    std::string userId_;
    bool isInactive_ = false;
    PropertyTable properties_;
};

using RoomPlayerPtr = std::shared_ptr<RoomPlayer>;

// The current room as this client knows it: a local copy kept up to date by the server's
// broadcasts (or by the client itself offline).
class Room {
public:
    const std::string& name() const { return name_; }
    const LobbyDescriptor& lobby() const { return lobby_; }
    bool isOffline() const { return offline_; }
    bool isOpen() const { return options_.isOpen; }
    bool isVisible() const { return options_.isVisible; }
    std::uint8_t maxPlayers() const { return options_.maxPlayers; }
    std::int32_t playerTtl() const { return options_.playerTtl; }
    std::int32_t emptyRoomTtl() const { return options_.emptyRoomTtl; }
    bool publishUserId() const { return options_.publishUserId; }
    bool cleanupCacheOnLeave() const { return options_.cleanupCacheOnLeave; }
    bool deleteNullProperties() const { return options_.deleteNullProperties; }
    bool broadcastPropertyChangesToAll() const { return options_.broadcastPropertyChangesToAll; }
    const std::vector<PropertyKey>& propertiesListedInLobby() const {
        return options_.lobbyPropertyKeys;
    }
    const PropertyTable& customProperties() const { return options_.roomProperties; }

    std::int32_t masterActorNumber() const { return masterActor_; }
    // Players in actor-number order, inactive ones included.
    const std::vector<RoomPlayerPtr>& players() const { return players_; }
    int playerCount() const { return static_cast<int>(players_.size()); }
    // Null when absent.
    RoomPlayer* GetPlayer(std::int32_t actorNumber) const;

private:
    friend class Client;
    void AddPlayer(RoomPlayerPtr player);
    RoomPlayerPtr RemovePlayer(std::int32_t actorNumber);

    std::string name_;
    LobbyDescriptor lobby_;
    bool offline_ = false;
    RoomCreationOptions options_;
    std::int32_t masterActor_ = 0;
    std::vector<RoomPlayerPtr> players_;
};

}  // namespace Net
