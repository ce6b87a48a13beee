#pragma once

#include <optional>
#include <vector>

#include "engine/Event.h"
#include "engine/Object.h"
#include "engine/Scene.h"
#include "gameplay/links/InviteLinks.h"
#include "network/NetworkGameplayManager.h"
#include "network/NetworkManager.h"

namespace GameKit {
class GameMode;
class GameModeIdentifier;
class GameModeStateMachine;
}  // namespace GameKit

// The gameplay manager of the game with modes. It lives for the whole run, owns the machine of
// game modes, publishes the mode of every room it creates ("GMod") and asks for it when it joins
// at random, switches the active mode whenever this client joins or leaves a room, and turns the
// game's restart into a network reboot. It shares the invite link of each private room it made,
// and joins the room of a link that opened the game.
class GameManager : public GameKit::NetworkGameplayManager {
public:
    using PlayMode = GameKit::NetworkManager::PlayMode;
    using LoadingScreenCommand = GameKit::NetworkManager::LoadingScreenCommand;

    // After every change of the game mode.
    Engine::Event<> onGameModeChange;

    // ---- scene data: the modes and their identifiers list the same modes in the same order
    void SetGameModeStateMachine(GameKit::GameModeStateMachine* machine);
    void SetGameModeIdentifiers(const std::vector<GameKit::GameModeIdentifier*>& identifiers);
    void SetOfflineGameModeIndex(int index) { _offlineGameModeIndex = index; }
    void SetOnlineGameModeIndex(int index) { _onlineGameModeIndex = index; }

    GameKit::GameMode* gameMode() const;
    int initialSceneBuildIndex() const { return _initialSceneBuildIndex; }
    int offlineGameModeIndex() const { return _offlineGameModeIndex; }
    int onlineGameModeIndex() const { return _onlineGameModeIndex; }

    // -1 or any invalid index leaves no mode active.
    void SetGameMode(int index);
    // The index of the identifier a quick-play reboot was asked for with, if it is one of ours.
    std::optional<int> GetGameModeFromRebootContext() const;
    std::optional<LoadingScreenCommand> OnRebootGetLoadingScreenCommand(PlayMode mode) const;

    // ---- invite links
    static constexpr std::string_view command_join = InviteLinks::command_join;
    static constexpr std::string_view dynamicLinkSuffix = InviteLinks::dynamicLinkSuffix;
    static std::string dynamicLinkPrefix() { return InviteLinks::dynamicLinkPrefix(); }
    std::string CreateDynamicLink(std::string_view command, std::string_view roomName) const {
        return _links.CreateDynamicLink(command, roomName);
    }
    void ShareDynamicLink(std::string_view command, std::string_view roomName) {
        _links.ShareDynamicLink(command, roomName);
    }
    void ShareURL(const std::string& url) { _links.ShareURL(url); }
    void OnDynamicLink(const std::string& url) { _links.OnDynamicLink(url); }
    void DynamicLinkInitialize() { _links.DynamicLinkInitialize(); }
    void OnActivityViewCompletion(int handle, int result) {
        _links.OnActivityViewCompletion(handle, result);
    }

    bool SingletonDontDestroyOnLoad() const override { return true; }

    void OnConnectOverride(Net::ConnectionSettings& settings) override;
    void OnJoinRandomRoomOverride(std::optional<Net::LobbyDescriptor>& lobby,
                                  Net::PropertyTable& expectedRoomProperties) override;
    void OnCreateRoomOverride(Net::RoomCreationOptions& options,
                              std::optional<Net::LobbyDescriptor>& lobby) override;
    void OnJoinedRoom() override;
    void OnLeftRoom() override;
    void OnDisconnected(Net::DisconnectCause cause) override;

protected:
    void OnSingletonAwake() override;
    void OnSingletonDestroy() override;
    void OnLoaded() override;

private:
    // The mode index a room made now plays.
    int RoomGameModeIndex() const;
    void OnLoadScene();

    Engine::Ref<GameKit::GameModeStateMachine> _gameModeStateMachine;
    int _offlineGameModeIndex = 0;
    int _onlineGameModeIndex = 1;
    std::vector<Engine::Ref<GameKit::GameModeIdentifier>> _gameModeIdentifiers;
    int _initialSceneBuildIndex = 0;
    bool _isRebooting = false;
    GameKit::NetworkManager::RebootContext _rebootContext;
    bool _overrideLoadSceneSet = false;
    InviteLinks _links{*this};

    Engine::Event<Engine::Scene>::Token _sceneToken = 0;
    Engine::Event<const GameKit::NetworkManager::RebootContext&>::Token _rebootToken = 0;
    Engine::Event<PlayMode, const GameKit::NetworkManager::RebootContext&, bool>::Token
        _rebootEndToken = 0;
};
