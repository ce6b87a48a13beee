#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/Vector.h"
#include "engine/World.h"
#include "window/InputScript.h"

namespace Window {

class InputFeeder;

// Plays an input script into a feeder as the SDL events a player would cause: keys by scancode,
// typed text, the mouse's left button, touches, and gamepad buttons and stick (no gamepad needs
// to be attached), so they end in Engine::Input exactly as real ones do.
class InputScriptPlayer {
public:
    explicit InputScriptPlayer(InputScript script) : script_(std::move(script)) {}

    // Queues every event due by `frame` (1 = the first frame) for the feeder's next pump, which
    // is that frame's start. A click-ui looks for its object now; without one it logs a warning
    // and clicks nothing.
    void Inject(int frame, InputFeeder& feeder, const Engine::World& world);

    // Every event was queued.
    bool done() const { return next_ >= script_.events.size(); }
    // The screenshots due after the frame Inject was last called for; taking them empties it.
    std::vector<std::string> TakeScreenshots() { return std::exchange(screenshots_, {}); }
    // Waits that gave up (each also logged).
    int failures() const { return failures_; }
    // Frames the waits so far have moved the rest of the script by.
    int delay() const { return delay_; }
    const InputScript& script() const { return script_; }

private:
    void Play(const ScriptEvent& event, int frame, InputFeeder& feeder, const Engine::World& world);

    InputScript script_;
    // Events a wait let through ahead of their place.
    std::vector<bool> played_;
    std::size_t next_ = 0;
    int delay_ = 0;
    int failures_ = 0;
    std::vector<std::string> screenshots_;
    // Window points of each click-ui's press, by its line, for its release.
    std::map<int, Engine::Vector2> pressedAt_;
};

// The active UI object named `name` (the first in the world's order when several are) and the
// centre of its rectangle in UI pixels, origin bottom-left.
std::optional<Engine::Vector2> FindUiObjectCentre(const Engine::World& world,
                                                  std::string_view name);

// The text the active UI object named `name` shows: its own, else its first active child's.
std::optional<std::string> FindUiText(const Engine::World& world, std::string_view name);

}  // namespace Window
