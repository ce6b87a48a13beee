/*
 * Turns SDL events into the engine's input state, once at the start of each frame. The input
 * system asks its feeder to pump: events queued by code are handled first, then, with a window,
 * those waiting in SDL, and finally the frame's touches and screen values are published. Keys,
 * mouse and stick reach the engine as their events are handled, while fingers gather in a list
 * until publishing so that each gets one phase a frame. Pressed keys are also remembered, so they
 * can be released when the focus or the last gamepad goes away. The feeder also offers the
 * connected pads' motors as a haptics device.
 */
#include "window/InputFeeder.h"

#include <SDL.h>

#include <algorithm>
#include <string>

#include "engine/Application.h"
#include "engine/Log.h"
#include "render/RenderSystem.h"
#include "ui/Screen.h"
#include "window/SdlWindow.h"

namespace Window {

namespace {

using Engine::KeyCode;

// Letters, 1..9 and F1..F12 are mapped by their distance from the first of the run, so both
// enumerations must keep those runs consecutive: SDL_SCANCODE_3 is 2 past SDL_SCANCODE_1 and gives
// Alpha1 + 2. Keys without a match give None, which Press ignores.
KeyCode KeyOf(SDL_Scancode code) {
    if (code >= SDL_SCANCODE_A && code <= SDL_SCANCODE_Z) {
        return static_cast<KeyCode>(static_cast<int>(KeyCode::A) + (code - SDL_SCANCODE_A));
    }
    if (code >= SDL_SCANCODE_1 && code <= SDL_SCANCODE_9) {
        return static_cast<KeyCode>(static_cast<int>(KeyCode::Alpha1) + (code - SDL_SCANCODE_1));
    }
    if (code >= SDL_SCANCODE_F1 && code <= SDL_SCANCODE_F12) {
        return static_cast<KeyCode>(static_cast<int>(KeyCode::F1) + (code - SDL_SCANCODE_F1));
    }
    switch (code) {
        // SDL places 0 after 9, so it falls outside the run of digits above.
        case SDL_SCANCODE_0:
            return KeyCode::Alpha0;
        case SDL_SCANCODE_SPACE:
            return KeyCode::Space;
        case SDL_SCANCODE_RETURN:
        case SDL_SCANCODE_KP_ENTER:
            return KeyCode::Return;
        case SDL_SCANCODE_ESCAPE:
            return KeyCode::Escape;
        case SDL_SCANCODE_AC_BACK:
            return KeyCode::Back;
        case SDL_SCANCODE_BACKSPACE:
            return KeyCode::Backspace;
        case SDL_SCANCODE_TAB:
            return KeyCode::Tab;
        case SDL_SCANCODE_LSHIFT:
            return KeyCode::LeftShift;
        case SDL_SCANCODE_RSHIFT:
            return KeyCode::RightShift;
        case SDL_SCANCODE_LCTRL:
            return KeyCode::LeftControl;
        case SDL_SCANCODE_RCTRL:
            return KeyCode::RightControl;
        case SDL_SCANCODE_LALT:
            return KeyCode::LeftAlt;
        case SDL_SCANCODE_UP:
            return KeyCode::UpArrow;
        case SDL_SCANCODE_DOWN:
            return KeyCode::DownArrow;
        case SDL_SCANCODE_LEFT:
            return KeyCode::LeftArrow;
        case SDL_SCANCODE_RIGHT:
            return KeyCode::RightArrow;
        default:
            return KeyCode::None;
    }
}

// The numbers follow the engine's joystick order rather than SDL's: the shoulders are 4 and 5,
// ahead of Back and Start. The results must stay within the range IsGamepadButton tests, or a held
// button would not be released when the last pad is removed.
KeyCode GamepadButtonOf(std::uint8_t button) {
    switch (button) {
        case SDL_CONTROLLER_BUTTON_A:
            return KeyCode::JoystickButton0;
        case SDL_CONTROLLER_BUTTON_B:
            return KeyCode::JoystickButton1;
        case SDL_CONTROLLER_BUTTON_X:
            return KeyCode::JoystickButton2;
        case SDL_CONTROLLER_BUTTON_Y:
            return KeyCode::JoystickButton3;
        case SDL_CONTROLLER_BUTTON_LEFTSHOULDER:
            return KeyCode::JoystickButton4;
        case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER:
            return KeyCode::JoystickButton5;
        case SDL_CONTROLLER_BUTTON_BACK:
            return KeyCode::JoystickButton6;
        case SDL_CONTROLLER_BUTTON_START:
            return KeyCode::JoystickButton7;
        case SDL_CONTROLLER_BUTTON_LEFTSTICK:
            return KeyCode::JoystickButton8;
        case SDL_CONTROLLER_BUTTON_RIGHTSTICK:
            return KeyCode::JoystickButton9;
        case SDL_CONTROLLER_BUTTON_DPAD_UP:
            return KeyCode::JoystickButton10;
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
            return KeyCode::JoystickButton11;
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
            return KeyCode::JoystickButton12;
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
            return KeyCode::JoystickButton13;
        default:
            return KeyCode::None;
    }
}

bool IsGamepadButton(KeyCode key) {
    return key >= KeyCode::JoystickButton0 && key <= KeyCode::JoystickButton13;
}

// The mouse as a touch is a device of its own.
constexpr std::int64_t kMouseDevice = -1000;

// The raw range is lopsided: -32768 / 32767 falls just below -1, and the clamp brings it back.
float StickValue(std::int16_t raw) {
    return std::clamp(static_cast<float>(raw) / 32767.f, -1.f, 1.f);
}

// Strength of the low and high frequency motors (0..65535) and how long, by haptic type: a tick
// for a selection, a thud for an impact, a long shake for a failure.
struct Rumble {
    std::uint16_t low;
    std::uint16_t high;
    std::uint32_t milliseconds;
};

// A value outside the listed types gets zero strength and zero duration.
Rumble RumbleOf(Haptics::HapticType type) {
    switch (type) {
        case Haptics::HapticType::Selection:
            return {0x1800, 0x3000, 25};
        case Haptics::HapticType::LightImpact:
            return {0x3000, 0x5000, 40};
        case Haptics::HapticType::MediumImpact:
            return {0x6000, 0x8000, 70};
        case Haptics::HapticType::HeavyImpact:
            return {0xC000, 0xFFFF, 120};
        case Haptics::HapticType::Success:
            return {0x4000, 0x9000, 150};
        case Haptics::HapticType::Warning:
            return {0x8000, 0x8000, 180};
        case Haptics::HapticType::Failure:
            return {0xFFFF, 0xC000, 300};
    }
    return {0, 0, 0};
}

}  // namespace

// Plays a haptic on every open gamepad and reports success when at least one accepted it. It reads
// the feeder's pad list on each call, so pads that come and go need no registration, but it must
// not be used after the feeder is gone.
class InputFeeder::GamepadRumble : public Haptics::Device {
public:
    explicit GamepadRumble(InputFeeder& feeder) : feeder_(feeder) {}

    bool Play(Haptics::HapticType type) override {
        const Rumble rumble = RumbleOf(type);
        bool played = false;
        for (auto& [id, pad] : feeder_.gamepads_) {
            // Pads without motors refuse; that is no error.
            if (SDL_GameControllerRumble(pad, rumble.low, rumble.high, rumble.milliseconds) == 0) {
                played = true;
                ++feeder_.rumblesSent_;
            }
        }
        return played;
    }

private:
    InputFeeder& feeder_;
};

// Without a window there are no gamepads and no rumble, the display's window size stands in for
// the real one, and input comes only from Queue. Pads already plugged in need no search here,
// since SDL announces them with device-added events once the subsystem starts.
InputFeeder::InputFeeder(Engine::World& world, SdlWindow* window) : world_(world), window_(window) {
    if (window_ != nullptr) {
        if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0) {
            controllers_ = true;
        } else {
            Engine::Log::Warning(std::string("Input: no gamepad support: ") + SDL_GetError());
        }
        // Installed even if gamepad support failed; with no open pads, Play then just returns
        // false.
        rumble_ = std::make_unique<GamepadRumble>(*this);
        rumbleInstalled_ = std::make_unique<Haptics::ScopedDevice>(*rumble_);
    }
    const auto& display = Engine::RenderSystem::Of(world_).display();
    points_ = window_ != nullptr
                  ? window_->size()
                  : Engine::Vector2Int{display.windowWidth(), display.windowHeight()};
    windowDpi_ = window_ != nullptr ? window_->displayDpi() : 0.f;
    // Comes last, so the input system gets a feeder whose size and DPI are already set.
    InputSystem::Of(world_).SetFeeder(this);
}

// Scales the window's DPI by render pixels per window point: 96 DPI with a 1920 pixel wide render
// in a 1280 point wide window gives 144. A driver that reports no DPI (0) falls back to
// kDefaultDpi.
float InputFeeder::renderDpi() const {
    const auto& display = Engine::RenderSystem::Of(world_).display();
    const Engine::Vector2Int points = WindowPoints();
    const float perPoint = windowDpi_ > 0.f ? windowDpi_ : kDefaultDpi;
    return perPoint * static_cast<float>(display.width()) / static_cast<float>(points.x);
}

InputFeeder::~InputFeeder() {
    // The haptics device goes first, because playing on it would use the pads closed below.
    rumbleInstalled_.reset();
    // The next window starts out with the user's attention again.
    Engine::Application::SetFocused(true);
    InputSystem& system = InputSystem::Of(world_);
    // Another feeder may have taken the place since; that one must stay installed.
    if (system.feeder() == this) {
        system.SetFeeder(nullptr);
    }
    // Pads have to be closed while the controller subsystem is still running.
    for (auto& [id, pad] : gamepads_) {
        SDL_GameControllerClose(pad);
    }
    if (controllers_) {
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    }
}

// At least 1 by 1, because the conversions divide by it.
Engine::Vector2Int InputFeeder::WindowPoints() const {
    return {std::max(points_.x, 1), std::max(points_.y, 1)};
}

// Converts window points, origin top-left, to render pixels, origin bottom-left. With a 1280x720
// window and a 1920x1080 render the scale is 1.5, so (320, 180) becomes (480, (720 - 180) * 1.5) =
// (480, 810).
Engine::Vector2 InputFeeder::ToInput(float x, float y) const {
    const auto& display = Engine::RenderSystem::Of(world_).display();
    const Engine::Vector2Int points = WindowPoints();
    const float sx = static_cast<float>(display.width()) / static_cast<float>(points.x);
    const float sy = static_cast<float>(display.height()) / static_cast<float>(points.y);
    return {x * sx, (static_cast<float>(points.y) - y) * sy};
}

// The inverse of ToInput: with the same sizes (480, 810) gives (320, 720 - 810 / 1.5) = (320,
// 180). Here the scale is a divisor, so the render size is also kept at 1 or more.
Engine::Vector2 InputFeeder::ToWindow(Engine::Vector2 input) const {
    const auto& display = Engine::RenderSystem::Of(world_).display();
    const Engine::Vector2Int points = WindowPoints();
    const float sx =
        static_cast<float>(std::max(display.width(), 1)) / static_cast<float>(points.x);
    const float sy =
        static_cast<float>(std::max(display.height(), 1)) / static_cast<float>(points.y);
    return {input.x / sx, static_cast<float>(points.y) - input.y / sy};
}

// Keys, mouse buttons and pad buttons all change state through here, which keeps held_ equal to
// the set of keys reported as down. Setting a key elsewhere in this class would hide it from
// ReleaseAll.
void InputFeeder::Press(KeyCode key, bool pressed) {
    if (key == KeyCode::None) {
        return;
    }
    Engine::Input::SetKey(key, pressed);
    if (pressed) {
        held_.insert(key);
    } else {
        held_.erase(key);
    }
}

void InputFeeder::ReleaseAll() {
    // Iterates over a copy, since Press erases from held_.
    for (const KeyCode key : std::set<KeyCode>(held_)) {
        Press(key, false);
    }
    for (Finger& finger : fingers_) {
        if (finger.device == kMouseDevice) {
            // A mouse touch not yet published must first appear as Began, so its end waits a
            // frame; one already shown ends in this frame's Publish. Fingers on real touch devices
            // are left to their own up events.
            finger.ended = !finger.began;
            finger.endNextFrame = finger.began;
        }
    }
}

// Fingers that are already lifting do not match, so the same finger pressed again before its old
// entry is gone starts a new touch instead of reviving the old one.
InputFeeder::Finger* InputFeeder::FindFinger(std::int64_t device, std::int64_t finger) {
    for (Finger& f : fingers_) {
        if (f.device == device && f.finger == finger && !f.ended && !f.endNextFrame) {
            return &f;
        }
    }
    return nullptr;
}

void InputFeeder::FingerDown(std::int64_t device, std::int64_t finger, Engine::Vector2 position) {
    // A repeated down for a finger still on the screen changes nothing; a second entry would show
    // it as two touches.
    if (FindFinger(device, finger) != nullptr) {
        return;
    }
    // The lowest id not in use, as phones number their fingers.
    int id = 0;
    // With ids 0 and 2 taken the new finger gets 1. A lifted finger keeps its id until Publish
    // drops it, so two touches in one frame cannot share an id.
    while (std::any_of(fingers_.begin(), fingers_.end(),
                       [id](const Finger& f) { return f.id == id; })) {
        ++id;
    }
    Finger f;
    f.device = device;
    f.finger = finger;
    f.id = id;
    f.position = position;
    fingers_.push_back(f);
}

void InputFeeder::FingerMove(std::int64_t device, std::int64_t finger, Engine::Vector2 position) {
    if (Finger* f = FindFinger(device, finger)) {
        // Several moves may arrive in one frame; their steps add up, so moves of 3 and 4 pixels
        // report 7. Publish sets the sum back to zero.
        f->delta = f->delta + (position - f->position);
        f->position = position;
        f->moved = true;
    }
}

void InputFeeder::FingerUp(std::int64_t device, std::int64_t finger, Engine::Vector2 position) {
    if (Finger* f = FindFinger(device, finger)) {
        f->delta = f->delta + (position - f->position);
        f->position = position;
        // A finger that went down since the last Publish has not been seen by the game. Its end is
        // put off a frame, so a quick tap gives Began and then Ended rather than losing one of
        // them.
        if (f->began) {
            f->endNextFrame = true;
        } else {
            f->ended = true;
        }
    }
}

void InputFeeder::Resized(int width, int height) {
    // An empty size is ignored, and the last usable one stays in force for the conversions.
    if (width < 1 || height < 1) {
        return;
    }
    points_ = {width, height};
    // Mouse positions are in window points but the display wants framebuffer pixels: at double
    // density a 1280x720 window passes on 2560x1440. Without a window the two are taken as equal.
    const Engine::Vector2Int pixels = window_ != nullptr ? window_->drawableSize() : points_;
    Engine::RenderSystem::Of(world_).display().SetWindowSize(pixels.x, pixels.y);
}

// Nothing is applied until the next PumpEvents, where queued events go ahead of SDL's own and keep
// the order they were added in.
void InputFeeder::Queue(const SDL_Event& event) {
    queued_.push_back(event);
}

void InputFeeder::PumpEvents() {
    // The list is moved out before handling, so an event queued meanwhile would wait for the next
    // pump instead of changing the vector being walked.
    auto queued = std::move(queued_);
    queued_.clear();
    for (const SDL_Event& event : queued) {
        Handle(event);
    }
    if (window_ != nullptr) {
        SDL_Event event;
        while (SDL_PollEvent(&event) != 0) {
            Handle(event);
        }
    }
    // Must follow all the handling, as it closes the frame for the fingers and clears their
    // per-frame state.
    Publish();
}

void InputFeeder::Handle(const SDL_Event& event) {
    switch (event.type) {
        case SDL_QUIT:
            world_.RequestQuit();
            break;
        case SDL_WINDOWEVENT:
            // With a window, events of other windows are dropped; without one, window events are
            // accepted whatever their id.
            if (window_ != nullptr && event.window.windowID != window_->id()) {
                break;
            }
            switch (event.window.event) {
                // SDL can send both for one resize; handling the second just sets the same size
                // again.
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                case SDL_WINDOWEVENT_RESIZED:
                    Resized(event.window.data1, event.window.data2);
                    break;
                case SDL_WINDOWEVENT_DISPLAY_CHANGED:
                    windowDpi_ = window_ != nullptr ? window_->displayDpi() : windowDpi_;
                    break;
                case SDL_WINDOWEVENT_FOCUS_LOST:
                    // A release that happens while another window has the focus may not be
                    // reported here, which would leave the key stuck down.
                    ReleaseAll();
                    Engine::Application::SetFocused(false);
                    break;
                case SDL_WINDOWEVENT_FOCUS_GAINED:
                    Engine::Application::SetFocused(true);
                    break;
                case SDL_WINDOWEVENT_CLOSE:
                    world_.RequestQuit();
                    break;
                default:
                    break;
            }
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            // Scancodes name the key's position, whatever the keyboard layout; the characters
            // typed arrive separately as SDL_TEXTINPUT.
            const KeyCode key = KeyOf(event.key.keysym.scancode);
            const bool down = event.type == SDL_KEYDOWN;
            if (event.key.repeat != 0) {
                // Held Backspace keeps erasing in input fields.
                if (down && key == KeyCode::Backspace) {
                    Engine::Input::AddInputString("\b");
                }
                break;
            }
            Press(key, down);
            break;
        }
        case SDL_TEXTINPUT:
            Engine::Input::AddInputString(event.text.text);
            break;
        case SDL_MOUSEMOTION: {
            // SDL also makes mouse events out of touches. Those are skipped, because the finger
            // events below already carry the same contact.
            if (event.motion.which == SDL_TOUCH_MOUSEID) {
                break;
            }
            const Engine::Vector2 p =
                ToInput(static_cast<float>(event.motion.x), static_cast<float>(event.motion.y));
            Engine::Input::SetMousePosition(p);
            if (mouseAsTouch_) {
                // Does nothing while the left button is up, since no mouse finger exists then.
                FingerMove(kMouseDevice, 0, p);
            }
            break;
        }
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            if (event.button.which == SDL_TOUCH_MOUSEID) {
                break;
            }
            const bool down = event.type == SDL_MOUSEBUTTONDOWN;
            const Engine::Vector2 p =
                ToInput(static_cast<float>(event.button.x), static_cast<float>(event.button.y));
            Engine::Input::SetMousePosition(p);
            int button = -1;
            switch (event.button.button) {
                case SDL_BUTTON_LEFT:
                    button = 0;
                    break;
                case SDL_BUTTON_RIGHT:
                    button = 1;
                    break;
                case SDL_BUTTON_MIDDLE:
                    button = 2;
                    break;
                default:
                    break;
            }
            // Other buttons, such as the side ones, have only updated the mouse position.
            if (button < 0) {
                break;
            }
            // The left button becomes a finger instead of Mouse0 and is not entered in held_,
            // which is why ReleaseAll ends the mouse finger separately. The right and middle
            // buttons remain ordinary keys.
            if (mouseAsTouch_ && button == 0) {
                if (down) {
                    FingerDown(kMouseDevice, 0, p);
                } else {
                    FingerUp(kMouseDevice, 0, p);
                }
                break;
            }
            // Relies on the mouse key codes being consecutive: the right button is Mouse0 + 1.
            Press(static_cast<KeyCode>(static_cast<int>(KeyCode::Mouse0) + button), down);
            break;
        }
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            // SDL gives finger positions as fractions of the window, so they are first scaled to
            // window points: 0.5 across 1280 points is 640. ToInput then handles them like mouse
            // positions.
            const Engine::Vector2Int points = WindowPoints();
            const Engine::Vector2 p = ToInput(event.tfinger.x * static_cast<float>(points.x),
                                              event.tfinger.y * static_cast<float>(points.y));
            const auto device = static_cast<std::int64_t>(event.tfinger.touchId);
            const auto finger = static_cast<std::int64_t>(event.tfinger.fingerId);
            if (event.type == SDL_FINGERDOWN) {
                FingerDown(device, finger, p);
            } else if (event.type == SDL_FINGERMOTION) {
                FingerMove(device, finger, p);
            } else {
                FingerUp(device, finger, p);
            }
            break;
        }
        case SDL_CONTROLLERDEVICEADDED:
            if (controllers_) {
                // For an added device `which` is a device index, for a removed one an instance id.
                // The map is therefore keyed by the instance id, which stays the same while the
                // pad is connected.
                if (SDL_GameController* pad = SDL_GameControllerOpen(event.cdevice.which)) {
                    const SDL_JoystickID id =
                        SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad));
                    // Opening a pad that is already open returns the same one with its reference
                    // count raised; the extra close balances that.
                    if (!gamepads_.emplace(id, pad).second) {
                        SDL_GameControllerClose(pad);
                    }
                }
            }
            break;
        case SDL_CONTROLLERDEVICEREMOVED:
            if (const auto it = gamepads_.find(event.cdevice.which); it != gamepads_.end()) {
                SDL_GameControllerClose(it->second);
                gamepads_.erase(it);
            }
            // With the last pad gone, none is left to report its stick centred or its buttons up,
            // so both are put back to rest here.
            if (gamepads_.empty()) {
                Engine::Input::SetGamepadAxis(0, 0.f);
                Engine::Input::SetGamepadAxis(1, 0.f);
                for (const KeyCode key : std::set<KeyCode>(held_)) {
                    if (IsGamepadButton(key)) {
                        Press(key, false);
                    }
                }
            }
            break;
        case SDL_CONTROLLERAXISMOTION:
            // Only the left stick is used. The sending pad is not looked at, so all pads drive the
            // same two axes.
            if (event.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX) {
                Engine::Input::SetGamepadAxis(0, StickValue(event.caxis.value));
            } else if (event.caxis.axis == SDL_CONTROLLER_AXIS_LEFTY) {
                // Pads report down as positive; the game's vertical axis is up.
                Engine::Input::SetGamepadAxis(1, -StickValue(event.caxis.value));
            }
            break;
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP:
            // Buttons GamepadButtonOf does not list become None and are dropped by Press.
            Press(GamepadButtonOf(event.cbutton.button), event.type == SDL_CONTROLLERBUTTONDOWN);
            break;
        default:
            break;
    }
}

// Hands the frame's touches to the engine and then moves each finger to its next state. A tap that
// went down and up within one pump shows Began in this frame, Ended in the next, and is missing
// from the list in the third.
void InputFeeder::Publish() {
    // touchesShown_ allows one more pass after the last finger has left, so the engine receives an
    // empty list once; after that idle frames skip the work.
    if (!fingers_.empty() || touchesShown_) {
        std::vector<Engine::Touch> touches;
        for (const Finger& f : fingers_) {
            Engine::Touch t;
            t.fingerId = f.id;
            t.position = f.position;
            t.deltaPosition = f.delta;
            t.tapCount = 1;
            // One phase per finger, the first match winning: a finger that landed and moved in the
            // same frame reports Began, with the movement still in deltaPosition.
            t.phase = f.began   ? Engine::TouchPhase::Began
                      : f.ended ? Engine::TouchPhase::Ended
                      : f.moved ? Engine::TouchPhase::Moved
                                : Engine::TouchPhase::Stationary;
            touches.push_back(t);
        }
        // Read before the list is moved away on the next line.
        touchesShown_ = !touches.empty();
        Engine::Input::SetTouches(std::move(touches));
        // Fingers whose Ended was just published go before the loop marks the delayed ones as
        // ended. The other way round, a delayed finger would vanish without its Ended ever being
        // shown.
        std::erase_if(fingers_, [](const Finger& f) { return f.ended; });
        for (Finger& f : fingers_) {
            f.began = false;
            f.moved = false;
            f.delta = {};
            if (f.endNextFrame) {
                f.endNextFrame = false;
                f.ended = true;
            }
        }
    }
    const auto& display = Engine::RenderSystem::Of(world_).display();
    const Engine::Vector2Int screen{display.width(), display.height()};
    // The UI is told only when the render size differs from the one it was last given.
    if (screen.x != uiScreen_.x || screen.y != uiScreen_.y) {
        uiScreen_ = screen;
        Engine::UI::SetScreenSize(screen.x, screen.y);
    }
    // Touch controls size themselves in centimetres through it; the render size may change.
    Engine::RenderSystem::Of(world_).display().SetDpi(renderDpi());
}

// Creates the system on first use, so a feeder can attach to a world that has none yet.
InputSystem& InputSystem::Of(Engine::World& world) {
    if (InputSystem* system = world.GetSystem<InputSystem>()) {
        return *system;
    }
    return world.AddSystem<InputSystem>();
}

void InputSystem::FrameStart() {
    // There is no feeder before one is constructed or after the installed one is destroyed; the
    // frame then leaves the input state alone.
    if (feeder_ != nullptr) {
        feeder_->PumpEvents();
    }
}

}  // namespace Window
