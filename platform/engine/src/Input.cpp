/*
 * Keeps one shared input state that the setters feed and the getters poll. Key changes are
 * recorded as a held flag plus down and up edges, which named buttons and mouse buttons read
 * through the same key arrays. BeginFrame drops the previous frame's edges, text and finished
 * touches and advances the axis smoothing, so it has to run before the new frame's events are fed
 * in. SetFrameDeltaTime must precede it for the smoothing to use the current step. An axis
 * override takes precedence over keys and stick in both axis getters.
 */
#include "engine/Input.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <set>

#include "engine/Log.h"

namespace Engine::Input {

namespace {

constexpr std::size_t kKeyCount = static_cast<std::size_t>(KeyCode::Count);
constexpr int kMouseButtons = 3;
constexpr int kGamepadAxes = 2;
constexpr float kDeadZone = 0.19f;
// Axis units per second: at 3, a held key takes a third of a second to go from 0 to 1.
constexpr float kSensitivity = 3.f;
constexpr float kGravity = 3.f;

using KeyPair = std::array<KeyCode, 2>;

// Either key of a pair drives its direction. The gamepadAxis index is used unchecked by
// GamepadValue, so it must stay below kGamepadAxes.
struct AxisDef {
    std::string_view name;
    KeyPair positive;
    KeyPair negative;
    int gamepadAxis;
};

constexpr std::array<AxisDef, 2> kAxes{{
    {"Horizontal", {KeyCode::RightArrow, KeyCode::D}, {KeyCode::LeftArrow, KeyCode::A}, 0},
    {"Vertical", {KeyCode::UpArrow, KeyCode::W}, {KeyCode::DownArrow, KeyCode::S}, 1},
}};

struct ButtonDef {
    std::string_view name;
    KeyPair keys;
};

constexpr std::array<ButtonDef, 1> kButtons{{
    {"Jump", {KeyCode::Space, KeyCode::JoystickButton0}},
}};

struct InputState {
    std::array<bool, kKeyCount> held{};
    // The down and up edges last until the next BeginFrame, however often they are read.
    std::array<bool, kKeyCount> down{};
    std::array<bool, kKeyCount> up{};
    Vector2 mousePosition;
    std::vector<Touch> touches;
    bool touchSeen = false;
    std::array<float, kGamepadAxes> gamepad{};
    // Smoothed key values in the order of kAxes. The stick is not smoothed; it is mixed in when an
    // axis is read.
    std::array<float, kAxes.size()> smoothed{};
    // The transparent comparator lets lookups take a string_view without building a string.
    std::map<std::string, float, std::less<>> overrides;
    std::set<std::string, std::less<>> warnedAxes;
    std::set<std::string, std::less<>> warnedButtons;
    std::string text;
    float deltaTime = 1.f / 60.f;
};

InputState& State() {
    static InputState state;
    return state;
}

std::size_t Index(KeyCode key) {
    return static_cast<std::size_t>(key);
}

// Rejects Count and values above it, which would index past the key arrays.
bool ValidKey(KeyCode key) {
    return Index(key) < kKeyCount;
}

bool AnyHeld(const KeyPair& keys) {
    const auto& held = State().held;
    return std::any_of(keys.begin(), keys.end(), [&](KeyCode k) { return held[Index(k)]; });
}

const AxisDef* FindAxis(std::string_view name) {
    const auto it =
        std::find_if(kAxes.begin(), kAxes.end(), [&](const AxisDef& a) { return a.name == name; });
    return it == kAxes.end() ? nullptr : &*it;
}

const ButtonDef* FindButton(std::string_view name) {
    const auto it = std::find_if(kButtons.begin(), kButtons.end(),
                                 [&](const ButtonDef& b) { return b.name == name; });
    return it == kButtons.end() ? nullptr : &*it;
}

// Axes and buttons tend to be polled every frame, so a misspelled name is logged once rather than
// flooding the log. Reset forgets the names, after which they warn again.
void WarnOnce(std::set<std::string, std::less<>>& warned, std::string_view kind,
              std::string_view name) {
    if (warned.find(name) == warned.end()) {
        warned.emplace(name);
        Log::Warning("Input: unknown " + std::string(kind) + " " + std::string(name));
    }
}

float KeyRaw(const AxisDef& axis) {
    // Opposite directions held together cancel out to 0.
    return (AnyHeld(axis.positive) ? 1.f : 0.f) - (AnyHeld(axis.negative) ? 1.f : 0.f);
}

float GamepadValue(const AxisDef& axis) {
    const float v = State().gamepad[static_cast<std::size_t>(axis.gamepadAxis)];
    return std::abs(v) < kDeadZone ? 0.f : v;
}

// Whichever source is pushed further wins, so a resting stick does not mask the keys.
float Combine(float keys, float pad) {
    return std::abs(pad) > std::abs(keys) ? pad : keys;
}

float MoveTowards(float current, float target, float maxDelta) {
    // Landing exactly on the target avoids overshooting and then oscillating around it.
    if (std::abs(target - current) <= maxDelta) {
        return target;
    }
    return current + (target > current ? maxDelta : -maxDelta);
}

// Works by pointer distance, so the argument must be a reference to an element of kAxes, never a
// copy.
std::size_t AxisIndex(const AxisDef& axis) {
    return static_cast<std::size_t>(&axis - kAxes.data());
}

// Relies on the mouse key codes being consecutive from Mouse0. On false the key is left untouched.
bool MouseKey(int button, KeyCode& key) {
    if (button < 0 || button >= kMouseButtons) {
        return false;
    }
    key = static_cast<KeyCode>(Index(KeyCode::Mouse0) + static_cast<std::size_t>(button));
    return true;
}

// True if any key bound to the button satisfies the predicate; an unknown name warns once and
// reads as false.
template <typename Pred>
bool ReadButton(std::string_view name, Pred pred) {
    const ButtonDef* button = FindButton(name);
    if (button == nullptr) {
        WarnOnce(State().warnedButtons, "button", name);
        return false;
    }
    return std::any_of(button->keys.begin(), button->keys.end(), pred);
}

}  // namespace

bool GetKey(KeyCode key) {
    return ValidKey(key) && State().held[Index(key)];
}
bool GetKeyDown(KeyCode key) {
    return ValidKey(key) && State().down[Index(key)];
}
bool GetKeyUp(KeyCode key) {
    return ValidKey(key) && State().up[Index(key)];
}

bool GetMouseButton(int button) {
    KeyCode key{};
    return MouseKey(button, key) && GetKey(key);
}
bool GetMouseButtonDown(int button) {
    KeyCode key{};
    return MouseKey(button, key) && GetKeyDown(key);
}
bool GetMouseButtonUp(int button) {
    KeyCode key{};
    return MouseKey(button, key) && GetKeyUp(key);
}

Vector2 MousePosition() {
    return State().mousePosition;
}

int TouchCount() {
    return static_cast<int>(State().touches.size());
}

Touch GetTouch(int index) {
    const auto& touches = State().touches;
    if (index < 0 || static_cast<std::size_t>(index) >= touches.size()) {
        Log::Warning("Input: touch index " + std::to_string(index) + " out of range");
        return Touch{};
    }
    return touches[static_cast<std::size_t>(index)];
}

// Turns true with the first non-empty touch list and stays so until Reset, even after the fingers
// are lifted.
bool TouchSupported() {
    return State().touchSeen;
}
bool MultiTouchEnabled() {
    return true;
}

float GetAxisRaw(std::string_view name) {
    InputState& state = State();
    // An override is returned as given, with no clamping or dead zone, and may name an axis that
    // is not in kAxes.
    if (const auto it = state.overrides.find(name); it != state.overrides.end()) {
        return it->second;
    }
    const AxisDef* axis = FindAxis(name);
    if (axis == nullptr) {
        WarnOnce(state.warnedAxes, "axis", name);
        return 0.f;
    }
    return Combine(KeyRaw(*axis), GamepadValue(*axis));
}

float GetAxis(std::string_view name) {
    InputState& state = State();
    if (const auto it = state.overrides.find(name); it != state.overrides.end()) {
        return it->second;
    }
    const AxisDef* axis = FindAxis(name);
    if (axis == nullptr) {
        WarnOnce(state.warnedAxes, "axis", name);
        return 0.f;
    }
    // Differs from GetAxisRaw only in using the smoothed key value; the stick responds at once in
    // both.
    return Combine(state.smoothed[AxisIndex(*axis)], GamepadValue(*axis));
}

bool GetButton(std::string_view name) {
    return ReadButton(name, [](KeyCode k) { return GetKey(k); });
}
bool GetButtonDown(std::string_view name) {
    return ReadButton(name, [](KeyCode k) { return GetKeyDown(k); });
}
bool GetButtonUp(std::string_view name) {
    return ReadButton(name, [](KeyCode k) { return GetKeyUp(k); });
}

std::string InputString() {
    return State().text;
}

void SetKey(KeyCode key, bool pressed) {
    // None is never recorded, so querying it stays false.
    if (!ValidKey(key) || key == KeyCode::None) {
        return;
    }
    InputState& state = State();
    const std::size_t i = Index(key);
    // Only a real change sets an edge, so repeated press events do not look like new presses. A
    // press and release within one frame leave both edges set with held false, so a quick tap is
    // still seen.
    if (pressed && !state.held[i]) {
        state.down[i] = true;
    } else if (!pressed && state.held[i]) {
        state.up[i] = true;
    }
    state.held[i] = pressed;
}

void SetMouseButton(int button, bool pressed) {
    KeyCode key{};
    if (MouseKey(button, key)) {
        SetKey(key, pressed);
    }
}

void SetMousePosition(Vector2 position) {
    State().mousePosition = position;
}

void SetTouches(std::vector<Touch> touches) {
    InputState& state = State();
    state.touchSeen = state.touchSeen || !touches.empty();
    state.touches = std::move(touches);
}

std::optional<float> GetAxisOverride(std::string_view name) {
    const auto& overrides = State().overrides;
    if (const auto it = overrides.find(name); it != overrides.end()) {
        return it->second;
    }
    return std::nullopt;
}

void SetAxisOverride(std::string_view name, std::optional<float> value) {
    auto& overrides = State().overrides;
    // An empty optional removes the override and returns the axis to keys and stick; removing one
    // that does not exist does nothing.
    if (value) {
        overrides.insert_or_assign(std::string(name), *value);
    } else if (const auto it = overrides.find(name); it != overrides.end()) {
        overrides.erase(it);
    }
}

void SetGamepadAxis(int axis, float value) {
    if (axis < 0 || axis >= kGamepadAxes) {
        return;
    }
    // NaN from a broken device reads as a centred stick.
    State().gamepad[static_cast<std::size_t>(axis)] =
        std::isnan(value) ? 0.f : std::clamp(value, -1.f, 1.f);
}

float GetGamepadAxis(int axis) {
    if (axis < 0 || axis >= kGamepadAxes) {
        return 0.f;
    }
    const float v = State().gamepad[static_cast<std::size_t>(axis)];
    return std::abs(v) < kDeadZone ? 0.f : v;
}

void AddInputString(std::string_view text) {
    State().text.append(text);
}

void BeginFrame() {
    InputState& state = State();
    state.down.fill(false);
    state.up.fill(false);
    state.text.clear();
    // Finished touches stay readable for the frame that reported them and go here. The others
    // remain until SetTouches replaces the list.
    std::erase_if(state.touches, [](const Touch& t) {
        return t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled;
    });

    const float dt = state.deltaTime;
    for (const AxisDef& axis : kAxes) {
        float& value = state.smoothed[AxisIndex(axis)];
        const float target = KeyRaw(axis);
        if (target == 0.f) {
            value = MoveTowards(value, 0.f, kGravity * dt);
            continue;
        }
        // Reversing direction starts from 0 instead of first unwinding the old value: at 0.8 with
        // target -1 and a step of 1/60 s, the value drops to 0 and then moves to -0.05.
        if (value * target < 0.f) {
            value = 0.f;
        }
        value = MoveTowards(value, target, kSensitivity * dt);
    }
}

void Reset() {
    InputState& state = State();
    // The frame time is configuration rather than input, so it survives the reset.
    const float dt = state.deltaTime;
    state = InputState{};
    state.deltaTime = dt;
}

void SetFrameDeltaTime(float seconds) {
    // Zero, negative and non-finite times become 0, which freezes the smoothing for that frame.
    State().deltaTime = std::isfinite(seconds) && seconds > 0.f ? seconds : 0.f;
}

}  // namespace Engine::Input
