/*
 * Supplies the bindings of the match scenes and builds the input manager from them. Create loads
 * the asset with the built-in schemes as its fallback, then passes the result on together with
 * AddTouchMapping, which turns a touch entry into a component. Touch controls are linked by plain
 * strings, so the names in the schemes and those in AddTouchMapping must stay the same.
 */
#include "InputSchemes.h"

#include "engine/Log.h"
#include "engine/SceneObject.h"
#include "players/TouchInputMappings.h"

namespace Content::InputSchemes {

namespace {

using Settings = UniButton::InputMappingSettings;
using Mapping = Settings::Mapping;

Mapping Key(Engine::KeyCode key) {
    Mapping mapping;
    mapping.kind = Mapping::Kind::Key;
    mapping.key = key;
    return mapping;
}

// An analogue axis by its index; both stick axes share this dead zone of 0.19.
Mapping Pad(int axis) {
    Mapping mapping;
    mapping.kind = Mapping::Kind::Pad;
    mapping.padAxis = axis;
    mapping.deadZone = 0.19f;
    return mapping;
}

// Only stores the name; AddTouchMapping finds the control for it later.
Mapping Touch(const char* name) {
    Mapping mapping;
    mapping.kind = Mapping::Kind::Touch;
    mapping.name = name;
    return mapping;
}

Settings MakeBuiltIn() {
    using Engine::KeyCode;
    Settings settings;
    // A button may list several keys, so the arrows and the letters both steer.
    settings.schemes.push_back({"Keyboard",
                                {{"Left", {Key(KeyCode::LeftArrow), Key(KeyCode::A)}},
                                 {"Right", {Key(KeyCode::RightArrow), Key(KeyCode::D)}},
                                 {"Up", {Key(KeyCode::UpArrow), Key(KeyCode::W)}},
                                 {"Down", {Key(KeyCode::DownArrow), Key(KeyCode::S)}},
                                 {"Jump", {Key(KeyCode::Space)}}}});
    // Steering is bound twice here, as two axes and as four buttons.
    settings.schemes.push_back({"Gamepad",
                                {{"Horizontal", {Pad(0)}},
                                 {"Vertical", {Pad(1)}},
                                 {"Left", {Key(KeyCode::JoystickButton12)}},
                                 {"Right", {Key(KeyCode::JoystickButton13)}},
                                 {"Up", {Key(KeyCode::JoystickButton10)}},
                                 {"Down", {Key(KeyCode::JoystickButton11)}},
                                 {"Jump", {Key(KeyCode::JoystickButton0)}}}});
    settings.schemes.push_back({"Touch",
                                {{"Horizontal", {Touch("stick")}},
                                 {"Vertical", {Touch("stick-held")}},
                                 {"Jump", {Touch("tap")}}}});
    // Names of the schemes above; all three are active together, so a player can change device
    // without a setting.
    settings.active = {"Keyboard", "Gamepad", "Touch"};
    return settings;
}

UniButton::InputButtonMapping* AddTouchMapping(Engine::SceneObject& object,
                                               const Mapping& mapping) {
    using Part = InputButtonMapping_TouchStick::Part;
    if (mapping.name == "stick") {
        return &object.AddComponent<InputButtonMapping_TouchStick>(Part::Horizontal);
    }
    if (mapping.name == "stick-held") {
        return &object.AddComponent<InputButtonMapping_TouchStick>(Part::Held);
    }
    if (mapping.name == "tap") {
        return &object.AddComponent<InputButtonMapping_ScreenTap>();
    }
    // An unknown name adds no component and gives null.
    return nullptr;
}

}  // namespace

const Settings& BuiltIn() {
    // Built on the first call and kept, so the returned reference stays valid.
    static const Settings settings = MakeBuiltIn();
    return settings;
}

void Create(Engine::World& world) {
    UniButton::BuildInputManager(world, Settings::Load(kAsset, BuiltIn()), AddTouchMapping);
}

}  // namespace Content::InputSchemes
