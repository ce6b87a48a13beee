/*
 * Runs a demo to its end, prints its account and returns an Outcome holding a success flag and
 * named fields. Demos that need just Options are started by name through Run, while the room and
 * network runs take their server details directly. Those started by name each own a World, which
 * is told to quit after the results are copied out. Field values are text in which strings carry
 * their own quotes, while numbers, true, false and null stand bare.
 */
#include "Demos.h"

#include <algorithm>
#include <cstdio>

#include "content/AiArena.h"
#include "content/ArenaDemo.h"
#include "content/EngineDemo.h"
#include "content/FrameworkDemo.h"
#include "content/NetworkDemo.h"
#include "content/RoomDemo.h"
#include "engine/World.h"

namespace Demos {

namespace {

// Separators go between items, so "a" and "b" with ", " give "a, b"; an empty list reads "(none)"
// so that a printed row is not left blank.
std::string Join(const std::vector<std::string>& items, const char* separator) {
    std::string out;
    for (const auto& item : items) {
        out += (out.empty() ? "" : separator) + item;
    }
    return out.empty() ? std::string("(none)") : out;
}

// The error of an online run that could not start, or its timed lines; false on an error.
bool PrintRun(const std::string& error, const std::vector<std::string>& lines) {
    if (!error.empty()) {
        std::printf("  %s\n", error.c_str());
        return false;
    }
    for (const auto& line : lines) {
        std::printf("  %s\n", line.c_str());
    }
    return true;
}

// Ends either when the demo asks to quit or when engine time reaches maxSeconds. Callers tell the
// two apart by reading quitRequested afterwards.
void StepUntilQuit(Engine::World& world, const Options& options) {
    while (!world.quitRequested() && Engine::Time::timeAsDouble() < options.maxSeconds) {
        world.Step(options.dt);
    }
}

}  // namespace

Outcome RunEngine(const Options& options) {
    std::printf("Volteka engine demo\n");
    Outcome out;
    Engine::World world;
    // Registration comes before the scene is looked up by name and loaded, and the load is
    // immediate so that the first step already runs inside that scene.
    Content::RegisterEngineDemo(world);
    world.scenes().LoadSceneImmediate(world.scenes().BuildIndexOf("DemoFirst"));
    StepUntilQuit(world, options);
    // Running into the time limit counts as a failure: the demo has to ask for the quit itself.
    out.ok = world.quitRequested();
    const auto& r = Content::EngineDemoAccount();
    std::printf("  frames run:            %ld (%.2f s of game time)\n", r.frames,
                static_cast<double>(r.gameSeconds));
    std::printf("  crates spawned:        %d from the \"Crate\" template\n", r.spawned);
    std::printf("  crates destroyed:      %d (oldest first, then with their scene)\n", r.destroyed);
    std::printf("  routine steps:         %d\n", r.routineSteps);
    std::printf("  scene loads seen:      %d\n", r.scenesLoaded);
    std::printf("  persistent survivors:  %d\n", r.persistentSurvived);
    std::printf("  spinner yaw:           %.1f degrees\n", static_cast<double>(r.spinnerYaw));
    std::printf("  runs in this data dir: %d\n", r.runCount);
    // The account is held by reference, so its numbers are turned into strings before Quit, and
    // nothing that happens during shutdown can change the result.
    out.fields = {{"frames", std::to_string(r.frames)},
                  {"spawned", std::to_string(r.spawned)},
                  {"destroyed", std::to_string(r.destroyed)},
                  {"scenesLoaded", std::to_string(r.scenesLoaded)},
                  {"runs", std::to_string(r.runCount)}};
    world.Quit();
    return out;
}

Outcome RunFramework(const Options& options) {
    std::printf("Volteka game framework demo\n");
    Outcome out;
    Engine::World world;
    // Follows the same order as RunEngine: register, load, step, read the account, quit.
    Content::RegisterFrameworkDemo(world);
    world.scenes().LoadSceneImmediate(world.scenes().BuildIndexOf("FrameworkDemo"));
    StepUntilQuit(world, options);
    out.ok = world.quitRequested();
    const auto framework = Content::FrameworkDemoAccount();
    std::printf("  frames run:            %ld (%.2f s of game time)\n", framework.frames,
                static_cast<double>(framework.gameSeconds));
    std::printf("  game states:           %s\n", Join(framework.states, " -> ").c_str());
    std::printf("  gameplay milestones:   %s\n", Join(framework.milestones, " -> ").c_str());
    for (const auto& [behaviour, received] : framework.notifications) {
        // The name is padded to 22 characters with its colon so that the lists line up; a longer
        // name pushes its own list to the right.
        std::printf("  %-22s %s\n", (behaviour + ":").c_str(), Join(received, ", ").c_str());
    }
    std::printf("  score:                 %d (best %d%s)\n", framework.score, framework.bestScore,
                framework.highScoreBeaten ? ", new best" : "");
    std::printf("  level now:             %d\n", framework.level);
    out.fields = {{"frameworkFrames", std::to_string(framework.frames)},
                  {"score", std::to_string(framework.score)},
                  {"bestScore", std::to_string(framework.bestScore)},
                  {"level", std::to_string(framework.level)},
                  {"notifications", std::to_string(framework.NotificationCount())}};
    world.Quit();
    return out;
}

Outcome RunArena(const Options& options) {
    std::printf("Volteka arena demo\n");
    Outcome out;
    Engine::World world;
    // Here the content code does the stepping, so the limit and the frame time are passed on
    // instead of going through StepUntilQuit.
    const Content::ArenaDemoReport r = Content::RunArenaDemo(world, options.maxSeconds, options.dt);
    for (const auto& line : r.Lines()) {
        std::printf("  %s\n", line.c_str());
    }
    // Success needs a death by falling into a hole; surviving to the limit or dying in another way
    // fails.
    out.ok = r.dead && r.killedInHole;
    out.fields = {{"arenaTiles", std::to_string(r.tiles)},
                  {"tilesMarked", std::to_string(r.tilesMarked)},
                  {"tilesOpened", std::to_string(r.tilesOpened)},
                  {"ballDiedInHole", r.killedInHole ? "true" : "false"}};
    world.Quit();
    return out;
}

// A camera and a sun that outlive scene loads, looking down on an arena of `width` metres.
Outcome RunAiArena(const Options& options) {
    std::printf("Volteka AI arena\n");
    Engine::World world;
    Content::AiArenaOptions arena;
    arena.seed = options.seed;
    // The limit is capped at 180 s however much the options allow: 600 becomes 180, while 60 stays
    // 60.
    arena.maxSeconds = std::min(options.maxSeconds, 180.0);
    arena.frameTime = options.dt;
    const Content::AiArenaReport r = Content::RunAiArena(world, arena);
    for (const auto& line : r.Lines()) {
        std::printf("  %s\n", line.c_str());
    }
    Outcome out;
    // A winner or at least one death shows that the cars really played; a run that ends with
    // neither fails.
    out.ok = r.winner.has_value() || !r.deaths.empty();
    out.fields = {{"aiCars", std::to_string(r.cars)},
                  {"aiDeaths", std::to_string(r.deaths.size())},
                  {"aiWinner", r.winner ? "\"" + *r.winner + "\"" : "null"}};
    world.Quit();
    return out;
}

Outcome RunRoom(const std::string& server, const std::string& role, double maxSeconds) {
    std::printf("Volteka room run (%s, server %s)\n", role.c_str(),
                server.empty() ? "127.0.0.1:5055" : server.c_str());
    Content::RoomDemoOptions options;
    options.server = server;
    options.role = role;
    options.maxSeconds = maxSeconds;
    const Content::RoomDemoReport r = Content::RunRoomDemo(options);
    Outcome out;
    // A run that could not start returns the Outcome as constructed, with no fields, after its
    // error has been printed.
    if (!PrintRun(r.error, r.lines)) {
        return out;
    }
    std::printf("  cars seen by actor #%d%s:\n", r.localActor, r.master ? " (master)" : "");
    for (const auto& line : r.CarLines()) {
        std::printf("    %s\n", line.c_str());
    }
    out.ok = r.ok;
    out.fields = {{"cars", std::to_string(r.cars.size())}};
    return out;
}

Outcome RunNetwork(const std::string& server, const std::string& configUrl,
                   const std::string& online, double maxSeconds) {
    std::printf("Volteka network run (%s, server %s)\n", online.c_str(),
                server.empty() ? "127.0.0.1:5055" : server.c_str());
    Content::NetworkDemoOptions options;
    options.server = server;
    options.configUrl = configUrl;
    options.online = online;
    options.maxSeconds = maxSeconds;
    const Content::NetworkDemoReport r = Content::RunNetworkDemo(options);
    Outcome out;
    if (!PrintRun(r.error, r.lines)) {
        return out;
    }
    std::printf("  gameplay manager heard: %s\n", Join(r.callbacks, ", ").c_str());
    // Success is the report's own verdict; the three flags below are passed on as details and do
    // not affect it here.
    out.ok = r.ok;
    out.fields = {
        {"reachedOnlineRoom", r.reachedOnlineRoom ? "true" : "false"},
        {"endedInOfflineRoom", r.endedInOfflineRoom ? "true" : "false"},
        {"lastRebootPlayOnlineFailed", r.lastRebootPlayOnlineFailed ? "true" : "false"},
        {"remoteConfig", "\"" + r.remoteConfigStatus + "/" + r.remoteConfigOrigin + "\""}};
    return out;
}

// Has to match the branches of Run: a name listed here without a branch there would run nothing.
// The list is built on the first call and lives until the program ends, so callers may keep the
// reference.
const std::vector<std::string>& Names() {
    static const std::vector<std::string> names{"engine", "framework", "arena", "ai-arena"};
    return names;
}

Outcome Run(const std::string& name, const Options& options) {
    if (name == "engine") {
        return RunEngine(options);
    }
    if (name == "framework") {
        return RunFramework(options);
    }
    if (name == "arena") {
        return RunArena(options);
    }
    if (name == "ai-arena") {
        return RunAiArena(options);
    }
    // An unknown name prints nothing and returns an Outcome as constructed.
    return {};
}

}  // namespace Demos
