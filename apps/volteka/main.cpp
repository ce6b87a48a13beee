// The game's entry point. Until the match flow is whole, a run plays the game's headless demos.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Demos.h"
#include "engine/Application.h"
#include "engine/Log.h"
#include "engine/Random.h"
#include "engine/Settings.h"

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
    double maxSeconds = 180.0;
    std::string demo = "all";
    std::vector<std::string> demoChoices = Demos::Names();
    demoChoices.push_back("all");
    app.add_flag("--headless", headless, "Run without a window, GPU or audio device");
    app.add_option("--seed", seed, "Seed of the random generator");
    app.add_option("--data-dir", dataDir, "Folder of the persisted settings");
    app.add_option("--max-seconds", maxSeconds, "Stop each run after this much game time")
        ->check(CLI::PositiveNumber);
    app.add_option("--demo", demo, "Which headless run to play")->check(CLI::IsMember(demoChoices));
    int frames = 0;
    std::string screenshot;
    app.add_option("--frames", frames, "Windowed: stop after this many frames")
        ->check(CLI::NonNegativeNumber);
    app.add_option("--screenshot", screenshot, "Windowed: save the last frame as a PNG");
    std::string online;
    std::string server;
    std::string configUrl;
    app.add_option("--online", online, "Reboot into online play: quick, create or join:ROOM");
    app.add_option("--server", server, "The game server, HOST:PORT (default 127.0.0.1:5055)");
    app.add_option("--config-url", configUrl,
                   "The remote configuration (default http://HOST:PORT+1/config)");
    CLI11_PARSE(app, argc, argv);

    if (!headless && !HasDisplay()) {
        headless = true;
    }
    Engine::Application::SetHeadless(headless);
    Engine::Settings::Open(std::filesystem::path(dataDir) / "settings.db");
    std::printf("Volteka (%s, seed %u)\n", headless ? "headless" : "window", seed);

    Demos::Options options;
    options.maxSeconds = maxSeconds;
    options.seed = seed;
    options.frames = frames;
    options.screenshot = screenshot;
    // One run: online, windowed, or the headless runs one after another.
    Demos::Outcome result{true, {}};
    const auto add = [&result](const Demos::Outcome& outcome) {
        result.ok = result.ok && outcome.ok;
        result.fields.insert(result.fields.end(), outcome.fields.begin(), outcome.fields.end());
    };
    if (!online.empty()) {
        add(Demos::RunNetwork(server, configUrl, online, maxSeconds));
    } else if (!headless) {
        Engine::Random::InitState(seed);
        add(Demos::RunAiArenaWindowed(options));
    } else {
        for (const auto& name : Demos::Names()) {
            if (demo == "all" || demo == name) {
                Engine::Random::InitState(seed);
                add(Demos::Run(name, options));
            }
        }
    }
    std::string fields;
    for (const auto& [key, value] : result.fields) {
        fields += ",\"" + key + "\":" + value;
    }
    std::printf("RESULT {\"ok\":%s%s}\n", result.ok ? "true" : "false", fields.c_str());
    Engine::Settings::Close();
    return result.ok ? 0 : 1;
}
