/*
 * Loads the network and lobby settings from JSON assets and checks them before use. Both Load
 * methods take the same path: ReadAsset validates the name and parses the text, ReadField checks
 * each field and copies it to a local, and only then is an asset created in the world.
 * NetworkSettings may name a lobby asset, which it loads in turn. The Verify methods check an
 * already loaded object and log what is missing.
 */
#include "network/NetworkSettings.h"

#include <algorithm>
#include <limits>
#include <nlohmann/json.hpp>

#include "core/Logger.h"
#include "engine/Application.h"
#include "engine/Log.h"
#include "engine/Resources.h"

namespace GameKit {

namespace {

using Json = nlohmann::json;

void Error(const std::string& message) {
    Logger::LogError(nullptr, message);
}

// A broken asset is reported in every build.
void LoadError(const std::string& message) {
    Engine::Log::Error(message);
}

// Asset names are plain words, so a name read from one asset can never point outside
// assets/network.
bool IsUsableAssetName(std::string_view name) {
    // Neither a dot nor a slash is in the allowed set, so "../other" fails at its first character.
    // A name of 64 characters passes and one of 65 does not.
    if (name.empty() || name.size() > 64) {
        return false;
    }
    for (char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '_' || c == '-';
        if (!ok) {
            return false;
        }
    }
    return true;
}

// Returns a JSON object or nothing, and logs the reason for each failure. The kind only prefixes
// the messages, so that the log shows which loader asked.
std::optional<Json> ReadAsset(std::string_view kind, std::string_view assetName) {
    const std::string prefix = std::string(kind) + ": ";
    if (!IsUsableAssetName(assetName)) {
        LoadError(prefix + "invalid asset name '" + std::string(assetName) + "'");
        return std::nullopt;
    }
    const std::string path = "network/" + std::string(assetName) + ".json";
    const std::optional<std::string> text = Engine::Resources::LoadText(path);
    if (!text) {
        LoadError(prefix + "cannot read " + path);
        return std::nullopt;
    }
    // The last argument turns off exceptions: malformed text yields a discarded value, which is
    // tested next. Arrays and bare values are refused too, since the field lookups need an object.
    Json json = Json::parse(*text, nullptr, false);
    if (json.is_discarded() || !json.is_object()) {
        LoadError(prefix + path + " is not a JSON object");
        return std::nullopt;
    }
    return json;
}

// Reads an optional field of one JSON type into `out`; false (logged) when present with another.
template <class T>
bool ReadField(const Json& json, std::string_view kind, const char* field, T& out) {
    auto it = json.find(field);
    // An absent field leaves the output untouched, so the value the caller put there beforehand is
    // the default.
    if (it == json.end()) {
        return true;
    }
    bool ok = false;
    if constexpr (std::is_same_v<T, bool>) {
        ok = it->is_boolean();
    } else if constexpr (std::is_same_v<T, std::string>) {
        ok = it->is_string();
    } else {
        // The range is checked before get narrows the number. For a std::uint8_t field, 256 would
        // otherwise become 0; here it is reported as a wrong type, as are -1 and 1.0.
        ok = it->is_number_integer() && *it >= std::numeric_limits<T>::min() &&
             *it <= std::numeric_limits<T>::max();
    }
    if (!ok) {
        LoadError(std::string(kind) + ": field '" + field + "' has the wrong type");
        return false;
    }
    out = it->template get<T>();
    return true;
}

// Unknown fields are warned about but do not stop the load. This is what reveals a misspelt
// optional field, which would otherwise silently keep its default.
void WarnUnknownFields(const Json& json, std::string_view kind,
                       std::initializer_list<std::string_view> known) {
    for (auto it = json.begin(); it != json.end(); ++it) {
        if (std::find(known.begin(), known.end(), it.key()) == known.end()) {
            Engine::Log::Warning(std::string(kind) + ": unknown field '" + it.key() + "'");
        }
    }
}

}  // namespace

// The suffixes separate players into different lobbies by platform and build kind. With an empty
// name and both flags set, a development build gets "Lobby", then the platform text, then
// ".DebugBuild"; a release build gets the same without the last part.
std::string NetworkLobbySettings::lobbyName() const {
    std::string name = _name.empty() ? std::string("Lobby") : _name;
    if (_appendPlatform) {
        name += Engine::Application::Platform();
    }
    if (_appendDebugBuild && Engine::Application::IsDevelopmentBuild()) {
        name += ".DebugBuild";
    }
    return name;
}

Net::LobbyType NetworkLobbySettings::ToLobbyType(NetworkLobbyType type) {
    switch (type) {
        case NetworkLobbyType::SqlLobby:
            return Net::LobbyType::SqlLobby;
        case NetworkLobbyType::AsyncRandomLobby:
            return Net::LobbyType::AsyncRandomLobby;
        // Also catches numbers that match no enumerator, which can occur because Load casts the
        // asset's number without comparing it to the known types.
        default:
            return Net::LobbyType::Default;
    }
}

Net::LobbyDescriptor NetworkLobbySettings::typedLobby() const {
    return Net::LobbyDescriptor{lobbyName(), ToLobbyType(_type)};
}

NetworkLobbySettings* NetworkLobbySettings::Load(Engine::World& world, std::string_view assetName) {
    constexpr std::string_view kind = "NetworkLobbySettings";
    const std::optional<Json> json = ReadAsset(kind, assetName);
    if (!json) {
        return nullptr;
    }
    // These initial values are the defaults for fields the asset leaves out.
    std::string name;
    bool appendPlatform = true;
    bool appendDebugBuild = true;
    std::uint8_t type = static_cast<std::uint8_t>(NetworkLobbyType::SqlLobby);
    if (!ReadField(*json, kind, "name", name) ||
        !ReadField(*json, kind, "appendPlatform", appendPlatform) ||
        !ReadField(*json, kind, "appendDebugBuild", appendDebugBuild) ||
        !ReadField(*json, kind, "type", type)) {
        return nullptr;
    }
    WarnUnknownFields(*json, kind, {"name", "appendPlatform", "appendDebugBuild", "type"});
    // Created only after all fields have passed, so a rejected file leaves no half-filled asset in
    // the world.
    auto& settings = world.CreateAsset<NetworkLobbySettings>();
    settings.assetName_ = std::string(assetName);
    settings._name = std::move(name);
    settings._appendPlatform = appendPlatform;
    settings._appendDebugBuild = appendDebugBuild;
    settings._type = static_cast<NetworkLobbyType>(type);
    return &settings;
}

// Empty when no lobby asset is attached, which Load permits. Callers must handle that case or run
// Verify first.
std::optional<Net::LobbyDescriptor> NetworkSettings::typedLobby() const {
    if (const NetworkLobbySettings* lobby = lobbySettings()) {
        return lobby->typedLobby();
    }
    return std::nullopt;
}

bool NetworkSettings::Verify(const NetworkSettings* settings) {
    if (settings == nullptr) {
        Error("NetworkSettings: (null)");
        return false;
    }
    return VerifyObject("LobbySettings", settings->lobbySettings());
}

bool NetworkSettings::VerifyObject(std::string_view id, const Engine::Object* value) {
    if (value == nullptr) {
        Error("NetworkSettings: invalid object: " + std::string(id));
        return false;
    }
    return true;
}

bool NetworkSettings::VerifyScene(std::string_view id, int buildIndex) {
    Engine::World* world = Engine::World::CurrentOrNull();
    // Without a world the count is 0, so each index is reported as invalid. With three scenes in
    // the build, 0 to 2 are accepted.
    const int count = world != nullptr ? world->scenes().sceneCountInBuildSettings() : 0;
    if (buildIndex >= 0 && buildIndex < count) {
        return true;
    }
    Error("NetworkSettings: invalid scene: " + std::string(id) +
          " buildIndex: " + std::to_string(buildIndex));
    return false;
}

NetworkSettings* NetworkSettings::Load(Engine::World& world, std::string_view assetName) {
    constexpr std::string_view kind = "NetworkSettings";
    const std::optional<Json> json = ReadAsset(kind, assetName);
    if (!json) {
        return nullptr;
    }
    std::string lobbyAsset;
    int onlineScene = 0;
    if (!ReadField(*json, kind, "lobbySettings", lobbyAsset) ||
        !ReadField(*json, kind, "onlineSceneBuildIndex", onlineScene)) {
        return nullptr;
    }
    WarnUnknownFields(*json, kind, {"lobbySettings", "onlineSceneBuildIndex"});
    NetworkLobbySettings* lobby = nullptr;
    // A missing or empty name is allowed and leaves the lobby null, though Verify will then refuse
    // the settings. A name that is given but fails to load makes the whole load fail. The lobby is
    // loaded after the fields are checked, so a bad field here does not leave a lobby asset
    // behind.
    if (!lobbyAsset.empty()) {
        lobby = NetworkLobbySettings::Load(world, lobbyAsset);
        if (lobby == nullptr) {
            return nullptr;
        }
    }
    auto& settings = world.CreateAsset<NetworkSettings>();
    settings.assetName_ = std::string(assetName);
    settings._lobbySettings = lobby;
    settings._onlineSceneBuildIndex = onlineScene;
    return &settings;
}

}  // namespace GameKit
