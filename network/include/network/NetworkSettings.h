#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/Object.h"
#include "engine/World.h"
#include "net/Types.h"

namespace GameKit {

// The service's lobby types, with their numbers.
enum class NetworkLobbyType : std::uint8_t {
    Default = 0,
    SqlLobby = 2,
    AsyncRandomLobby = 3,
};

// Builds the lobby's name and type so that development builds and platforms never meet in
// matchmaking. A data asset: assets/network/<name>.json.
class NetworkLobbySettings : public Engine::Object {
public:
    const std::string& Name() const override { return assetName_; }

    // "Lobby" when empty, then the running platform's name ("Linux"), then ".DebugBuild" in a
    // development build, each as enabled.
    std::string lobbyName() const;
    Net::LobbyDescriptor typedLobby() const;
    // 2 and 3 stay; anything else is the default lobby.
    static Net::LobbyType ToLobbyType(NetworkLobbyType type);

    const std::string& name() const { return _name; }
    void SetName(std::string name) { _name = std::move(name); }
    bool appendPlatform() const { return _appendPlatform; }
    void SetAppendPlatform(bool value) { _appendPlatform = value; }
    bool appendDebugBuild() const { return _appendDebugBuild; }
    void SetAppendDebugBuild(bool value) { _appendDebugBuild = value; }
    NetworkLobbyType type() const { return _type; }
    void SetType(NetworkLobbyType type) { _type = type; }

    // Reads assets/network/<assetName>.json ({"name", "appendPlatform", "appendDebugBuild",
    // "type"}, each optional) into a new asset of the world. Null, with a log line, for an
    // unusable name, a missing or malformed file or a field of the wrong type.
    static NetworkLobbySettings* Load(Engine::World& world, std::string_view assetName);

private:
    std::string assetName_ = "NetworkLobbySettings";
    std::string _name;
    bool _appendPlatform = true;
    bool _appendDebugBuild = true;
    NetworkLobbyType _type = NetworkLobbyType::SqlLobby;
};

// Names the lobby and the scene that every online play mode loads. A data asset:
// assets/network/<name>.json ({"lobbySettings": asset name, "onlineSceneBuildIndex": int}).
class NetworkSettings : public Engine::Object {
public:
    const std::string& Name() const override { return assetName_; }

    NetworkLobbySettings* lobbySettings() const { return _lobbySettings.get(); }
    void SetLobbySettings(NetworkLobbySettings* settings) { _lobbySettings = settings; }
    int onlineSceneBuildIndex() const { return _onlineSceneBuildIndex; }
    void SetOnlineSceneBuildIndex(int index) { _onlineSceneBuildIndex = index; }
    // None without lobby settings.
    std::optional<Net::LobbyDescriptor> typedLobby() const;

    // Checks that log their failure and answer false.
    static bool Verify(const NetworkSettings* settings);
    static bool VerifyObject(std::string_view id, const Engine::Object* value);
    // Against the current world's build list.
    static bool VerifyScene(std::string_view id, int buildIndex);

    // Reads the asset and the lobby settings it names. Null, with a log line, on any problem.
    static NetworkSettings* Load(Engine::World& world, std::string_view assetName);

private:
    std::string assetName_ = "NetworkSettings";
    Engine::Ref<NetworkLobbySettings> _lobbySettings;
    int _onlineSceneBuildIndex = 0;
};

}  // namespace GameKit
