/*
 * Plays a parsed input script by turning its events into SDL events queued on an InputFeeder.
 * Inject is given the current frame, walks the sorted events from next_ and hands those that are
 * due to Play, which queues input, compares UI text or notes a screenshot name. A wait for a UI
 * object stops this walk, and the frames it took are added to delay_, which moves all later
 * events. A press on a UI object leaves its position in pressedAt_ for the release of the same
 * script line.
 */
#include "window/InputScriptPlayer.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "engine/Log.h"
#include "ui/Canvas.h"
#include "ui/Text.h"
#include "ui/UIRect.h"
#include "window/InputFeeder.h"

namespace Window {

namespace {

// Scripted fingers come from a touch device of their own.
constexpr SDL_TouchID kScriptTouchDevice = 0x5C1;

// SDL_Event is a union, so all of it is cleared: fields the callers don't set, such as window and
// device ids, are zero.
SDL_Event Blank(Uint32 type) {
    SDL_Event event;
    std::memset(&event, 0, sizeof event);
    event.type = type;
    event.common.timestamp = SDL_GetTicks();
    return event;
}

// Rounds to the nearest whole number, halves away from zero: 10.5 gives 11, where a plain cast
// would give 10.
Sint32 Round(float v) {
    return static_cast<Sint32>(std::lround(v));
}

void QueueMotion(InputFeeder& feeder, Engine::Vector2 at) {
    SDL_Event e = Blank(SDL_MOUSEMOTION);
    e.motion.x = Round(at.x);
    e.motion.y = Round(at.y);
    feeder.Queue(e);
}

void QueueButton(InputFeeder& feeder, Engine::Vector2 at, bool down) {
    // The motion goes first, so whoever follows the pointer by motion events has it in place
    // before the button changes.
    QueueMotion(feeder, at);
    SDL_Event e = Blank(down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP);
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = 1;
    e.button.x = Round(at.x);
    e.button.y = Round(at.y);
    feeder.Queue(e);
}

// A finger at a point in window coordinates; SDL's touch events carry window fractions.
void QueueFinger(InputFeeder& feeder, Uint32 type, int finger, Engine::Vector2 at,
                 Engine::Vector2Int points) {
    SDL_Event e = Blank(type);
    e.tfinger.touchId = kScriptTouchDevice;
    e.tfinger.fingerId = finger;
    // 400 in a window 800 wide gives 0.5. The lower bound of 1 avoids dividing by zero when the
    // window has no size.
    e.tfinger.x = at.x / static_cast<float>(std::max(1, points.x));
    e.tfinger.y = at.y / static_cast<float>(std::max(1, points.y));
    e.tfinger.pressure = type == SDL_FINGERUP ? 0.f : 1.f;
    feeder.Queue(e);
}

// SDL's text events hold 31 bytes: longer text goes in pieces cut between characters.
void QueueText(InputFeeder& feeder, const std::string& text) {
    // One byte is left for the terminating zero, which Blank has already put there.
    constexpr std::size_t kPiece = sizeof(SDL_TextInputEvent::text) - 1;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = std::min(text.size(), at + kPiece);
        // Steps back while the next piece would begin inside a character. After 30 ASCII bytes and
        // a two-byte character, the cut at 31 moves to 30. Parse lets only valid UTF-8 through, so
        // this takes at most three steps and each piece holds at least one character.
        while (end < text.size() && end > at &&
               (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
            --end;
        }
        SDL_Event e = Blank(SDL_TEXTINPUT);
        std::memcpy(e.text.text, text.data() + at, end - at);
        feeder.Queue(e);
        at = end;
    }
}

// Full deflection is 32767 either way, so -1 gives -32767 and not the smallest Sint16.
Sint16 StickRaw(float v) {
    return static_cast<Sint16>(std::lround(std::clamp(v, -1.f, 1.f) * 32767.f));
}

}  // namespace

// Returns the centre of the first match that is active and has a canvas. The name must match
// exactly, case included. The result is not yet in window coordinates: callers pass it through
// ToWindow.
std::optional<Engine::Vector2> FindUiObjectCentre(const Engine::World& world,
                                                  std::string_view name) {
    for (const Engine::UI::UIRect* rect : world.FindObjectsOfType<Engine::UI::UIRect>()) {
        const Engine::SceneObject& object = rect->sceneObject();
        if (object.name() == name && object.activeInHierarchy() && rect->canvas() != nullptr) {
            return rect->rect().center();
        }
    }
    return std::nullopt;
}

// Prefers a Text on the named object itself, then takes the first active direct child that has
// one, such as the label of a button. Deeper levels are not searched. If a match has no text, the
// search goes on to other objects of that name.
std::optional<std::string> FindUiText(const Engine::World& world, std::string_view name) {
    for (const Engine::UI::UIRect* rect : world.FindObjectsOfType<Engine::UI::UIRect>()) {
        const Engine::SceneObject& object = rect->sceneObject();
        if (object.name() != name || !object.activeInHierarchy()) {
            continue;
        }
        if (const auto* text = object.GetComponent<Engine::UI::Text>()) {
            return text->text();
        }
        for (const Engine::Transform* child : object.transform().children()) {
            const Engine::SceneObject& inner = child->sceneObject();
            if (const auto* text = inner.GetComponent<Engine::UI::Text>();
                text != nullptr && inner.activeInHierarchy()) {
                return text->text();
            }
        }
    }
    return std::nullopt;
}

void InputScriptPlayer::Inject(int frame, InputFeeder& feeder, const Engine::World& world) {
    // Creates the flags on the first call. Later calls keep the size and the flags already set.
    played_.resize(script_.events.size(), false);
    while (next_ < script_.events.size()) {
        // Was already played while a wait further up was holding the script.
        if (played_[next_]) {
            ++next_;
            continue;
        }
        const ScriptEvent& s = script_.events[next_];
        const int due = s.frame + delay_;
        // Stopping at the first event that is not due is enough, because the events are sorted by
        // frame and share one delay.
        if (due > frame) {
            return;
        }
        if (s.action == ScriptAction::WaitUi) {
            if (FindUiObjectCentre(world, s.text)) {
                // A wait due at frame 100 and met at 130 adds 30, so an event written for frame
                // 110 plays at 140. The script keeps its spacing after the wait.
                delay_ += frame - due;
                played_[next_++] = true;
                continue;
            }
            // With a limit of 60 and a wait due at frame 100, the object is looked for up to and
            // including frame 160, and only then is the wait given up.
            if (frame - due < s.code) {
                // The releases of the taps and clicks above the wait are theirs, not its: they
                // keep their time, or a click before a wait would never end.
                for (std::size_t i = next_ + 1; i < script_.events.size(); ++i) {
                    const ScriptEvent& later = script_.events[i];
                    // A click at frame 10 followed by a wait at frame 10 has its release at 11,
                    // sorted behind the wait. The smaller line number tells it apart from what
                    // must wait. The flag set here stops it from playing again once next_ gets
                    // there.
                    if (!played_[i] && later.line < s.line && later.frame + delay_ <= frame) {
                        played_[i] = true;
                        Play(later, frame, feeder, world);
                    }
                }
                return;
            }
            // A wait that is given up counts as a failure, but the script goes on with the same
            // shift as if the object had appeared.
            ++failures_;
            Engine::Log::Warning("Input script line " + std::to_string(s.line) +
                                 ": no active UI object named '" + s.text + "' within " +
                                 std::to_string(s.code) + " frames; wait given up");
            delay_ += frame - due;
            played_[next_++] = true;
            continue;
        }
        played_[next_++] = true;
        Play(s, frame, feeder, world);
    }
}

// Carries out one event at once. Whether it is due has been decided by Inject, and frame serves
// only for the log messages.
void InputScriptPlayer::Play(const ScriptEvent& s, int frame, InputFeeder& feeder,
                             const Engine::World& world) {
    // Asked anew for each event, so fractions follow the current window size: 0.25 of a width of
    // 800 is 200.
    const Engine::Vector2Int points = feeder.windowPoints();
    const auto windowAt = [&](float fx, float fy) {
        return Engine::Vector2{fx * static_cast<float>(points.x),
                               fy * static_cast<float>(points.y)};
    };
    {
        switch (s.action) {
            // Handled in Inject, which doesn't pass waits on.
            case ScriptAction::WaitUi:
                break;
            case ScriptAction::Screenshot:
                // Only the name is collected here, no picture is taken.
                screenshots_.push_back(s.text);
                break;
            case ScriptAction::ExpectText: {
                const std::optional<std::string> shown = FindUiText(world, s.text);
                // An empty optional differs from any string, so a missing object fails the check
                // even if the expected text is empty.
                if (shown != s.expected) {
                    ++failures_;
                    Engine::Log::Warning("Input script line " + std::to_string(s.line) + ": '" +
                                         s.text + "' shows " +
                                         (shown ? "'" + *shown + "'" : std::string("nothing")) +
                                         ", not '" + s.expected + "'");
                }
                break;
            }
            case ScriptAction::KeyDown:
            case ScriptAction::KeyUp: {
                const bool down = s.action == ScriptAction::KeyDown;
                SDL_Event e = Blank(down ? SDL_KEYDOWN : SDL_KEYUP);
                e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
                e.key.keysym.scancode = static_cast<SDL_Scancode>(s.code);
                // Scripts name physical keys, and SDL supplies the symbol that the current
                // keyboard layout has on that key.
                e.key.keysym.sym = SDL_GetKeyFromScancode(e.key.keysym.scancode);
                feeder.Queue(e);
                break;
            }
            case ScriptAction::Text:
                QueueText(feeder, s.text);
                break;
            case ScriptAction::PointerDown:
            case ScriptAction::PointerUp:
                QueueButton(feeder, windowAt(s.x, s.y), s.action == ScriptAction::PointerDown);
                break;
            case ScriptAction::PointerMove:
                QueueMotion(feeder, windowAt(s.x, s.y));
                break;
            case ScriptAction::TouchDown:
            case ScriptAction::TouchMove:
            case ScriptAction::TouchUp:
                QueueFinger(feeder,
                            s.action == ScriptAction::TouchDown ? SDL_FINGERDOWN
                            : s.action == ScriptAction::TouchUp ? SDL_FINGERUP
                                                                : SDL_FINGERMOTION,
                            s.finger, windowAt(s.x, s.y), points);
                break;
            case ScriptAction::PadDown:
            case ScriptAction::PadUp: {
                const bool down = s.action == ScriptAction::PadDown;
                SDL_Event e = Blank(down ? SDL_CONTROLLERBUTTONDOWN : SDL_CONTROLLERBUTTONUP);
                e.cbutton.button = static_cast<Uint8>(s.code);
                e.cbutton.state = down ? SDL_PRESSED : SDL_RELEASED;
                feeder.Queue(e);
                break;
            }
            case ScriptAction::PadStick: {
                // SDL reports one axis per event, so a stick position takes two.
                SDL_Event x = Blank(SDL_CONTROLLERAXISMOTION);
                x.caxis.axis = SDL_CONTROLLER_AXIS_LEFTX;
                x.caxis.value = StickRaw(s.x);
                feeder.Queue(x);
                // Pads report down as positive.
                SDL_Event y = Blank(SDL_CONTROLLERAXISMOTION);
                y.caxis.axis = SDL_CONTROLLER_AXIS_LEFTY;
                // In scripts a positive Y is up, hence the sign change: 1 becomes -32767.
                y.caxis.value = StickRaw(-s.y);
                feeder.Queue(y);
                break;
            }
            case ScriptAction::ClickUi: {
                const std::optional<Engine::Vector2> centre = FindUiObjectCentre(world, s.text);
                // Nothing is stored in pressedAt_ in this case, so the release belonging to this
                // click does nothing. The skipped click is logged but not added to failures_.
                if (!centre) {
                    Engine::Log::Warning("Input script line " + std::to_string(s.line) +
                                         ": no active UI object named '" + s.text + "' at frame " +
                                         std::to_string(frame) + "; click skipped");
                    break;
                }
                const Engine::Vector2 at = feeder.ToWindow(*centre);
                // The release uses this position even if the object has moved or vanished by then.
                // A script line makes at most one press, so its number is enough as a key.
                pressedAt_[s.line] = at;
                QueueButton(feeder, at, true);
                break;
            }
            case ScriptAction::TapUi: {
                const std::optional<Engine::Vector2> centre = FindUiObjectCentre(world, s.text);
                if (!centre) {
                    Engine::Log::Warning("Input script line " + std::to_string(s.line) +
                                         ": no active UI object named '" + s.text + "' at frame " +
                                         std::to_string(frame) + "; tap skipped");
                    break;
                }
                const Engine::Vector2 at = feeder.ToWindow(*centre);
                pressedAt_[s.line] = at;
                // The position is in window coordinates, which QueueFinger turns back into the
                // fractions touch events carry.
                QueueFinger(feeder, SDL_FINGERDOWN, s.finger, at, points);
                break;
            }
            case ScriptAction::TapUiUp:
                // No entry means the press was skipped, and a finger that never went down must not
                // be lifted.
                if (const auto it = pressedAt_.find(s.line); it != pressedAt_.end()) {
                    QueueFinger(feeder, SDL_FINGERUP, s.finger, it->second, points);
                    pressedAt_.erase(it);
                }
                break;
            case ScriptAction::ClickUiUp:
                if (const auto it = pressedAt_.find(s.line); it != pressedAt_.end()) {
                    QueueButton(feeder, it->second, false);
                    pressedAt_.erase(it);
                }
                break;
            case ScriptAction::Quit:
                feeder.Queue(Blank(SDL_QUIT));
                break;
        }
    }
}

}  // namespace Window
