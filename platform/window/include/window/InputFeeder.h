#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "engine/Input.h"
#include "engine/Vector.h"
#include "engine/World.h"
#include "haptics/Haptics.h"

union SDL_Event;
struct _SDL_GameController;

namespace Window {

class SdlWindow;

// Turns SDL events into the engine's input and window state, for one world:
// - keys (by physical position, so W A S D sit where they do on any layout), typed text, and
//   Backspace repeats as typed erasures for input fields;
// - the mouse (position with the origin at the bottom-left, buttons 0..2), or a touch when
//   mouseAsTouch is set;
// - touches with small finger ids; a finger lifted in the frame it went down ends one frame later,
//   so every touch is seen beginning;
// - gamepads: the left stick as axes 0 and 1 (up positive), the face buttons A B X Y as joystick
//   buttons 0..3, then the shoulders, Back, Start and the stick clicks as 4..9, and the D-pad's
//   up, down, left and right as 10..13 (a script's pad events need no physical gamepad);
// - window resizes (the display's window size, and the UI screen at the render size) and quit
//   requests (World::RequestQuit). Losing the focus releases every key and button; the focus is
//   published as Application::IsFocused.
// - haptics: with a window, the game's haptics rumble every open gamepad that can (nothing is
//   played without one; Haptics records the request either way).
// Pointer positions are in render pixels, the unit of Screen, cameras and the UI.
//
// Events must arrive after Input::BeginFrame: the world's InputSystem pumps them in its
// FrameStart. The world must outlive the feeder.
class InputFeeder {
public:
    // `window` may be null (events are then scripted); with one, gamepads are opened.
    InputFeeder(Engine::World& world, SdlWindow* window);
    ~InputFeeder();
    InputFeeder(const InputFeeder&) = delete;
    InputFeeder& operator=(const InputFeeder&) = delete;

    // Handles the queued events, then SDL's (with a window), then publishes the frame's touches
    // and keeps the UI screen at the render size.
    void PumpEvents();
    // For the next PumpEvents, before SDL's own events.
    void Queue(const SDL_Event& event);
    // One event now.
    void Handle(const SDL_Event& event);
    // The frame's touches to Engine::Input, and the UI screen size.
    void Publish();

    bool mouseAsTouch() const { return mouseAsTouch_; }
    void SetMouseAsTouch(bool value) { mouseAsTouch_ = value; }
    int gamepadCount() const { return static_cast<int>(gamepads_.size()); }
    // Rumbles sent to gamepads since the feeder started (one per gamepad and request).
    int rumblesSent() const { return rumblesSent_; }
    // Window coordinates to render pixels (origin bottom-left).
    Engine::Vector2 ToInput(float x, float y) const;
    // Render pixels (origin bottom-left) to window coordinates, the inverse of ToInput.
    Engine::Vector2 ToWindow(Engine::Vector2 input) const;
    // The screen density in render pixels per inch, as published to Screen::dpi: the display's,
    // or kDefaultDpi per window point when it reports none.
    float renderDpi() const;
    static constexpr float kDefaultDpi = 96.f;
    // The window's size in its own coordinates (at least 1 x 1).
    Engine::Vector2Int windowPoints() const { return WindowPoints(); }

private:
    class GamepadRumble;

    struct Finger {
        std::int64_t device = 0;
        std::int64_t finger = 0;
        int id = 0;
        Engine::Vector2 position;
        Engine::Vector2 delta;
        bool began = true;
        bool moved = false;
        bool ended = false;
        bool endNextFrame = false;
    };

    Engine::Vector2Int WindowPoints() const;
    void Press(Engine::KeyCode key, bool pressed);
    void ReleaseAll();
    void FingerDown(std::int64_t device, std::int64_t finger, Engine::Vector2 position);
    void FingerMove(std::int64_t device, std::int64_t finger, Engine::Vector2 position);
    void FingerUp(std::int64_t device, std::int64_t finger, Engine::Vector2 position);
    Finger* FindFinger(std::int64_t device, std::int64_t finger);
    void Resized(int width, int height);

    Engine::World& world_;
    SdlWindow* window_;
    bool controllers_ = false;
    std::vector<SDL_Event> queued_;
    std::set<Engine::KeyCode> held_;
    std::vector<Finger> fingers_;
    bool touchesShown_ = false;
    bool mouseAsTouch_ = false;
    std::map<std::int32_t, _SDL_GameController*> gamepads_;
    int rumblesSent_ = 0;
    std::unique_ptr<GamepadRumble> rumble_;
    std::unique_ptr<Haptics::ScopedDevice> rumbleInstalled_;
    Engine::Vector2Int points_;
    Engine::Vector2Int uiScreen_;
    float windowDpi_ = 0.f;
};

// Pumps the attached feeder at the start of every frame of its world.
class InputSystem : public Engine::WorldSystem {
public:
    static InputSystem& Of(Engine::World& world);

    void FrameStart() override;
    InputFeeder* feeder() const { return feeder_; }
    void SetFeeder(InputFeeder* feeder) { feeder_ = feeder; }

private:
    InputFeeder* feeder_ = nullptr;
};

}  // namespace Window
