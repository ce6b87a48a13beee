#pragma once

#include "engine/World.h"
#include "net/Client.h"

namespace Net {

// Lets a World drive the client: it services the client at the start of every frame (so
// callbacks arrive on the main thread before the frame's handlers) and tells it about engine
// objects that are going away.
class NetworkSystem : public Engine::WorldSystem {
public:
    Client& client() { return client_; }

    void FrameStart() override { client_.Service(); }
    void ObjectDestroyed(Engine::Object& object) override { client_.ForgetObject(object); }

    // The world's system, added when missing.
    static NetworkSystem& Install(Engine::World& world);
    // The current world's client; null without a current world or without the system.
    static Client* CurrentClient();

private:
    Client client_;
};

}  // namespace Net
