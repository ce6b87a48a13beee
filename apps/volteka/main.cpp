// The game's entry point. Until the game's own scenes exist it runs the engine demo and then the
// game framework demo headless.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "content/EngineDemo.h"
#include "content/FrameworkDemo.h"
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
    const float dt = 1.f / 60.f;
    bool finished = false;
    Content::EngineDemoReport engine;
    {
        Engine::World world;
        Content::RegisterEngineDemo(world);
        world.scenes().LoadSceneImmediate(world.scenes().BuildIndexOf("DemoFirst"));
        while (!world.quitRequested() && Engine::Time::timeAsDouble() < maxSeconds) {
            world.Step(dt);
        }
        finished = world.quitRequested();
        engine = Content::EngineDemoAccount();
        const auto& r = engine;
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
        world.Quit();
    }

    std::printf("Volteka game framework demo\n");
    bool frameworkFinished = false;
    Content::FrameworkDemoReport framework;
    {
        Engine::World world;
        Content::RegisterFrameworkDemo(world);
        world.scenes().LoadSceneImmediate(world.scenes().BuildIndexOf("FrameworkDemo"));
        while (!world.quitRequested() && Engine::Time::timeAsDouble() < maxSeconds) {
            world.Step(dt);
        }
        frameworkFinished = world.quitRequested();
        framework = Content::FrameworkDemoAccount();
        world.Quit();
    }
    const auto Join = [](const std::vector<std::string>& items, const char* separator) {
        std::string out;
        for (const auto& item : items) {
            out += (out.empty() ? "" : separator) + item;
        }
        return out.empty() ? std::string("(none)") : out;
    };
    std::printf("  frames run:            %ld (%.2f s of game time)\n", framework.frames,
                static_cast<double>(framework.gameSeconds));
    std::printf("  game states:           %s\n", Join(framework.states, " -> ").c_str());
    std::printf("  gameplay milestones:   %s\n", Join(framework.milestones, " -> ").c_str());
    for (const auto& [behaviour, received] : framework.notifications) {
        std::printf("  %-22s %s\n", (behaviour + ":").c_str(), Join(received, ", ").c_str());
    }
    std::printf("  score:                 %d (best %d%s)\n", framework.score, framework.bestScore,
                framework.highScoreBeaten ? ", new best" : "");
    std::printf("  level now:             %d\n", framework.level);

    const bool ok = finished && frameworkFinished;
    std::printf(
        "RESULT {\"ok\":%s,\"frames\":%ld,\"spawned\":%d,\"destroyed\":%d,"
        "\"scenesLoaded\":%d,\"runs\":%d,\"frameworkFrames\":%ld,\"score\":%d,"
        "\"bestScore\":%d,\"level\":%d,\"notifications\":%d}\n",
        ok ? "true" : "false", engine.frames, engine.spawned, engine.destroyed, engine.scenesLoaded,
        engine.runCount, framework.frames, framework.score, framework.bestScore, framework.level,
        framework.NotificationCount());
    Engine::Settings::Close();
    return ok ? 0 : 1;
}
