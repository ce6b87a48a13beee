/*
 * Answers who owns and who controls a networked object, and whether that is the local player.
 * Queries go through client(), which falls back to the current world's client, and from there to
 * its room. Without a room the player lookups give null.
 */
#include "net/NetworkObject.h"

#include "net/Client.h"
#include "net/NetworkSystem.h"

namespace Net {

Client* NetworkObject::client() const {
    return client_ != nullptr ? client_ : NetworkSystem::CurrentClient();
}

std::int32_t NetworkObject::controllerActorNumber() const {
    if (client_ != nullptr) {
        if (auto it = client_->objects_.find(viewId_); it != client_->objects_.end()) {
            return it->second.controllerActor;
        }
    }
    // A view placed by code belongs to the room, so the master client controls it.
    const Client* c = client();
    const Room* room = c != nullptr ? c->currentRoom() : nullptr;
    return room != nullptr ? room->masterActorNumber() : 0;
}

RoomPlayer* NetworkObject::owner() const {
    const Client* c = client();
    const Room* room = c != nullptr ? c->currentRoom() : nullptr;
    return room != nullptr && ownerActor_ != 0 ? room->GetPlayer(ownerActor_) : nullptr;
}

RoomPlayer* NetworkObject::controller() const {
    const Client* c = client();
    const Room* room = c != nullptr ? c->currentRoom() : nullptr;
    return room != nullptr ? room->GetPlayer(controllerActorNumber()) : nullptr;
}

// With no client at all the answer is true; in a room it rests on the controller's number alone,
// not on the owner.
bool NetworkObject::isMine() const {
    const Client* c = client();
    if (c == nullptr) {
        return true;
    }
    if (!c->inRoom()) {
        // Outside a room nobody else can claim it.
        return client_ == nullptr;
    }
    return controllerActorNumber() == c->localPlayer()->actorNumber();
}

void NetworkObject::OnDestroyed() {
    if (client_ != nullptr) {
        auto it = client_->objects_.find(viewId_);
        // The id may by now belong to another instance, whose entry must survive, so the entry is
        // erased only if it still refers to this object.
        if (it != client_->objects_.end() && it->second.view.id() == GetInstanceId()) {
            client_->objects_.erase(it);
        }
        client_ = nullptr;
    }
}

}  // namespace Net
