#include "net/NetworkSystem.h"

namespace Net {

NetworkSystem& NetworkSystem::Install(Engine::World& world) {
    if (auto* existing = world.GetSystem<NetworkSystem>()) {
        return *existing;
    }
    NetworkSystem& system = world.AddSystem<NetworkSystem>();
    // Offline the room's clock is the world's: the system lives no longer than its world.
    system.client().SetOfflineClock(
        [&world] { return static_cast<std::int64_t>(world.clock().unscaledTime * 1000.0); });
    return system;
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
