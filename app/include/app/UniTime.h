#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/Component.h"
#include "engine/Event.h"

namespace UniTime {

// The game clock that can be frozen under names: each reason to pause (the menu, a lost focus,
// ...) pushes its name and pops it when it ends; the clock runs again once no name is left.
// Created on first use in the current world, kept across scene loads.
class UniTime : public Engine::Component {
public:
    static inline const std::string mc_oDefaultPauseName;
    // Raised with the pause state when a pause begins or ends, and again with the current state
    // when a pause name that was stacked under others is released.
    static inline Engine::Event<bool> onPause;
    // The application is quitting: no new instance is made.
    static inline bool ms_bApplicationEnd = false;

    float maxDeltaTime = 0.1f;
    // The frame time, real while paused, at most maxDeltaTime.
    float deltaTime = 0.f;
    float lastUpdateRealTime = 0.f;
    std::vector<std::string> pauseNamesStack;
    bool paused = false;

    // The live instance, made now when there is none (null without a world or while it quits).
    static UniTime* Instance();
    static UniTime* InstanceDoNotCreate();

    // The engine's frame time, or while the game clock stands still, this clock's own: what
    // must keep moving while paused (menus, cameras) moves by it.
    static float DeltaTime();
    static bool Paused();
    // Pauses or resumes under the default name.
    static void SetPaused(bool pause);
    // Without `stackUpSamePause` a name already on the stack moves to the top instead of being
    // pushed twice.
    static void Pause(std::string_view pauseName, bool pause, bool stackUpSamePause = false);
    // The top of the stack is `name`; false while not paused.
    static bool IsTheCurrentPauseName(std::string_view name);
    static bool ContainsTheCurrentPauseName(const std::vector<std::string>& names);

    void OnCreate() override;
    void OnFrame() override;
    void OnDestroyed() override;
    void OnQuit() override;

private:
    void DoPause(std::string_view pauseName, bool pause, bool stackUpSamePause);
    bool RemoveLast(std::string_view pauseName);
    const std::string* CurrentPauseName() const;

    bool registered_ = false;
};

}  // namespace UniTime
