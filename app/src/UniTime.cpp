/*
 * Keeps a single clock that stops the engine through a stack of named pauses and still supplies a
 * frame time while the engine's own is zero. The static calls go through Instance, which creates
 * the clock on first need and can return null; they then report no pause and no time. DoPause
 * changes the stack, and OnFrame keeps the time scale at zero while paused.
 */
#include "app/UniTime.h"

#include <algorithm>

#include "core/SimpleSingleton.h"
#include "engine/SceneObject.h"
#include "engine/Time.h"
#include "engine/World.h"

namespace UniTime {

namespace {

using Registry = GameKit::SimpleSingleton<UniTime>;

}  // namespace

UniTime* UniTime::InstanceDoNotCreate() {
    return Registry::instance();
}

UniTime* UniTime::Instance() {
    if (UniTime* live = Registry::instance()) {
        return live;
    }
    Engine::World* world = Engine::World::CurrentOrNull();
    // A quitting world destroys what it would get: no clock is made for it.
    if (world == nullptr || world->quitting()) {
        return nullptr;
    }
    ms_bApplicationEnd = false;
    Engine::SceneObject& object = world->CreateObject("UniTime");
    world->DontDestroyOnLoad(object);
    object.AddComponent<UniTime>();
    // Asks the registry instead of returning the new component, so one that failed to register is
    // not handed out.
    return Registry::instance();
}

float UniTime::DeltaTime() {
    const float engine =
        Engine::World::CurrentOrNull() != nullptr ? Engine::Time::deltaTime() : 0.f;
    // A zero engine delta, as during a pause, falls through to the time that OnFrame measured.
    if (engine != 0.f) {
        return engine;
    }
    const UniTime* clock = Instance();
    return clock != nullptr ? clock->deltaTime : 0.f;
}

bool UniTime::Paused() {
    const UniTime* clock = Instance();
    return clock != nullptr && clock->paused;
}

void UniTime::SetPaused(bool pause) {
    Pause(mc_oDefaultPauseName, pause);
}

void UniTime::Pause(std::string_view pauseName, bool pause, bool stackUpSamePause) {
    if (UniTime* clock = Instance()) {
        clock->DoPause(pauseName, pause, stackUpSamePause);
    }
}

bool UniTime::IsTheCurrentPauseName(std::string_view name) {
    const UniTime* clock = Instance();
    const std::string* current = clock != nullptr ? clock->CurrentPauseName() : nullptr;
    return current != nullptr && *current == name;
}

bool UniTime::ContainsTheCurrentPauseName(const std::vector<std::string>& names) {
    const UniTime* clock = Instance();
    const std::string* current = clock != nullptr ? clock->CurrentPauseName() : nullptr;
    return current != nullptr && std::find(names.begin(), names.end(), *current) != names.end();
}

// The pointer leads into the stack, so it holds just until the next pause or release.
const std::string* UniTime::CurrentPauseName() const {
    if (!paused || pauseNamesStack.empty()) {
        return nullptr;
    }
    return &pauseNamesStack.back();
}

bool UniTime::RemoveLast(std::string_view pauseName) {
    const auto last = std::find(pauseNamesStack.rbegin(), pauseNamesStack.rend(), pauseName);
    if (last == pauseNamesStack.rend()) {
        return false;
    }
    // A reverse iterator's base lies one past its element, hence the step. Removing A from A, B, A
    // leaves A, B.
    pauseNamesStack.erase(std::next(last).base());
    return true;
}

void UniTime::DoPause(std::string_view pauseName, bool pause, bool stackUpSamePause) {
    if (pause) {
        // Repeating a name moves it to the top, so one release ends it; when stacked, each needs
        // its own release.
        if (!stackUpSamePause) {
            RemoveLast(pauseName);
        }
        pauseNamesStack.emplace_back(pauseName);
        paused = true;
        Engine::Time::SetTimeScale(0.f);
        onPause.Invoke(true);
        return;
    }
    const bool found = RemoveLast(pauseName);
    // Others still hold the pause: after "menu" and "focus", releasing "menu" keeps time stopped,
    // and releasing "focus" restarts it.
    if (!pauseNamesStack.empty()) {
        if (found) {
            onPause.Invoke(paused);
        }
        return;
    }
    paused = false;
    // Releasing a name that was not held leaves the time scale alone.
    if (found) {
        Engine::Time::SetTimeScale(1.f);
        onPause.Invoke(false);
    }
}

void UniTime::OnCreate() {
    registered_ = Registry::Register(*this, true);
    if (registered_) {
        lastUpdateRealTime = Engine::Time::realtimeSinceStartup();
    }
}

void UniTime::OnFrame() {
    if (!registered_) {
        return;
    }
    const float now = Engine::Time::realtimeSinceStartup();
    float frame = Engine::Time::deltaTime();
    // The zero scale is set again each frame in case other code changed it, and real time stands
    // in for the engine's delta.
    if (paused) {
        Engine::Time::SetTimeScale(0.f);
        frame = now - lastUpdateRealTime;
    }
    deltaTime = std::min(frame, maxDeltaTime);
    // Updated when running too, so the first paused frame measures one frame and not the time
    // since the last pause.
    lastUpdateRealTime = now;
}

void UniTime::OnDestroyed() {
    // A refused duplicate must not restart time that the registered clock has stopped.
    if (!registered_) {
        return;
    }
    Registry::Unregister(*this);
    Engine::Time::SetTimeScale(1.f);
}

void UniTime::OnQuit() {
    ms_bApplicationEnd = true;
}

}  // namespace UniTime
