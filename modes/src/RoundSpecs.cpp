/*
 * Turns JSON text into game mode settings and derives each round's description from the list of
 * round specs. LoadModeSettings fetches the text and hands it to ParseModeSettings, which passes
 * the top-level fields and each round entry through a Reader, logs what it refuses and returns
 * settings only if nothing failed. NewRound then steps through the resulting list, using the
 * current round's index to find the one that follows. Map sizes and player counts are brought into
 * range by the RoundSpecs getters, so NewRound works with clamped values.
 */
#include "modes/RoundSpecs.h"

#include <algorithm>
#include <limits>
#include <nlohmann/json.hpp>

#include "engine/Log.h"
#include "engine/Resources.h"

namespace BattleRoyale {

namespace {

using Json = nlohmann::json;

// Reads optional fields from one JSON object and remembers in ok whether one was refused. A
// missing or refused field leaves the caller's variable untouched, so defaults must be set
// beforehand. The object is held by reference and must outlive the Reader.
class Reader {
public:
    Reader(std::string source, const Json& object) : source_(std::move(source)), object_(object) {}

    void Int(const char* key, int& out, int min, int max) {
        const auto it = object_.find(key);
        if (it == object_.end()) {
            return;
        }
        // The type is tested first, so the limits are compared with whole numbers only. For a
        // field limited to 0-600, 600 passes, while 601, 5.0 and "5" are refused.
        if (!it->is_number_integer() || *it < min || *it > max) {
            Fail(std::string("field '") + key + "' is " + it->dump() +
                 ", expected a whole number " + std::to_string(min) + "-" + std::to_string(max));
            return;
        }
        out = it->get<int>();
    }
    void Bool(const char* key, bool& out) {
        const auto it = object_.find(key);
        if (it == object_.end()) {
            return;
        }
        if (!it->is_boolean()) {
            Fail(std::string("field '") + key + "' is " + it->dump() + ", expected true or false");
            return;
        }
        out = it->get<bool>();
    }
    void Fail(const std::string& reason) {
        Engine::Log::Error("ModeSettings: " + source_ + ": " + reason);
        ok = false;
    }

    bool ok = true;

private:
    std::string source_;
    const Json& object_;
};

// Scene names are build-list names: plain words.
bool IsSceneName(const std::string& name) {
    // The ranges are spelled out, so the result does not depend on the locale. "Arena_2-b" passes;
    // an empty name, 65 characters, a space, a dot or a slash do not.
    return !name.empty() && name.size() <= 64 && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '_' || c == '-';
    });
}

}  // namespace

int RoundSpecs::mapSize() const {
    return std::clamp(_mapSize, MinMapSizeValue, MaxMapSizeValue);
}

int RoundSpecs::maxPlayers() const {
    return std::clamp(_maxPlayers, MinPlayersValue, MaxPlayersValue);
}

// Builds the round that follows current, or the first one when there is no current round. Returns
// nullopt once the list is used up.
std::optional<RoundData> NewRound(const std::vector<RoundSpecs>& specs,
                                  const std::optional<RoundData>& current) {
    // Round indexes count from 1, so the current index is also the zero-based position of the
    // following round: after round 2, specs[2] is the third entry and gets index 3.
    const int k = current ? current->index : 0;
    if (k < 0 || static_cast<std::size_t>(k) >= specs.size()) {
        return std::nullopt;
    }
    const RoundSpecs& spec = specs[static_cast<std::size_t>(k)];
    const RoundSpecs* next = static_cast<std::size_t>(k) + 1 < specs.size()
                                 ? &specs[static_cast<std::size_t>(k) + 1]
                                 : nullptr;
    RoundData round;
    round.index = k + 1;
    round.sceneName = spec.sceneName();
    round.mapSize = spec.mapSize();
    round.numPlayers = spec.maxPlayers();
    // As many qualify as the next round has room for, but never more than play in this one. With 8
    // players now and 4 next, 4 qualify; with 8 now and 12 next, 8 do. The last entry leaves a
    // single winner.
    round.numQualifiedPlayers =
        next != nullptr ? std::clamp(next->maxPlayers(), 1, spec.maxPlayers()) : 1;
    round.isLastRound = next == nullptr ? true : (current ? current->isLastRound : false);
    return round;
}

std::optional<ModeSettings> ParseModeSettings(std::string_view text, std::string_view source) {
    // The last argument turns exceptions off, so malformed text comes back as a discarded value,
    // tested below.
    const Json json = Json::parse(text, nullptr, false);
    if (json.is_discarded() || !json.is_object()) {
        Engine::Log::Error("ModeSettings: " + std::string(source) + " is not a JSON object");
        return std::nullopt;
    }
    ModeSettings settings;
    Reader reader(std::string(source), json);
    constexpr int kMaxSeconds = 600;
    reader.Bool("onlineFillWithAIs", settings.onlineFillWithAIs);
    reader.Int("onlineMinPlayers", settings.onlineMinPlayers, 0, RoundSpecs::MaxPlayersValue);
    reader.Int("onlineStartDelay", settings.onlineStartDelay, 0, kMaxSeconds);
    reader.Int("roundOverContinueDelay", settings.roundOverContinueDelay, 0, kMaxSeconds);
    reader.Int("devBuild_onlineMinPlayers", settings.devBuild_onlineMinPlayers, 0,
               RoundSpecs::MaxPlayersValue);
    // An unknown name only earns a warning and the settings still load, so a misspelled field
    // shows up in the log while its default stays in force.
    for (auto it = json.begin(); it != json.end(); ++it) {
        static constexpr std::string_view kKnown[] = {
            "onlineFillWithAIs",      "onlineMinPlayers",          "onlineStartDelay",
            "roundOverContinueDelay", "devBuild_onlineMinPlayers", "roundSpecs"};
        if (std::find(std::begin(kKnown), std::end(kKnown), it.key()) == std::end(kKnown)) {
            Engine::Log::Warning("ModeSettings: " + std::string(source) + ": unknown field '" +
                                 it.key() + "'");
        }
    }
    const auto specs = json.find("roundSpecs");
    // A round index travels as a byte.
    constexpr std::size_t kMaxRounds = 255;
    if (specs == json.end() || !specs->is_array() || specs->empty() || specs->size() > kMaxRounds) {
        reader.Fail("'roundSpecs' must list 1-255 rounds");
        return std::nullopt;
    }
    for (std::size_t i = 0; i < specs->size(); ++i) {
        const Json& entry = (*specs)[i];
        const std::string where = "round " + std::to_string(i + 1);
        // A bad entry is skipped rather than ending the parse, so one run logs the faults of the
        // other rounds too. The failure stays marked in reader, and the whole result is dropped
        // after the loop.
        if (!entry.is_object()) {
            reader.Fail(where + " is not an object");
            continue;
        }
        const auto scene = entry.find("sceneName");
        if (scene == entry.end() || !scene->is_string() ||
            !IsSceneName(scene->get<std::string>())) {
            reader.Fail(where + ": 'sceneName' must be a scene's name");
            continue;
        }
        int mapSize = 50;
        int maxPlayers = 4;
        Reader fields(std::string(source) + ", " + where, entry);
        // Values outside the round limits are clamped by RoundSpecs, as the designers expect;
        // only what is not a number at all is refused.
        fields.Int("mapSize", mapSize, std::numeric_limits<int>::min(),
                   std::numeric_limits<int>::max());
        fields.Int("maxPlayers", maxPlayers, std::numeric_limits<int>::min(),
                   std::numeric_limits<int>::max());
        // Each round has its own Reader, so its failure must be copied to the outer one or the
        // settings would be returned with this round missing.
        if (!fields.ok) {
            reader.ok = false;
            continue;
        }
        settings.roundSpecs.emplace_back(scene->get<std::string>(), mapSize, maxPlayers);
    }
    if (!reader.ok) {
        return std::nullopt;
    }
    return settings;
}

std::optional<ModeSettings> LoadModeSettings(std::string_view assetName) {
    const std::string path = "modes/" + std::string(assetName) + ".json";
    const std::optional<std::string> text = Engine::Resources::LoadText(path);
    if (!text) {
        Engine::Log::Error("ModeSettings: cannot read " + path);
        return std::nullopt;
    }
    // The path doubles as the source name, so parse errors in the log point to the asset.
    return ParseModeSettings(*text, path);
}

}  // namespace BattleRoyale
