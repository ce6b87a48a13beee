#pragma once

#include <string>

namespace Engine {
class World;
}

namespace Content {

// What the engine demo did, for its closing account.
struct EngineDemoReport {
    long frames = 0;
    int spawned = 0;
    int destroyed = 0;
    int scenesLoaded = 0;
    int persistentSurvived = 0;
    int routineSteps = 0;
    int runCount = 0;
    float gameSeconds = 0;
    float spinnerYaw = 0;
};

// Registers the demo's scenes and templates on the world.
void RegisterEngineDemo(Engine::World& world);
// The account gathered since RegisterEngineDemo.
const EngineDemoReport& EngineDemoAccount();

}  // namespace Content
