/*
 * Loads input mappings from a text resource and builds them as a tree of scene objects: the
 * manager, one child per scheme, and below it one child per input carrying its mappings as
 * components. Object names matter, since the manager and the schemes find their children by them.
 * Each level is filled before it is handed to the one above. Touch controls come from a factory
 * that the caller supplies.
 */
#include "input/InputMappingAsset.h"

#include <algorithm>

#include "engine/Log.h"
#include "engine/Resources.h"
#include "engine/SceneObject.h"
#include "engine/World.h"
#include "input/InputManager.h"
#include "input/InputMappingScheme.h"

namespace UniButton {

namespace {

using Mapping = InputMappingSettings::Mapping;

// Makes text fit for the log: at most 64 characters, with those outside printable ASCII replaced,
// so a name with a line break, "Jump\n", becomes "Jump?".
std::string Printable(std::string_view text) {
    std::string out;
    for (const char c : text.substr(0, 64)) {
        out += c >= 0x20 && c < 0x7f ? c : '?';
    }
    return out;
}

}  // namespace

// All or nothing: a missing resource or a single mistake in it gives the complete defaults, never
// a mix of both. The log says which of the two happened.
InputMappingSettings InputMappingSettings::Load(std::string_view assetName,
                                                const InputMappingSettings& defaults) {
    const std::optional<std::string> text = Engine::Resources::LoadText(assetName);
    if (!text) {
        Engine::Log::Error(std::string(assetName) + ": missing, the built-in input mapping used");
        return defaults;
    }
    std::string error;
    std::optional<InputMappingSettings> settings = Parse(*text, error);
    if (!settings) {
        Engine::Log::Error(std::string(assetName) + ": " + error +
                           ", the built-in input mapping used");
        return defaults;
    }
    // Moved out explicitly, as returning the dereferenced optional would copy the settings.
    return std::move(*settings);
}

namespace {

// Adds one component and sets what is special to its kind; the repeat settings, common to all
// kinds, are left to the caller. Null means that no touch control could be made.
InputButtonMapping* AddMapping(Engine::SceneObject& object, const Mapping& mapping,
                               const TouchMappingFactory& touch) {
    switch (mapping.kind) {
        case Mapping::Kind::Key:
            return &object.AddComponent<InputButtonMapping_KeyCode>(mapping.key);
        case Mapping::Kind::Button:
            return &object.AddComponent<InputButtonMapping_Button>(mapping.name);
        case Mapping::Kind::Axis: {
            auto& axis = object.AddComponent<InputButtonMapping_Axis>();
            axis.axisName = mapping.name;
            axis.axisDirection = mapping.direction;
            axis.deadZone = mapping.deadZone;
            for (const std::string& name : mapping.concurrent) {
                axis.concurentialAxes.push_back({name});
            }
            return &axis;
        }
        case Mapping::Kind::Pad: {
            auto& axis = object.AddComponent<InputButtonMapping_GamepadAxis>();
            axis.gamepadAxis = mapping.padAxis;
            axis.axisDirection = mapping.direction;
            axis.deadZone = mapping.deadZone;
            return &axis;
        }
        case Mapping::Kind::Touch:
            // The factory may be unset, so it is tested before the call.
            return touch ? touch(object, mapping) : nullptr;
    }
    return nullptr;
}

}  // namespace

InputManager& BuildInputManager(Engine::World& world, const InputMappingSettings& settings,
                                const TouchMappingFactory& touch) {
    // An existing manager is reused along with its scene object, so the new schemes become
    // children of that object.
    InputManager* manager = InputManager::Instance();
    Engine::SceneObject* root = manager != nullptr ? &manager->sceneObject() : nullptr;
    if (manager == nullptr) {
        root = &world.CreateObject("InputManager");
        manager = &root->AddComponent<InputManager>();
    }
    std::vector<Engine::Ref<InputMappingScheme>> schemes;
    for (const InputMappingSettings::Scheme& spec : settings.schemes) {
        Engine::SceneObject& schemeObject = world.CreateObject(spec.name, &root->transform());
        auto& scheme = schemeObject.AddComponent<InputMappingScheme>();
        std::vector<Engine::Ref<InputButtonMappingList>> lists;
        for (const InputMappingSettings::Input& input : spec.inputs) {
            Engine::SceneObject& inputObject =
                world.CreateObject(input.name, &schemeObject.transform());
            auto& list = inputObject.AddComponent<InputButtonMappingList>();
            for (const Mapping& mapping : input.mappings) {
                InputButtonMapping* added = AddMapping(inputObject, mapping, touch);
                if (added == nullptr) {
                    Engine::Log::Warning("Input mapping " + spec.name + "/" + input.name +
                                         ": no touch control named " + Printable(mapping.name));
                    // Only this mapping is dropped; the input keeps its others, such as a key for
                    // the same action.
                    continue;
                }
                added->repeat = mapping.repeat;
                added->repeatDelay = mapping.repeatDelay;
                list.inputButtonMappings.emplace_back(*added);
            }
            lists.emplace_back(list);
        }
        // Handed over once complete, because the scheme indexes the lists by name at this moment.
        scheme.SetInputButtonMappingLists(std::move(lists));
        schemes.emplace_back(scheme);
    }
    // Schemes are switched off as well as on, so the settings override what was remembered under
    // these names. Other remembered names are not touched.
    for (const InputMappingSettings::Scheme& spec : settings.schemes) {
        const bool active = std::find(settings.active.begin(), settings.active.end(), spec.name) !=
                            settings.active.end();
        InputManager::ActivateScheme(spec.name, active);
    }
    // Comes after the activation above, because it rebuilds the active list from the remembered
    // names and so drops entries for earlier schemes.
    manager->SetInputMappingSchemes(std::move(schemes));
    return *manager;
}

}  // namespace UniButton
