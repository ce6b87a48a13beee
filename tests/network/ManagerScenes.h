/*
 * Gives tests a small two-scene game around a NetworkManager, stepped through the inherited
 * fixture. A test sets the options, calls RegisterScenes and then one of the start methods, which
 * loads the first scene and hands back the manager. The scene builders run at load time, not at
 * registration, so they see the options as they are then. The log helpers search what the manager
 * has written.
 */
#pragma once

#include <functional>

#include "NetworkFixture.h"
#include "engine/Event.h"
#include "network/NetworkManager.h"
#include "render/Camera.h"
#include "render/RenderSystem.h"
#include "ui/Image.h"

namespace Testing {

// A build list like the game's: "Start" (index 0) carries the network manager, "Online"
// (index 1) is the online scene. Reloading "Start" makes a twin manager that must go quietly.
class ManagerSceneTest : public NetworkWorldTest {
protected:
    using NetworkManager = GameKit::NetworkManager;

    // Registration order decides the build indices, so "Start" must be registered before "Online"
    // for the default index of 1 to name the online scene.
    void RegisterScenes(int onlineSceneBuildIndex = 1) {
        settings = &MakeNetworkSettings(world, onlineSceneBuildIndex);
        world.scenes().Register("Start", [this](Engine::World& w) {
            auto& manager = w.CreateObject("NetworkManager").AddComponent<NetworkManager>();
            manager.SetNetworkSettings(settings);
            manager.SetLog(true);
            // The hook runs after the settings and logging are applied, so a test can override
            // either. It runs again for the twin manager when "Start" is reloaded.
            if (configure) {
                configure(manager);
            }
            if (withLoadingScreen) {
                Engine::SceneObject& camera = w.CreateObject("Main Camera");
                camera.SetTag("MainCamera");
                camera.AddComponent<Engine::Camera>();
                Engine::SceneObject& screen = w.CreateObject("LoadingScreen");
                auto& loading = screen.AddComponent<GameKit::LoadingScreen>();
                Engine::SceneObject& cover = w.CreateObject("Cover", &screen.transform());
                loading.SetRoot(&cover);
                loading.SetRawImage(&cover.AddComponent<Engine::UI::RawImage>());
            }
        });
        world.scenes().Register("Online", [](Engine::World& w) { w.CreateObject("OnlineScene"); });
    }

    // The null check is an EXPECT because an ASSERT cannot be used in a function that returns a
    // value.
    NetworkManager& Start() {
        if (withLoadingScreen) {
            Engine::RenderSystem::Of(world);
        }
        world.scenes().LoadSceneImmediate(0);
        NetworkManager* manager = NetworkManager::Instance();
        EXPECT_NE(manager, nullptr);
        return *manager;
    }

    // Starts the game and waits for the offline room of the first frame.
    NetworkManager& StartOffline() {
        // This relies on the manager going offline by itself; with auto play turned off in the
        // configure hook the wait runs into its deadline.
        NetworkManager& manager = Start();
        EXPECT_TRUE(
            StepUntil([&] { return manager.state() == NetworkManager::State::OfflineRoom; }));
        return manager;
    }

    // The state alone is not enough, because the manager can report the wanted state while it is
    // still busy with an operation.
    bool StepUntilIdleIn(NetworkManager& manager, NetworkManager::State state,
                         double seconds = 10.0) {
        return StepUntil([&] { return !manager.isBusy() && manager.state() == state; }, seconds);
    }

    int LogCount(const std::string& message) {
        return log().Count(Engine::LogType::Info, "GameKit::NetworkManager: " + message);
    }
    bool LoggedError(const std::string& message) {
        return log().Contains(Engine::LogType::Error, "GameKit::NetworkManager: " + message);
    }

    // Stays null until RegisterScenes has made the assets.
    GameKit::NetworkSettings* settings = nullptr;
    std::function<void(NetworkManager&)> configure;
    bool withLoadingScreen = false;
};

}  // namespace Testing
