#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "config/RemoteConfigVolteka.h"
#include "engine/Event.h"
#include "engine/Object.h"
#include "engine/Quaternion.h"
#include "engine/Vector.h"
#include "gameplay/volteka/MatchStandings.h"
#include "network/NetworkGameplayManager.h"
#include "network/NetworkManager.h"

namespace GameKit {
class HexGrid;
class NetworkTimer;
class PlayerController;
class PlayerManager;
}  // namespace GameKit

// One single-round match in its own scene: every client builds the arena from the room's map
// size, places its own car on a circle around the centre and waits for the start (a room-wide
// countdown online, the first steering input offline); the master fills the free places with AI
// cars; the match ends for this client when its car is out or at most one car is left. Any
// failure leads to a reboot of the network connection.
class GameplayManagerVolteka : public GameKit::NetworkGameplayManager {
public:
    enum class State : std::int32_t {
        None = 0,
        Loading = 1,
        PendingLocalPlayerReady = 2,
        PendingLocalPlayerInput = 3,
        PendingStartMatch = 4,
        Playing = 5,
        LevelCompleted = 6,
        Error = 7,
        Rebooting = 8,
    };
    enum class SpawnType : std::int32_t { LocalPlayer = 0, AI = 1 };
    struct Pose {
        Engine::Vector3 position;
        Engine::Quaternion rotation;
    };

    static constexpr int MapSizeMin = 10;
    static constexpr int MapSizeMax = 100;
    static constexpr int NumPlayersMin = 4;
    static constexpr int NumPlayersMax = 16;

    // With the new state, then the previous one.
    Engine::Event<State, State> onStateChange;

    // ---- scene data
    void SetHexGrid(GameKit::HexGrid* grid);
    void SetMapSize(int value) { _mapSize = value; }
    void SetNumPlayers(int value) { _numPlayers = value; }
    void SetSpawnHeight(float value) { _spawnHeight = value; }

    State state() const { return _state; }
    bool isStatePendingLocalPlayerInput() const { return _state == State::PendingLocalPlayerInput; }
    bool isStatePendingStartMatch() const { return _state == State::PendingStartMatch; }
    bool isStatePracticing() const { return _state == State::PendingStartMatch && _practicing; }
    bool isStatePlaying() const { return _state == State::Playing; }
    bool isStateLevelCompleted() const { return _state == State::LevelCompleted; }
    int spawnedAICount() const { return _spawnedAICount; }

    static int ClampMapSize(int value);
    static int ClampNumPlayers(int value);
    int Get_mapSize() const { return ClampMapSize(_mapSize); }
    int Get_numPlayers() const { return ClampNumPlayers(_numPlayers); }
    int Get_startMatchDuration(bool online) const;
    bool IsConnectedAndReadyOnline() const;
    int GetMaxPlayers() const;
    bool IsRoomJoinAllowed() const { return IsRoomJoinAllowed(_state); }
    static bool IsRoomJoinAllowed(State state);

    void ChangeState(State newState);
    void ChangeStateSafe(State newState, State expected);
    std::optional<State> GetMasterState() const;
    bool TryGenerateMap(const Net::PropertyTable* properties);
    std::optional<Pose> FindPlayerSpawnPoint(SpawnType type) const;
    bool SpawnLocalPlayer();
    void SpawnAIsSafe();
    bool TrySetStartMatchTimer(int duration);
    std::optional<bool> HasStartMatchTimerExpired() const;
    void CheckEndMatch();
    // Online: the fates of the match's cars as this client knows them.
    const MatchStandings& standings() const { return _standings; }
    // Online, once the match is over for everybody: the view ids from the winner on.
    std::optional<std::vector<std::int32_t>> ranking() const { return _standings.Ranking(); }
    // Online, the room was lost while playing: this client cannot know its rank.
    bool endedWithoutRank() const { return _endedWithoutRank; }

    void OnFrame() override;

    // ---- service callbacks
    void OnJoinedRoom() override;
    void OnCreatedRoom() override;
    void OnLeftRoom() override;
    void OnPlayerLeft(Net::RoomPlayer& player) override;
    void OnRoomPropertiesUpdated(const Net::PropertyTable& changed) override;
    void OnMasterClientSwitched(Net::RoomPlayer& newMaster) override;
    void OnCreateRoomOverride(Net::RoomCreationOptions& options,
                              std::optional<Net::LobbyDescriptor>& lobby) override;
    void OnEvent(Net::ReceivedEvent& event) override;

protected:
    void OnSingletonAwake() override;
    void OnSingletonDestroy() override;

private:
    void TryChangeState();
    bool ConnectionFails() const;
    void RefreshRoomJoinAllowed();
    void TrySetMasterState();
    void GameFrameworkGameStart();
    void SetStartedSafe();
    void Reboot();
    void OnReboot();
    void OnLoadScene();
    void CheckEndMatchOffline();
    void CheckEndMatchOnline();
    // Every car of the match is known here: the master's AI cars and a car for each player.
    bool IsRosterComplete();
    void OnCarDead(GameKit::PlayerController& car);
    void OnCarRemoved(GameKit::PlayerController& car);
    void PublishFate(std::uint8_t code, std::int32_t viewId, std::int32_t timestamp);
    void PublishSurvivalIfLast();
    void OnCarFateEvent(Net::ReceivedEvent& event);

    Engine::Ref<GameKit::HexGrid> _hexGrid;
    int _mapSize = 50;
    int _numPlayers = 4;
    float _spawnHeight = 1.125f;
    State _state = State::None;
    Engine::Ref<GameKit::PlayerManager> _playerManager;
    RemoteConfigVolteka::Settings* _remoteConfig = nullptr;
    Engine::Ref<GameKit::NetworkTimer> _startMatchTimer;
    bool _spawnedAIs = false;
    int _spawnedAICount = 0;
    bool _practicing = false;
    int _pendingStartMatchDuration = 0;
    bool _overrideLoadSceneSet = false;
    bool _isRebooting = false;
    inline static bool _registerStaticOnSceneLoaded = false;
    MatchStandings _standings;
    bool _endedWithoutRank = false;

    Engine::Event<>::Token _rebootToken = 0;
    Engine::Event<GameKit::PlayerController&>::Token _playerAddedToken = 0;
    Engine::Event<GameKit::PlayerController&>::Token _playerRemovedToken = 0;
    Engine::Event<GameKit::PlayerController&>::Token _playerDeadToken = 0;
};

std::string_view ToString(GameplayManagerVolteka::State state);
