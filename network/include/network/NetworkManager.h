#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Singleton.h"
#include "engine/Event.h"
#include "engine/Routine.h"
#include "net/Callbacks.h"
#include "net/Client.h"
#include "net/NetworkObject.h"
#include "network/NetworkSettings.h"

namespace GameKit {

// Drives the multiplayer service client's connection: four play routines bring it from any
// state into a room (an offline room, a quick online match, a new private room, a named room),
// and the reboot reloads the scene of a play mode, runs its routine and falls back to an offline
// room when an online attempt fails. Gameplay managers adjust every request through three hooks
// just before it is sent. On the master client it removes the networked objects of a player who
// left. It lives across scene loads.
class NetworkManager : public Singleton<NetworkManager>,
                       public Net::ConnectionCallbacks,
                       public Net::LobbyCallbacks,
                       public Net::MatchmakingCallbacks,
                       public Net::InRoomCallbacks,
                       public Net::ErrorInfoCallback,
                       public Net::WebRpcCallback {
public:
    enum class State : std::int32_t {
        NotConnected = 0,
        Busy = 1,
        OfflineRoom = 2,
        OnlineRoom = 3,
        Failed = 4,
    };
    enum class PlayMode : std::int32_t {
        Offline = 0,
        OnlineQuick = 1,
        OnlineCreatePrivate = 2,
        OnlineJoin = 3,
    };
    enum class ConnectMode : std::int32_t { Offline = 0, Online = 1 };
    enum class RoomVisibility : std::int32_t { Public = 0, Private = 1 };
    enum class LoadingScreenCommand : std::int32_t {
        ShowBlack = 0,
        ShowScreenshot = 1,
        RestoreScreenshot = 2,
        Hide = 3,
    };

    // What a reboot was asked for with: the room name for a join, any value for quick play (the
    // game manager understands a game-mode identifier), empty otherwise.
    using RebootContext = std::any;
    using LoadingScreenCommandFunction =
        std::function<std::optional<LoadingScreenCommand>(PlayMode)>;

    // The service's id of the manager's own networked-object identity.
    static constexpr std::int32_t kNetworkObjectViewId = 999;

    // ---- scene configuration
    void SetLog(bool value) { _log = value; }
    bool log() const { return _log; }
    void SetNetworkSettings(NetworkSettings* settings) { _networkSettings = settings; }
    NetworkSettings* networkSettings() const { return _networkSettings.get(); }
    void SetAutoPlayOffline(bool value) { _autoPlayOffline = value; }
    void SetAutomaticallySyncScene(bool value) { _automaticallySyncScene = value; }
    void SetUsePooledEventBuffers(bool value) { _usePooledEventBuffers = value; }
    void SetMaxPlayers(std::uint8_t value) { _maxPlayers = value; }
    void SetPlayerTtl(int milliseconds) { _playerTtl = milliseconds; }
    void SetEmptyRoomTtl(int milliseconds) { _emptyRoomTtl = milliseconds; }
    void SetPublishUserId(bool value) { _publishUserId = value; }
    void SetCleanupCacheOnLeave(bool value) { _cleanupCacheOnLeave = value; }
    void SetDeleteNullProperties(bool value) { _deleteNullProperties = value; }
    void SetBroadcastPropsChangeToAll(bool value) { _broadcastPropsChangeToAll = value; }
    void SetOnPlayerLeftRoomDestroyPlayerObjects(bool value) {
        _onPlayerLeftRoomDestroyPlayerObjects = value;
    }

    // ---- notifications and hooks
    Engine::Event<bool> onCanvasGroupInteractableChange;
    // Invoked synchronously just before the request is sent; what the handlers change is sent.
    Engine::Event<Net::ConnectionSettings&> onConnectOverride;
    Engine::Event<Net::RoomCreationOptions&, std::optional<Net::LobbyDescriptor>&>
        onCreateRoomOverride;
    Engine::Event<std::optional<Net::LobbyDescriptor>&, Net::PropertyTable&>
        onJoinRandomRoomOverride;
    static inline Engine::Event<> onPlayOfflineDone;
    static inline Engine::Event<const RebootContext&> onReboot;
    static inline Engine::Event<PlayMode, const RebootContext&> onRebootOnlineBegin;
    static inline Engine::Event<PlayMode, const RebootContext&, bool> onRebootOnlineEnd;
    // When the request was sent, not when it completed.
    static inline Engine::Event<> onJoinRandomRoom;
    static inline Engine::Event<> onCreateRoom;
    static inline Engine::Event<> onJoinRandomRoomFailed;
    static inline Engine::Event<> onJoinRoomFailed;
    static inline Engine::Event<> onCreateRoomFailed;
    static inline Engine::Event<> onLeftRoom;
    // Set by the active gameplay manager: how to cover the screen for a reboot into a mode.
    LoadingScreenCommandFunction onRebootGetLoadingScreenCommand;
    Engine::Event<State> onStateChange;

    // ---- read-only state
    static bool IsConnectedAndReady();
    static bool OfflineMode();
    bool canvasGroupInteractable() const { return _canvasGroupInteractable; }
    State state() const { return _state; }
    bool isBusy() const { return _busy; }
    int initialSceneBuildIndex() const { return _initialSceneBuildIndex; }
    // -1 without network settings.
    int onlineSceneBuildIndex() const;
    bool onPlayerLeftRoomDestroyPlayerObjects() const {
        return _onPlayerLeftRoomDestroyPlayerObjects;
    }
    Net::NetworkObject* networkObjectView();
    const std::optional<Net::DisconnectCause>& disconnectCause() const { return _disconnectCause; }
    bool connectedToMaster() const { return _connectedToMaster; }
    bool connectFailed() const { return _connectFailed; }
    bool createRoomFailed() const { return _createRoomFailed; }
    bool joinRoomFailed() const { return _joinRoomFailed; }
    bool joinRandomFailed() const { return _joinRandomFailed; }

    // Outcome of the last reboot; kept across scene loads until the next reboot changes them.
    const RebootContext& lastRebootContext() const { return _lastRebootContext; }
    static bool lastRebootPlayOnlineFailed() { return _lastRebootPlayOnlineFailed; }
    static bool lastRebootJoinRoomFailed() { return _lastRebootJoinRoomFailed; }
    static bool lastRebootOfflineNoOtherPlayers() { return _lastRebootOfflineNoOtherPlayers; }
    // Why the last online attempt, or the online room it reached, ended: "timeout", "refused",
    // "room missing", "full", "closed", "disconnected", "server shut down", ...; empty while
    // nothing failed. A new reboot into an online mode clears it; kept across scene loads.
    static const std::string& lastOnlineFailure();
    // For gameplay managers ("nobody joined", ...); a new reason writes one warning line.
    static void SetLastOnlineFailure(std::string reason);
    // Clears the three flags and the failure reason, as at program start (a fresh world in tests).
    static void ResetStatics();

    // ---- routines (run on the manager)
    Engine::Routine C_PlayOffline();
    Engine::Routine C_PlayOnlineQuick();
    Engine::Routine C_PlayOnlineCreatePrivate();
    Engine::Routine C_PlayOnlineJoin(std::string roomName);
    Engine::Routine C_Reboot(PlayMode mode, RebootContext context, bool isFallback,
                             bool noOtherPlayers);

    // ---- requests: true when sent
    bool Connect(ConnectMode mode);
    bool JoinRandomRoom();
    // Quick play's one request: runs both the join-random and the create-room hooks, then asks the
    // server to join a matching room or create one. A refusal sets joinRandomFailed.
    bool JoinRandomOrCreateRoom();
    bool JoinRoom(const std::string& roomName);
    bool CreateRoom(RoomVisibility visibility);
    static void Disconnect();

    // ---- play-mode entry points: each starts a reboot on the manager and returns at once
    static void PlayOffline(bool noOtherPlayers = false);
    static void PlayOnlineQuick(RebootContext context = {});
    static void PlayOnlineCreatePrivate();
    static void PlayOnlineJoin(std::string roomName);
    static void Reboot();
    // The instance form of the entry points, for the buttons.
    void StartReboot(PlayMode mode, RebootContext context, bool isFallback, bool noOtherPlayers);

    int GetSceneBuildIndex(PlayMode mode) const;

    // ---- lifecycle
    bool SingletonDontDestroyOnLoad() const override { return true; }
    void OnEnable() override;
    void OnDisable() override;
    void OnFirstFrame() override;

    // ---- service callbacks
    void OnErrorInfo(const std::string& info) override;
    void OnConnected() override;
    void OnConnectedToMaster() override;
    void OnDisconnected(Net::DisconnectCause cause) override;
    void OnRegionListReceived(const std::vector<std::string>& regions) override;
    void OnCustomAuthenticationResponse(const Net::PropertyTable& data) override;
    void OnCustomAuthenticationFailed(const std::string& message) override;
    void OnJoinedLobby() override;
    void OnLeftLobby() override;
    void OnRoomListUpdate(const std::vector<Net::RoomListing>& rooms) override;
    void OnLobbyStatisticsUpdate(const std::vector<Net::LobbyStatistics>& statistics) override;
    void OnFriendListUpdate(const std::vector<Net::FriendStatus>& friends) override;
    void OnCreatedRoom() override;
    void OnCreateRoomFailed(std::int16_t code, const std::string& message) override;
    void OnJoinedRoom() override;
    void OnJoinRoomFailed(std::int16_t code, const std::string& message) override;
    void OnJoinRandomRoomFailed(std::int16_t code, const std::string& message) override;
    void OnLeftRoom() override;
    void OnPlayerEntered(Net::RoomPlayer& player) override;
    void OnPlayerLeft(Net::RoomPlayer& player) override;
    void OnRoomPropertiesUpdated(const Net::PropertyTable& changed) override;
    void OnPlayerPropertiesUpdated(Net::RoomPlayer& target,
                                   const Net::PropertyTable& changed) override;
    void OnMasterClientSwitched(Net::RoomPlayer& newMaster) override;
    void OnWebRpcResponse(const Net::PropertyTable& response) override;

protected:
    void OnSingletonAwake() override;
    void OnSingletonDestroy() override;

private:
    Net::Client* client() const;
    bool IsInstance() const { return InstanceDoNotFind() == this; }
    void LogStep(std::string_view message) const;
    void LogCallback(std::string_view message) const;
    void SetCanvasGroupInteractable(bool value);
    void SetState(State value);
    void OnCStart();
    void OnCStop(State newState);
    bool IsConnected() const;
    bool InRoom() const;
    // Shared first steps of the online routines; ends with the state Failed when they fail.
    Engine::Routine C_OnlineConnect(std::string routine);
    // Connect failed or the connection was lost: an online routine cannot go on.
    bool ConnectionLost() const { return _disconnectCause.has_value() || _connectFailed; }
    // During an online routine: the first failure is the attempt's reason.
    void NoteAttemptFailure(std::string_view reason);
    // Ends an online routine with Failed, its reason published (`otherwise` when none was noted).
    void FailAttempt(std::string_view otherwise);
    // The room an online routine reached was lost with this cause.
    void NoteOnlineRoomLost(Net::DisconnectCause cause);
    // The pieces both the create request and quick play send.
    Net::RoomCreationOptions MakeRoomOptions(RoomVisibility visibility) const;
    std::optional<Net::LobbyDescriptor> SettingsLobby() const;

    bool _log = false;
    Engine::Ref<NetworkSettings> _networkSettings;
    bool _autoPlayOffline = true;
    bool _automaticallySyncScene = true;
    bool _usePooledEventBuffers = true;
    std::uint8_t _maxPlayers = 4;
    int _playerTtl = 0;
    int _emptyRoomTtl = 0;
    bool _publishUserId = false;
    bool _cleanupCacheOnLeave = true;
    bool _deleteNullProperties = false;
    bool _broadcastPropsChangeToAll = true;
    bool _onPlayerLeftRoomDestroyPlayerObjects = true;
    bool _canvasGroupInteractable = false;
    RebootContext _lastRebootContext;
    inline static bool _lastRebootPlayOnlineFailed = false;
    inline static bool _lastRebootJoinRoomFailed = false;
    inline static bool _lastRebootOfflineNoOtherPlayers = false;
    inline static std::string _lastOnlineFailure;
    // An online play routine is between its connect and its end: failures are its reasons.
    bool _onlineAttempt = false;
    std::string _attemptFailure;
    State _state = State::NotConnected;
    Engine::Ref<Net::NetworkObject> _networkObjectView;
    int _initialSceneBuildIndex = 0;
    bool _busy = false;
    bool _connectedToMaster = false;
    std::optional<Net::DisconnectCause> _disconnectCause;
    bool _connectFailed = false;
    bool _createRoomFailed = false;
    bool _joinRoomFailed = false;
    bool _joinRandomFailed = false;
};

std::string_view ToString(NetworkManager::State state);
std::string_view ToString(NetworkManager::PlayMode mode);
std::string_view ToString(NetworkManager::LoadingScreenCommand command);

// The short reasons lastOnlineFailure() gives: for the end of a connection, and for a refused
// join or create (other codes give the server's message, made safe for a log line).
std::string_view OnlineFailureReason(Net::DisconnectCause cause);
std::string OnlineFailureReason(std::int16_t code, std::string_view serverMessage);

}  // namespace GameKit
