#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "net/ByteSlice.h"
#include "net/PropertyTable.h"
#include "net/Room.h"
#include "net/Types.h"

namespace Net {

class NetworkObject;

// A room as a lobby lists it.
struct RoomListing {
    std::string name;
    int playerCount = 0;
    int maxPlayers = 0;
    bool isOpen = true;
    // Only the keys the room lists for the lobby.
    PropertyTable customProperties;
};

struct FriendStatus {
    std::string userId;
    bool isOnline = false;
    std::string room;
};

struct LobbyStatistics {
    LobbyDescriptor lobby;
    int playerCount = 0;
    int roomCount = 0;
};

// A received event. With pooled event buffers a byte payload arrives as a ByteSlice from the
// client's pool: release it when done (it also goes back by itself after the dispatch).
struct ReceivedEvent {
    std::uint8_t code = 0;
    // Actor number of the sender; 0 when the server sent it.
    std::int32_t sender = 0;
    std::variant<std::monostate, std::vector<std::uint8_t>, ByteSlice, PropertyTable> content;

    // The payload bytes of a byte-array or slice payload; empty otherwise.
    std::span<const std::uint8_t> bytes() const;
    const PropertyTable* table() const { return std::get_if<PropertyTable>(&content); }
    ByteSlice* slice() { return std::get_if<ByteSlice>(&content); }
};

// Base of every callback interface; the client finds the interfaces of a target it is given.
class CallbackTarget {
public:
    virtual ~CallbackTarget() = default;
};

class ConnectionCallbacks : public virtual CallbackTarget {
public:
    virtual void OnConnected() {}
    virtual void OnConnectedToMaster() {}
    virtual void OnDisconnected(DisconnectCause cause) { (void)cause; }
    // One server, no regions: never raised by this client.
    virtual void OnRegionListReceived(const std::vector<std::string>& regions) { (void)regions; }
    // No custom authentication service: never raised by this client.
    virtual void OnCustomAuthenticationResponse(const PropertyTable& data) { (void)data; }
    virtual void OnCustomAuthenticationFailed(const std::string& message) { (void)message; }
};

class LobbyCallbacks : public virtual CallbackTarget {
public:
    virtual void OnJoinedLobby() {}
    virtual void OnLeftLobby() {}
    virtual void OnRoomListUpdate(const std::vector<RoomListing>& rooms) { (void)rooms; }
    // Never raised by this client.
    virtual void OnLobbyStatisticsUpdate(const std::vector<LobbyStatistics>& statistics) {
        (void)statistics;
    }
};

class MatchmakingCallbacks : public virtual CallbackTarget {
public:
    // No friend lists: never raised by this client.
    virtual void OnFriendListUpdate(const std::vector<FriendStatus>& friends) { (void)friends; }
    virtual void OnCreatedRoom() {}
    virtual void OnCreateRoomFailed(std::int16_t code, const std::string& message) {
        (void)code;
        (void)message;
    }
    virtual void OnJoinedRoom() {}
    virtual void OnJoinRoomFailed(std::int16_t code, const std::string& message) {
        (void)code;
        (void)message;
    }
    virtual void OnJoinRandomRoomFailed(std::int16_t code, const std::string& message) {
        (void)code;
        (void)message;
    }
    virtual void OnLeftRoom() {}
};

class InRoomCallbacks : public virtual CallbackTarget {
public:
    virtual void OnPlayerEntered(RoomPlayer& player) { (void)player; }
    // The player is already out of the room's list (or marked inactive) when this runs.
    virtual void OnPlayerLeft(RoomPlayer& player) { (void)player; }
    virtual void OnRoomPropertiesUpdated(const PropertyTable& changed) { (void)changed; }
    virtual void OnPlayerPropertiesUpdated(RoomPlayer& target, const PropertyTable& changed) {
        (void)target;
        (void)changed;
    }
    virtual void OnMasterClientSwitched(RoomPlayer& newMaster) { (void)newMaster; }
};

class EventCallback : public virtual CallbackTarget {
public:
    virtual void OnEvent(ReceivedEvent& event) = 0;
};

class ErrorInfoCallback : public virtual CallbackTarget {
public:
    // A request the server refused, or a notice from the server.
    virtual void OnErrorInfo(const std::string& info) = 0;
};

class WebRpcCallback : public virtual CallbackTarget {
public:
    // No web services behind this server: never raised by this client.
    virtual void OnWebRpcResponse(const PropertyTable& response) { (void)response; }
};

// Implemented by components on a networked object's scene object; the client calls them on the
// components of the object concerned (no registration).
class NetworkObjectCallbacks {
public:
    virtual ~NetworkObjectCallbacks() = default;
    // Ownership cannot be requested from this service: never raised by this client.
    virtual void OnOwnershipRequest(NetworkObject& view, RoomPlayer* requestingPlayer) {
        (void)view;
        (void)requestingPlayer;
    }
    virtual void OnOwnershipTransfered(NetworkObject& view, RoomPlayer* previousOwner) {
        (void)view;
        (void)previousOwner;
    }
    // A player's object that outlives its owner passes to the room (owner none).
    virtual void OnOwnerChange(RoomPlayer* newOwner, RoomPlayer* previousOwner) {
        (void)newOwner;
        (void)previousOwner;
    }
    virtual void OnControllerChange(RoomPlayer* newController, RoomPlayer* previousController) {
        (void)newController;
        (void)previousController;
    }
    // Just before the client removes the object.
    virtual void OnBeforeNetworkDestroy(NetworkObject& view) { (void)view; }
};

}  // namespace Net
