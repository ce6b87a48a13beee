#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Input.h"
#include "input/InputButtonMapping.h"

namespace Engine {
class SceneObject;
class Transform;
class World;
}  // namespace Engine

namespace UniButton {

class InputManager;

// The mapping schemes as a settings asset describes them (JSON):
//
//   {"active": ["Keyboard", "Gamepad"],
//    "schemes": [{"name": "Keyboard",
//                 "inputs": {"Jump": [{"key": "Space"}, {"key": "J", "repeat": true}],
//                            "Left": [{"key": "Left"}]}},
//                {"name": "Gamepad",
//                 "inputs": {"Horizontal": [{"pad": 0}],
//                            "Left": [{"pad": 0, "direction": "Negative", "deadZone": 0.5}],
//                            "Jump": [{"key": "PadA"}]}}]}
//
// A mapping is one of {"key": NAME} (keys, mouse and gamepad buttons: A..Z, 0..9, F1..F12,
// Space, Return, Escape, Backspace, Tab, LeftShift, RightShift, LeftControl, RightControl,
// LeftAlt, Up, Down, Left, Right, Back, Mouse0..2, PadA, PadB, PadX, PadY, PadLeftShoulder,
// PadRightShoulder, PadBack, PadStart, PadLeftStick, PadRightStick, PadDPadUp, PadDPadDown,
// PadDPadLeft, PadDPadRight), {"button": ENGINE_BUTTON}, {"axis": ENGINE_AXIS, "direction",
// "deadZone", "concurrent": [ENGINE_AXIS...]}, {"pad": 0 | 1, "direction", "deadZone"} (the
// stick alone) or {"touch": NAME} (touch controls, built by the game); each may set "repeat"
// and "repeatDelay". "active" names the schemes selected at start.
struct InputMappingSettings {
    struct Mapping {
        enum class Kind { Key, Button, Axis, Pad, Touch };
        Kind kind = Kind::Key;
        Engine::KeyCode key = Engine::KeyCode::None;
        std::string name;  // engine button or axis, or the touch control
        int padAxis = 0;
        InputButtonMapping_Axis::EAxisDirection direction =
            InputButtonMapping_Axis::EAxisDirection::Positive;
        float deadZone = 0.f;
        std::vector<std::string> concurrent;
        bool repeat = false;
        float repeatDelay = 0.01f;
    };
    struct Input {
        std::string name;
        std::vector<Mapping> mappings;
    };
    struct Scheme {
        std::string name;
        std::vector<Input> inputs;
    };

    std::vector<Scheme> schemes;
    std::vector<std::string> active;

    static constexpr std::size_t kMaxBytes = 64 * 1024;
    static constexpr std::size_t kMaxSchemes = 16;
    static constexpr std::size_t kMaxInputs = 64;
    static constexpr std::size_t kMaxMappings = 16;

    // Nullopt with the reason in `error` for anything that is not a whole valid document: the
    // caller keeps what it had.
    static std::optional<InputMappingSettings> Parse(std::string_view text, std::string& error);
    // The named asset through the resources; a missing or broken one is logged as an error and
    // `defaults` is returned.
    static InputMappingSettings Load(std::string_view assetName,
                                     const InputMappingSettings& defaults);
};

std::optional<Engine::KeyCode> KeyCodeFromName(std::string_view name);

// Adds the mapping component for a touch control to `object`; null for a name it does not know
// (the mapping is then left out with a warning).
using TouchMappingFactory = std::function<InputButtonMapping*(
    Engine::SceneObject& object, const InputMappingSettings::Mapping& mapping)>;

// An InputManager on a new object named "InputManager" with a child object per scheme and a
// grandchild per named input; the active schemes are selected. A manager already there is
// given the schemes instead.
InputManager& BuildInputManager(Engine::World& world, const InputMappingSettings& settings,
                                const TouchMappingFactory& touch = {});

}  // namespace UniButton
