/*
 * Reaches the network client through the NetworkSystem; Of returns null for a world without that
 * system, while Install sets it up and returns its client.
 */
#include "network/NetworkClient.h"

#include "net/NetworkSystem.h"

namespace GameKit::NetworkClient {

Net::Client* Of(const Engine::World& world) {
    auto* system = world.GetSystem<Net::NetworkSystem>();
    return system != nullptr ? &system->client() : nullptr;
}

Net::Client* Current() {
    return Net::NetworkSystem::CurrentClient();
}

Net::Client& Install(Engine::World& world) {
    return Net::NetworkSystem::Install(world).client();
}

}  // namespace GameKit::NetworkClient
