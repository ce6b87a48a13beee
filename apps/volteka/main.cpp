// The game's entry point. Until the game's own scenes exist it runs the engine demo headless.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "content/EngineDemo.h"
#include "engine/Application.h"
#include "engine/Log.h"
#include "engine/Random.h"
#include "engine/Settings.h"
#include "engine/World.h"

namespace {

std::filesystem::path DefaultDataDir() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && *xdg != '\0') {
        return std::filesystem::path(xdg) / "volteka";
    }
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        return std::filesystem::path(home) / ".local" / "share" / "volteka";
    }
    return std::filesystem::temp_directory_path() / "volteka";
}

bool HasDisplay() {
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x != nullptr && *x != '\0') || (wayland != nullptr && *wayland != '\0');
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Volteka"};
    bool headless = false;
    unsigned seed = 1;
    std::string dataDir = DefaultDataDir().string();
    double maxSeconds = 60.0;
    app.add_flag("--headless", headless, "Run without a window, GPU or audio device");
    app.add_option("--seed", seed, "Seed of the random generator");
    app.add_option("--data-dir", dataDir, "Folder of the persisted settings");
    app.add_option("--max-seconds", maxSeconds, "Stop after this much game time")
        ->check(CLI::PositiveNumber);
    CLI11_PARSE(app, argc, argv);

    if (!headless && !HasDisplay()) {
        headless = true;
    }
    Engine::Application::SetHeadless(headless);
    Engine::Random::InitState(seed);
    Engine::Settings::Open(std::filesystem::path(dataDir) / "settings.db");

    std::printf("Volteka engine demo (%s, seed %u)\n", headless ? "headless" : "no window yet",
                seed);
    bool finished = false;
    {
        Engine::World world;
        Content::RegisterEngineDemo(world);
        world.scenes().LoadSceneImmediate(world.scenes().BuildIndexOf("DemoFirst"));
        const float dt = 1.f / 60.f;
        while (!world.quitRequested() && Engine::Time::timeAsDouble() < maxSeconds) {
            world.Step(dt);
        }
        finished = world.quitRequested();
        const auto& r = Content::EngineDemoAccount();
        std::printf("  frames run:            %ld (%.2f s of game time)\n", r.frames,
                    static_cast<double>(r.gameSeconds));
        std::printf("  crates spawned:        %d from the \"Crate\" template\n", r.spawned);
        std::printf("  crates destroyed:      %d (oldest first, then with their scene)\n",
                    r.destroyed);
        std::printf("  routine steps:         %d\n", r.routineSteps);
        std::printf("  scene loads seen:      %d\n", r.scenesLoaded);
        std::printf("  persistent survivors:  %d\n", r.persistentSurvived);
        std::printf("  spinner yaw:           %.1f degrees\n", static_cast<double>(r.spinnerYaw));
        std::printf("  runs in this data dir: %d\n", r.runCount);
        std::printf(
            "RESULT {\"ok\":%s,\"frames\":%ld,\"spawned\":%d,\"destroyed\":%d,"
            "\"scenesLoaded\":%d,\"runs\":%d}\n",
            finished ? "true" : "false", r.frames, r.spawned, r.destroyed, r.scenesLoaded,
            r.runCount);
        world.Quit();
    }
    Engine::Settings::Close();
    return finished ? 0 : 1;
}
