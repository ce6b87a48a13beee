#pragma once

namespace Engine {
class World;
}

namespace Content {

struct ClassicMatchSceneOptions {
    // The local car drives itself with the AI brain.
    bool bot = false;
    int mapSize = 50;
    int numPlayers = 4;
    // The network manager enters the offline room at start (online runs reboot into a room
    // instead).
    bool autoPlayOffline = true;
    bool verbose = false;
};

// Registers the tile and car templates and the classic match scene as build index 0. The scene
// brings the persistent managers the first time it loads: network manager and simulation,
// loading screen, remote configuration, player numbering, timers and the car registry.
void RegisterClassicMatchScene(Engine::World& world, const ClassicMatchSceneOptions& options);

}  // namespace Content
