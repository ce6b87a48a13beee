/*
 * Runs a short two-scene tour of the engine and gathers what happened in one file-wide report. The
 * first scene turns an object, drops and clears crates from a routine and marks a watcher to
 * survive loading; the routine then loads the second scene, which checks for the watcher and
 * quits. RegisterEngineDemo must come first, since it clears the report and registers the scenes,
 * and EngineDemoAccount hands out the result.
 */
#include "content/EngineDemo.h"

#include <deque>

#include "engine/Log.h"
#include "engine/Random.h"
#include "engine/Settings.h"
#include "engine/World.h"

namespace Content {

namespace {

using namespace Engine;

EngineDemoReport report;

class Spinner : public Component {
public:
    float degreesPerSecond = 90.f;
    void OnFrame() override {
        // Scaled by the frame's time, so the speed doesn't depend on the frame rate: at 90 degrees
        // per second a 0.02 s frame turns it by 1.8.
        transform().Rotate({0, degreesPerSecond * Time::deltaTime(), 0});
        report.spinnerYaw = transform().eulerAngles().y;
    }
};

class Crate : public Component {
public:
    void OnDestroyed() override { ++report.destroyed; }
};

// Drops crates at random spots and clears the oldest ones, then moves on to the second scene.
class Spawner : public Component {
public:
    void OnFirstFrame() override { StartRoutine(Run()); }

private:
    Routine Run() {
        std::deque<Ref<SceneObject>> crates;
        for (int i = 0; i < 6; ++i) {
            const Vector3 spot{Random::Range(-5.f, 5.f), 0.f, Random::Range(-5.f, 5.f)};
            if (SceneObject* crate = Instantiate("Crate", spot)) {
                crates.emplace_back(*crate);
                ++report.spawned;
            }
            // At most three crates stand after each step: the fourth, fifth and sixth each push
            // out the oldest, so three are destroyed here and three are left when the next scene
            // loads.
            if (crates.size() > 3) {
                Destroy(crates.front().get());
                crates.pop_front();
            }
            ++report.routineSteps;
            co_await WaitSeconds{0.25f};
        }
        world().scenes().LoadScene("DemoSecond");
    }
};

// Survives scene loads and counts the scenes it saw arrive.
class SceneWatcher : public Component {
public:
    void OnEnable() override {
        token_ = world().scenes().sceneLoaded.Add([](Scene) { ++report.scenesLoaded; });
    }
    void OnDisable() override { world().scenes().sceneLoaded.Remove(token_); }

private:
    Event<Scene>::Token token_ = 0;
};

class Finisher : public Component {
public:
    void OnFirstFrame() override {
        // Only the first scene creates a "Watcher", so finding one here shows that it outlived the
        // load.
        report.persistentSurvived = world().Find("Watcher") != nullptr ? 1 : 0;
        StartRoutine(Run());
    }

private:
    Routine Run() {
        co_await WaitSeconds{0.5f};
        world().RequestQuit();
    }
};

}  // namespace

void RegisterEngineDemo(World& world) {
    report = {};
    // A missing setting reads as 0, which makes the first run 1. This has to follow the reset
    // above, which would wipe the count.
    report.runCount = Settings::GetInt("EngineDemo.Runs", 0) + 1;
    Settings::SetInt("EngineDemo.Runs", report.runCount);

    world.templates().Register("Crate", [](SceneObject& root) {
        root.AddComponent<Crate>();
        root.transform().SetLocalScale({0.5f, 0.5f, 0.5f});
    });
    world.scenes().Register("DemoFirst", [](World& w) {
        w.CreateObject("Spinner").AddComponent<Spinner>();
        w.CreateObject("Spawner").AddComponent<Spawner>();
        auto& watcher = w.CreateObject("Watcher");
        watcher.AddComponent<SceneWatcher>();
        w.DontDestroyOnLoad(watcher);
    });
    world.scenes().Register("DemoSecond",
                            [](World& w) { w.CreateObject("Finisher").AddComponent<Finisher>(); });
}

// Frames and time are taken at the moment of the call, and the reference is to the live report,
// not a snapshot.
const EngineDemoReport& EngineDemoAccount() {
    report.frames = static_cast<long>(Time::frameCount());
    report.gameSeconds = Time::time();
    return report;
}

}  // namespace Content
