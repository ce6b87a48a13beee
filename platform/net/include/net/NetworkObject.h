#pragma once

#include <cstdint>
#include <string>

#include "engine/Component.h"
#include "net/Room.h"

namespace Net {

class Client;

// The identity of a networked object: its view id, owner and controller. The client adds it (or
// fills the one the template carries) when it creates the object; a scene object may also carry
// one with a fixed id set by code, which then counts as a room object.
class NetworkObject : public Engine::Component {
public:
    std::int32_t viewId() const { return viewId_; }
    // For views placed by code (not instantiated through the client).
    void SetViewId(std::int32_t id) { viewId_ = id; }

    // 0 for room objects.
    std::int32_t ownerActorNumber() const { return ownerActor_; }
    std::int32_t controllerActorNumber() const;
    bool isRoomObject() const { return ownerActor_ == 0; }
    // Null for room objects and when the owner is no longer in the room.
    RoomPlayer* owner() const;
    RoomPlayer* controller() const;
    // This client controls the object; true without any client (offline test scenes).
    bool isMine() const;
    const std::string& templateName() const { return templateName_; }
    // The client that created the object, else the current world's client (may be null).
    Client* client() const;
    bool instantiatedByClient() const { return client_ != nullptr; }

    void OnDestroyed() override;

private:
    friend class Client;
    Client* client_ = nullptr;
    std::int32_t viewId_ = 0;
    std::int32_t ownerActor_ = 0;
    std::string templateName_;
};

}  // namespace Net
