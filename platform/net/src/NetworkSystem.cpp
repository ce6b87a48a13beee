#include "net/NetworkSystem.h"

namespace Net {

NetworkSystem& NetworkSystem::Install(Engine::World& world) {
    if (auto* existing = world.GetSystem<NetworkSystem>()) {
        return *existing;
    }
    return world.AddSystem<NetworkSystem>();
}

Client* NetworkSystem::CurrentClient() {
    Engine::World* world = Engine::World::CurrentOrNull();
    if (world == nullptr) {
        return nullptr;
    }
    auto* system = world->GetSystem<NetworkSystem>();
    return system != nullptr ? &system->client() : nullptr;
}

}  // namespace Net
