/*
 * Parses input mappings from JSON text into plain settings, without touching the scene. The result
 * is all or nothing: the first problem stops the parse and leaves a message. Parse checks the size
 * and the top level, then a reader works down through schemes, inputs and mappings and limits
 * counts, name lengths and numbers on the way. Options that are absent keep the values the
 * settings types start with.
 */
#include "input/InputMappingAsset.h"

#include <nlohmann/json.hpp>

#include <array>
#include <cmath>
#include <set>
#include <utility>

namespace UniButton {

namespace {

using Json = nlohmann::json;
using Mapping = InputMappingSettings::Mapping;
using Engine::KeyCode;

// Several names may stand for one key, as "Up" and "UpArrow" do.
struct KeyName {
    std::string_view name;
    KeyCode key;
};

// clang-format off
constexpr std::array<KeyName, 44> kNamedKeys{{
    {"Space", KeyCode::Space}, {"Return", KeyCode::Return}, {"Escape", KeyCode::Escape},
    {"Backspace", KeyCode::Backspace}, {"Tab", KeyCode::Tab},
    {"LeftShift", KeyCode::LeftShift}, {"RightShift", KeyCode::RightShift},
    {"LeftControl", KeyCode::LeftControl}, {"RightControl", KeyCode::RightControl},
    {"LeftAlt", KeyCode::LeftAlt},
    {"Up", KeyCode::UpArrow}, {"Down", KeyCode::DownArrow}, {"Left", KeyCode::LeftArrow},
    {"Right", KeyCode::RightArrow},
    {"UpArrow", KeyCode::UpArrow}, {"DownArrow", KeyCode::DownArrow},
    {"LeftArrow", KeyCode::LeftArrow}, {"RightArrow", KeyCode::RightArrow},
    {"Back", KeyCode::Back}, {"Mouse0", KeyCode::Mouse0}, {"Mouse1", KeyCode::Mouse1},
    {"Mouse2", KeyCode::Mouse2},
    {"PadA", KeyCode::JoystickButton0}, {"PadB", KeyCode::JoystickButton1},
    {"PadX", KeyCode::JoystickButton2}, {"PadY", KeyCode::JoystickButton3},
    {"PadLeftShoulder", KeyCode::JoystickButton4}, {"PadRightShoulder", KeyCode::JoystickButton5},
    {"PadBack", KeyCode::JoystickButton6}, {"PadStart", KeyCode::JoystickButton7},
    {"PadLeftStick", KeyCode::JoystickButton8}, {"PadRightStick", KeyCode::JoystickButton9},
    {"PadDPadUp", KeyCode::JoystickButton10}, {"PadDPadDown", KeyCode::JoystickButton11},
    {"PadDPadLeft", KeyCode::JoystickButton12}, {"PadDPadRight", KeyCode::JoystickButton13},
    {"F10", KeyCode::F10}, {"F11", KeyCode::F11}, {"F12", KeyCode::F12},
    {"F1", KeyCode::F1}, {"F2", KeyCode::F2}, {"F3", KeyCode::F3}, {"F4", KeyCode::F4},
    {"F5", KeyCode::F5},
}};
// clang-format on

// Only printable ASCII of outside text reaches the log.
std::string Printable(std::string_view text) {
    std::string out;
    // Works on bytes: a UTF-8 letter of two bytes comes out as two question marks.
    for (const char c : text.substr(0, 64)) {
        out += c >= 0x20 && c < 0x7f ? c : '?';
    }
    return out;
}

// Reads one level of the document per method, each returning false on failure. The message goes
// into the caller's string, which is held by reference and must outlive the reader.
class Reader {
public:
    explicit Reader(std::string& error) : error_(error) {}

    // Keeps the first message, which is the innermost and most exact one; failures reported
    // further out do not replace it. This needs an empty string at the start. The constant false
    // lets callers report and return in one statement.
    bool Fail(std::string message) {
        if (error_.empty()) {
            error_ = std::move(message);
        }
        return false;
    }

    // Fills out as it goes, so after a failure it may be half set and has to be thrown away.
    bool ReadMapping(const Json& json, Mapping& out) {
        if (!json.is_object()) {
            return Fail("a mapping is not an object");
        }
        // Counting first rules out ambiguous mappings: one with both key and axis counts 2, an
        // empty one 0, and both are refused. The branches below rely on exactly one being there.
        int kinds = 0;
        for (const char* kind : {"key", "button", "axis", "pad", "touch"}) {
            kinds += json.contains(kind) ? 1 : 0;
        }
        if (kinds != 1) {
            return Fail("a mapping needs exactly one of key, button, axis, pad, touch");
        }
        if (const auto it = json.find("key"); it != json.end()) {
            // The type is checked before get_ref, which throws on a value that is not a string.
            if (!it->is_string()) {
                return Fail("a key is not a name");
            }
            const auto key = KeyCodeFromName(it->get_ref<const std::string&>());
            if (!key) {
                return Fail("unknown key '" + Printable(it->get_ref<const std::string&>()) + "'");
            }
            out.kind = Mapping::Kind::Key;
            out.key = *key;
        } else if (const auto button = json.find("button"); button != json.end()) {
            if (!ReadName(*button, out.name)) {
                return false;
            }
            out.kind = Mapping::Kind::Button;
        } else if (const auto touch = json.find("touch"); touch != json.end()) {
            if (!ReadName(*touch, out.name)) {
                return false;
            }
            out.kind = Mapping::Kind::Touch;
        } else {
            if (const auto axis = json.find("axis"); axis != json.end()) {
                if (!ReadName(*axis, out.name)) {
                    return false;
                }
                out.kind = Mapping::Kind::Axis;
            } else {
                // The count above guarantees that pad exists; otherwise at would throw.
                const Json& pad = json.at("pad");
                // A value such as 1.0 is refused too, since the library stores it as a
                // floating-point number, not an integer.
                if (!pad.is_number_integer() || pad.get<long long>() < 0 ||
                    pad.get<long long>() > 1) {
                    return Fail("a pad axis is 0 or 1");
                }
                out.kind = Mapping::Kind::Pad;
                out.padAxis = pad.get<int>();
            }
            if (!ReadAxisOptions(json, out)) {
                return false;
            }
        }
        // Both repeat settings are open to every kind of mapping, so they are read after the
        // branches.
        if (const auto repeat = json.find("repeat"); repeat != json.end()) {
            if (!repeat->is_boolean()) {
                return Fail("repeat is not true or false");
            }
            out.repeat = repeat->get<bool>();
        }
        if (const auto delay = json.find("repeatDelay"); delay != json.end()) {
            // The lower limit stays above zero because a delay of zero would trigger a repeat in
            // every step.
            if (!ReadNumber(*delay, 0.001f, 10.f, out.repeatDelay)) {
                return Fail("repeatDelay is not a number of seconds in 0.001 ... 10");
            }
        }
        return true;
    }

    bool ReadAxisOptions(const Json& json, Mapping& out) {
        if (const auto direction = json.find("direction"); direction != json.end()) {
            // Comparing JSON with text is simply false for a number or an object, so a wrong type
            // ends in the same message as a wrong word.
            if (*direction == "Positive") {
                out.direction = InputButtonMapping_Axis::EAxisDirection::Positive;
            } else if (*direction == "Negative") {
                out.direction = InputButtonMapping_Axis::EAxisDirection::Negative;
            } else {
                return Fail("a direction is Positive or Negative");
            }
        }
        if (const auto dead = json.find("deadZone"); dead != json.end()) {
            // The upper limit is below 1 because a press needs a value beyond the dead zone, so an
            // axis that reaches 1 can still count as pressed.
            if (!ReadNumber(*dead, 0.f, 0.99f, out.deadZone)) {
                return Fail("deadZone is not a number in 0 ... 0.99");
            }
        }
        if (const auto concurrent = json.find("concurrent"); concurrent != json.end()) {
            // An empty list is allowed and means that no other axis competes.
            if (!concurrent->is_array() || concurrent->size() > 4) {
                return Fail("concurrent is not a list of up to 4 axes");
            }
            for (const Json& name : *concurrent) {
                std::string axis;
                if (!ReadName(name, axis)) {
                    return false;
                }
                out.concurrent.push_back(std::move(axis));
            }
        }
        return true;
    }

    // The length is counted in bytes, so a name with accented letters reaches the limit sooner. On
    // failure out is unchanged.
    bool ReadName(const Json& json, std::string& out) {
        if (!json.is_string() || json.get_ref<const std::string&>().empty() ||
            json.get_ref<const std::string&>().size() > 64) {
            return Fail("a name is not a string of 1 to 64 characters");
        }
        out = json.get<std::string>();
        return true;
    }

    // Sets no message, because the callers know the field and its range. On failure out keeps its
    // default.
    static bool ReadNumber(const Json& json, float low, float high, float& out) {
        if (!json.is_number()) {
            return false;
        }
        const double value = json.get<double>();
        // The range is tested in double precision, before the value is narrowed to float.
        if (!std::isfinite(value) || value < low || value > high) {
            return false;
        }
        out = static_cast<float>(value);
        return true;
    }

    bool ReadScheme(const Json& json, InputMappingSettings::Scheme& out) {
        // The order matters: contains has to confirm the name before at may ask for it. If the
        // name itself is bad, the message from ReadName stands.
        if (!json.is_object() || !json.contains("name") || !ReadName(json.at("name"), out.name)) {
            return Fail("a scheme needs a name");
        }
        const auto inputs = json.find("inputs");
        if (inputs == json.end() || !inputs->is_object() ||
            inputs->size() > InputMappingSettings::kMaxInputs) {
            return Fail("scheme " + Printable(out.name) + ": inputs is not an object of up to " +
                        std::to_string(InputMappingSettings::kMaxInputs) + " inputs");
        }
        // The library's default object is a sorted map, so inputs arrive in order of their names
        // and not as written in the text.
        for (const auto& [name, mappings] : inputs->items()) {
            InputMappingSettings::Input input;
            // The member name is wrapped as JSON so that it passes through the same length check
            // as other names.
            if (!ReadName(Json(name), input.name)) {
                return false;
            }
            // An empty list passes and gives an input that exists but is never pressed.
            if (!mappings.is_array() || mappings.size() > InputMappingSettings::kMaxMappings) {
                return Fail("input " + Printable(name) + " is not a list of up to " +
                            std::to_string(InputMappingSettings::kMaxMappings) + " mappings");
            }
            for (const Json& mapping : mappings) {
                Mapping read;
                if (!ReadMapping(mapping, read)) {
                    return Fail("input " + Printable(name));
                }
                input.mappings.push_back(std::move(read));
            }
            out.inputs.push_back(std::move(input));
        }
        return true;
    }

private:
    std::string& error_;
};

}  // namespace

// Names are case-sensitive: "A" is a key, "a" is not.
std::optional<KeyCode> KeyCodeFromName(std::string_view name) {
    if (name.size() == 1) {
        const char c = name[0];
        if (c >= 'A' && c <= 'Z') {
            // Counts on from the first letter, so the codes A to Z must be consecutive: 'C' is A +
            // 2. The digits below work the same way, with '7' as Alpha0 + 7.
            return static_cast<KeyCode>(static_cast<int>(KeyCode::A) + (c - 'A'));
        }
        if (c >= '0' && c <= '9') {
            return static_cast<KeyCode>(static_cast<int>(KeyCode::Alpha0) + (c - '0'));
        }
    }
    for (const KeyName& entry : kNamedKeys) {
        if (entry.name == name) {
            return entry.key;
        }
    }
    // F6 to F9 are not in the table and are worked out from F1, which needs consecutive codes:
    // "F8" gives F1 + 7.
    for (int i = 6; i <= 9; ++i) {
        if (name == "F" + std::to_string(i)) {
            return static_cast<KeyCode>(static_cast<int>(KeyCode::F1) + i - 1);
        }
    }
    return std::nullopt;
}

std::optional<InputMappingSettings> InputMappingSettings::Parse(std::string_view text,
                                                                std::string& error) {
    // An old message would otherwise be taken for the first failure and hide the real one.
    error.clear();
    // Checked before parsing, so an oversized text costs no parsing time or memory.
    if (text.size() > kMaxBytes) {
        error = "larger than " + std::to_string(kMaxBytes) + " bytes";
        return std::nullopt;
    }
    // The last argument turns exceptions off: malformed text gives a discarded value, which the
    // next line tests for.
    const Json root = Json::parse(text.begin(), text.end(), nullptr, false);
    if (root.is_discarded() || !root.is_object()) {
        error = "not a JSON object";
        return std::nullopt;
    }
    Reader reader(error);
    InputMappingSettings settings;
    const auto schemes = root.find("schemes");
    if (schemes == root.end() || !schemes->is_array() || schemes->size() > kMaxSchemes) {
        error = "schemes is not a list of up to " + std::to_string(kMaxSchemes) + " schemes";
        return std::nullopt;
    }
    // Serves three purposes: refusing duplicates, checking the active list, and supplying its
    // default.
    std::set<std::string> names;
    for (const Json& json : *schemes) {
        Scheme scheme;
        if (!reader.ReadScheme(json, scheme)) {
            return std::nullopt;
        }
        // Names must be unique because the manager finds schemes by name and would ignore the
        // second.
        if (!names.insert(scheme.name).second) {
            error = "two schemes named " + Printable(scheme.name);
            return std::nullopt;
        }
        settings.schemes.push_back(std::move(scheme));
    }
    // A missing list and an empty one differ: without "active" all schemes are active, while an
    // empty list leaves them all off.
    if (const auto active = root.find("active"); active != root.end()) {
        if (!active->is_array() || active->size() > kMaxSchemes) {
            error = "active is not a list of scheme names";
            return std::nullopt;
        }
        for (const Json& name : *active) {
            // The type test comes first, as get would throw on a value that is not a string. An
            // unknown name is an error here, so a misspelt scheme does not silently stay off.
            if (!name.is_string() || names.count(name.get<std::string>()) == 0) {
                error = "active names a scheme that is not there";
                return std::nullopt;
            }
            settings.active.push_back(name.get<std::string>());
        }
    } else {
        settings.active.assign(names.begin(), names.end());
    }
    return settings;
}

}  // namespace UniButton
