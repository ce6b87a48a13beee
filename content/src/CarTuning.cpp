/*
 * Turns JSON text into car tuning by laying the values it accepts over built-in defaults.
 * LoadCarTuning names the layers, fetches the text and hands it to ParseCarTuning, which creates
 * the motor settings asset and walks four sections of the root object. ReadSection wraps each
 * section in a SectionReader, passes it to the matching Read function, then reports the keys that
 * function never asked for. Bad input ends in log lines rather than a failure, so a caller gets a
 * tuning with its motor set even from broken text.
 */
#include <fmt/format.h>

#include <cmath>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "content/ArenaContent.h"
#include "content/CarContent.h"
#include "engine/Layers.h"
#include "engine/Log.h"
#include "engine/Resources.h"
#include "engine/World.h"
#include "physics/PhysicsWorld.h"
#include "players/PlayerMotorVehicleArcadeSettings.h"

namespace Content {

namespace {

using Json = nlohmann::json;

// Reads the fields of one section; every problem is one warning line and leaves the default.
class SectionReader {
public:
    // Keeps a view of the source name and a reference to the JSON object, so a reader must not
    // outlive either; ReadSection uses one as a local for a single section.
    SectionReader(std::string_view source, std::string section, const Json& object)
        : source_(source), section_(std::move(section)), object_(object) {}

    // On entry out must already hold the default: it is written only after every check has passed.
    // An absent key is silent.
    void Number(const char* key, float& out, std::function<bool(float)> valid = {}) {
        const Json* value = Take(key);
        if (value == nullptr) {
            return;
        }
        if (!value->is_number()) {
            Warn(key, "not a number");
            return;
        }
        const double d = value->get<double>();
        // Checked as a double, before narrowing: 1e39 fits a double but not a float. The limit
        // itself passes, so 1000000 is accepted and 1000001 is not.
        if (!std::isfinite(d) || std::fabs(d) > 1e6) {
            Warn(key, fmt::format("{} is out of range", value->dump()));
            return;
        }
        const auto v = static_cast<float>(d);
        // The rule sees the narrowed value that would be stored: 1e-50 rounds to 0 as a float, so
        // Positive refuses it. With no rule given, only the general limit applies.
        if (valid && !valid(v)) {
            Warn(key, fmt::format("{} is out of range", value->dump()));
            return;
        }
        out = v;
    }
    // Strict about type: 0, 1 and "true" in quotes are refused.
    void Bool(const char* key, bool& out) {
        const Json* value = Take(key);
        if (value == nullptr) {
            return;
        }
        if (!value->is_boolean()) {
            Warn(key, "not true or false");
            return;
        }
        out = value->get<bool>();
    }
    // A list of layer names, or the mask's bits as a number.
    void Layers(const char* key, std::uint32_t& out) {
        const Json* value = Take(key);
        if (value == nullptr) {
            return;
        }
        // Takes whole numbers from 0 to 4294967295. A negative or fractional number, or
        // 4294967296, falls through to the list check and is refused there.
        if (value->is_number_unsigned() && value->get<std::uint64_t>() <= 0xffffffffu) {
            out = static_cast<std::uint32_t>(value->get<std::uint64_t>());
            return;
        }
        if (!value->is_array()) {
            Warn(key, "not a list of layer names");
            return;
        }
        std::uint32_t mask = 0;
        for (const Json& name : *value) {
            // An entry that isn't a string shares the path of an unknown name.
            const int layer =
                name.is_string() ? Engine::Layers::NameToLayer(name.get<std::string>()) : -1;
            if (layer < 0) {
                Warn(key, fmt::format("unknown layer {}", name.dump()));
                continue;
            }
            // Layers 3 and 5 give 8 | 32 = 40; naming a layer twice changes nothing.
            mask |= 1u << static_cast<unsigned>(layer);
        }
        // The list replaces the default mask as a whole instead of adding to it, so an empty list
        // gives 0.
        out = mask;
    }
    // Fields nobody read are most likely typos.
    void WarnUnknown() const {
        for (const auto& [key, value] : object_.items()) {
            if (!read_.contains(key)) {
                Engine::Log::Warning(
                    fmt::format("{}: {}.{}: unknown field, ignored", source_, section_, key));
            }
        }
    }

private:
    const Json* Take(const char* key) {
        // Marked before the lookup and whatever the value's type, so a known field with a bad
        // value gets its own warning and isn't reported as unknown too.
        read_[key] = true;
        const auto it = object_.find(key);
        return it == object_.end() ? nullptr : &*it;
    }
    void Warn(const char* key, const std::string& reason) const {
        Engine::Log::Warning(
            fmt::format("{}: {}.{}: {}, default kept", source_, section_, key, reason));
    }

    std::string_view source_;
    std::string section_;
    const Json& object_;
    // Serves as a set: only the presence of a key counts.
    std::map<std::string, bool> read_;
};

bool Positive(float v) {
    return v > 0.f;
}
bool NotNegative(float v) {
    return v >= 0.f;
}

void ReadMotor(SectionReader& r, GameKit::PlayerMotorVehicleArcadeSettings& m) {
    r.Number("acceleration", m.acceleration, NotNegative);
    r.Number("maxSpeed", m.maxSpeed, NotNegative);
    r.Number("breakSpeed", m.breakSpeed, NotNegative);
    r.Number("boostSpeed", m.boostSpeed, NotNegative);
    r.Number("maxSpeedToStartReverse", m.maxSpeedToStartReverse, NotNegative);
    r.Number("steering", m.steering);
    r.Number("maxStrafingSpeed", m.maxStrafingSpeed, NotNegative);
    r.Number("gravity", m.gravity);
    r.Number("drift", m.drift, [](float v) { return v >= 0.f && v <= 1.f; });
    r.Number("vehicleBodyTilt", m.vehicleBodyTilt);
    r.Number("forwardTilt", m.forwardTilt, NotNegative);
    // Exactly -1 is let through beside the non-negative values; -0.5 is refused.
    r.Number("angularDrag", m.angularDrag, [](float v) { return v == -1.f || v >= 0.f; });
    r.Number("jumpVelocity", m.jumpVelocity, NotNegative);
    r.Number("turnLerpSpeed", m.turnLerpSpeed, NotNegative);
    r.Bool("turnInAir", m.turnInAir);
    r.Bool("turnWhenStationary", m.turnWhenStationary);
    r.Bool("twoWheelTilt", m.twoWheelTilt);
    r.Bool("stopSlopeSlide", m.stopSlopeSlide);
    r.Bool("canJump", m.canJump);
    r.Layers("groundMask", m.groundMask);
}

void ReadBody(SectionReader& r, CarBodyTuning& b) {
    r.Number("radius", b.radius, Positive);
    r.Number("mass", b.mass, Positive);
    r.Number("drag", b.drag, NotNegative);
    r.Number("angularDrag", b.angularDrag, NotNegative);
    r.Number("markerRadius", b.markerRadius, Positive);
    r.Number("explosionRadius", b.explosionRadius, Positive);
}

void ReadAi(SectionReader& r, CarAiTuning& a) {
    r.Layers("sensorLayers", a.sensorLayers);
    r.Layers("jumpLayers", a.jumpLayers);
    r.Number("rayLength", a.rayLength, Positive);
    r.Number("sideSensorAngle", a.sideSensorAngle);
    r.Number("rayHeight", a.rayHeight);
    r.Number("closeAngle", a.closeAngle);
    r.Number("farAngle", a.farAngle);
    r.Number("delayBetweenJumps", a.delayBetweenJumps, NotNegative);
}

void ReadFeedback(SectionReader& r, CarFeedbackTuning& f) {
    r.Number("driftSpeed", f.driftSpeed, NotNegative);
}

// A missing section is silent and keeps its defaults; one of the wrong type is warned about and
// skipped whole.
void ReadSection(const Json& root, std::string_view source, const char* name,
                 const std::function<void(SectionReader&)>& read) {
    const auto it = root.find(name);
    if (it == root.end()) {
        return;
    }
    if (!it->is_object()) {
        Engine::Log::Warning(fmt::format("{}: {}: not an object, defaults kept", source, name));
        return;
    }
    SectionReader reader(source, name, *it);
    read(reader);
    reader.WarnUnknown();
}

}  // namespace

void SetupCarLayers(Engine::World& world) {
    SetupArenaLayers(world);
    Engine::Layers::SetName(kCarLayer, kCarLayerName);
    Engine::Layers::SetName(kCarExplosionLayer, kCarExplosionLayerName);
    Engine::PhysicsWorld& physics = Engine::PhysicsWorld::Of(world);
    for (int layer = 0; layer < Engine::Layers::kCount; ++layer) {
        // The last argument is true for every layer except kCarLayer, the explosion layer itself
        // included, so that pair alone is left colliding.
        physics.IgnoreLayerCollision(kCarExplosionLayer, layer, layer != kCarLayer);
    }
}

CarTuning ParseCarTuning(Engine::World& world, std::string_view json, std::string_view source) {
    CarTuning tuning;
    // Created before parsing so that the early return below also hands back a motor with default
    // settings. Each call makes a new asset.
    auto& motor = world.CreateAsset<GameKit::PlayerMotorVehicleArcadeSettings>();
    motor.SetName("MotorSettings");
    tuning.motor = &motor;
    // With exceptions turned off, a syntax error yields a discarded value, tested next together
    // with valid JSON whose root is, say, a list.
    const Json root = Json::parse(json, nullptr, false);
    if (root.is_discarded() || !root.is_object()) {
        Engine::Log::Error(fmt::format("{}: not a JSON object, built-in tuning used", source));
        return tuning;
    }
    ReadSection(root, source, "motor", [&motor](SectionReader& r) { ReadMotor(r, motor); });
    ReadSection(root, source, "body", [&tuning](SectionReader& r) { ReadBody(r, tuning.body); });
    ReadSection(root, source, "ai", [&tuning](SectionReader& r) { ReadAi(r, tuning.ai); });
    ReadSection(root, source, "feedback",
                [&tuning](SectionReader& r) { ReadFeedback(r, tuning.feedback); });
    return tuning;
}

CarTuning LoadCarTuning(Engine::World& world) {
    // Must come before parsing: the mask fields look layers up by name, and the car layers get
    // their names here.
    SetupCarLayers(world);
    const std::optional<std::string> text = Engine::Resources::LoadText(kCarTuningAsset);
    if (!text) {
        Engine::Log::Error(fmt::format("{}: missing, built-in tuning used", kCarTuningAsset));
        // An empty object takes the normal path, so the motor asset is still created and no
        // further warning follows. A file that exists but is empty goes to the parser instead and
        // is reported there.
        return ParseCarTuning(world, "{}", kCarTuningAsset);
    }
    return ParseCarTuning(world, *text, kCarTuningAsset);
}

}  // namespace Content
