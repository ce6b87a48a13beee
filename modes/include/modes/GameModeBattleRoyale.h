#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/RemoteConfigVolteka.h"
#include "engine/Event.h"
#include "engine/Object.h"
#include "engine/Routine.h"
#include "modes/GameMode.h"
#include "modes/RoundMessages.h"
#include "modes/RoundSpecs.h"

namespace Engine {
class AsyncSceneLoad;
}
namespace Net {
class RoomPlayer;
}
namespace GameKit {
class HexGrid;
class NetworkPlayerController;
}  // namespace GameKit

// A match of several rounds inside one room. The master describes each round (scene, arena
// size, cars, qualifying places) and broadcasts it; every client loads the round's scene, builds
// the arena, places its own car and reports its level loaded; the master fills the free places
// with AI cars and starts the round's countdown. Cars that fall out are reported by the client
// that simulates them; when enough are out the master names the cars still in as qualified, and
// the last round ranks the players.
class GameModeBattleRoyale : public GameKit::GameMode {
public:
    enum class State : std::uint8_t {
        None = 0,
        WaitingForPlayers = 1,
        SendFirstRound = 2,
        StartNewRound = 3,
        PendingLocalPlayerReady = 4,
        PendingAllPlayersReady = 5,
        StartRoundTimer = 6,
        WaitPlaying = 7,
        Playing = 8,
        LocalPlayerRoundOver = 9,
        RoundOverEliminated = 10,
        RoundOverQualified = 11,
        MatchOver = 12,
        Reboot = 13,
        RebootNoOtherPlayers = 14,
        PlayOnlineQuick = 15,
    };
    enum class PlayerStatus : std::uint8_t { None = 0, Eliminated = 1, Qualified = 2 };

    using RoundSpecs = BattleRoyale::RoundSpecs;
    using RoundData = BattleRoyale::RoundData;
    using RoundOverData = BattleRoyale::RoundOverData;
    using PlayerIdentifier = BattleRoyale::PlayerIdentifier;
    using PlayerRoundOver = BattleRoyale::PlayerRoundOver;

    struct Runtime {
        std::function<void()> overrideLoadSceneOld;
        State state = State::None;
        std::optional<std::int32_t> startMatchTimerStartTimestampSet;
        int startMatchTimerStartTimestampSetNum = 0;
        bool startMatchTimerWorkaroundPending = false;
        std::optional<bool> isLoadLevelDone;
        std::string loadSceneName;
        std::shared_ptr<Engine::AsyncSceneLoad> loadSceneAsyncOperation;
        bool loadingLevelAndPausedNetwork = false;
        std::optional<RoundData> roundData;
        std::optional<RoundOverData> roundOverData;
        std::optional<std::map<int, std::vector<PlayerRoundOver>>> playerRoundOver;
        Engine::Ref<GameKit::HexGrid> hexGrid;

        bool isNullOrFirstRound() const { return !roundData || roundData->index < 2; }
        bool isLevelReady() const;
        bool isLocalPlayerSpawned() const;
        bool ShouldAdvanceToNextRound() const;
    };

    // With the new state.
    Engine::Event<State> onStateChange;
    // A round verdict or the match result is about to be shown.
    static inline Engine::Event<> onPreLevelCompleted;
    // The master's verdict on a round as it arrives, whatever this client's own state (the last
    // round's too, which names its winner).
    Engine::Event<const BattleRoyale::RoundOverData&> onRoundOver;

    // Seconds the master waits for every player of a round to load it; the late ones are then
    // left out of the round.
    static constexpr float kLevelLoadedTimeoutSeconds = 20.f;

    // ---- authored per mode
    void SetSettings(const BattleRoyale::ModeSettings& settings);
    const BattleRoyale::ModeSettings& settings() const { return _settings; }
    void SetSpawnHeight(float value) { _spawnHeight = value; }

    // ---- read by the presentation; none when the data is missing
    State state() const { return _runtime.state; }
    const Runtime& runtime() const { return _runtime; }
    std::optional<int> startMatchTimer() const;
    std::optional<int> startRoundTimer() const;
    std::optional<bool> isLastRound() const;
    std::optional<int> roundIndex() const;
    int numRounds() const { return static_cast<int>(_settings.roundSpecs.size()); }
    std::optional<int> roundNumPlayers() const;
    std::optional<int> roundNumQualifiedPlayers() const;
    std::optional<int> roundNumPlayerRoundOvers() const;
    std::optional<int> roundNumPlayerRoundOversTarget() const;
    std::optional<int> roundOverRanking() const;
    std::optional<int> continueTimer() const;

    // Leaves the result: on to the next round (a qualified player) or out of the match.
    void OnClickContinue();
    void OnCreateRoomOverride(Net::RoomCreationOptions& options,
                              std::optional<Net::LobbyDescriptor>& lobby) override;

    // ---- the machine
    void ChangeState(State newState);
    std::optional<RoundData> NewRound(const std::optional<RoundData>& current) const;
    // A received or self-sent event of the mode (others are ignored); `sender` is its actor.
    void HandleEvent(std::uint8_t code, std::int32_t sender, Net::ReceivedEvent& event);
    void SendPlayerRoundOver(const Net::RoomPlayer* player, GameKit::NetworkPlayerController* car);
    bool IsPlayerRoundOver(int roundIndex, const PlayerIdentifier& identifier) const;
    void CheckRoundOver();
    GameKit::NetworkPlayerController* FindPlayerController(
        const PlayerIdentifier& identifier) const;
    static PlayerIdentifier Make(const Net::RoomPlayer* player,
                                 const GameKit::NetworkPlayerController* car);
    // Humans the master waits for online before the first round: never fewer than two, never
    // more than the room holds.
    static int PlayersNeededOnline(int minPlayers, int roomMaxPlayers);
    // The humans of the round under way, by actor number, in the order of their places: every
    // player of the room in the first round, those the last verdict named afterwards.
    const std::vector<std::int32_t>& roundActors() const { return _roundActors; }
    // The place in the round of the last car out of the round, counted from 0 for the winner:
    // later out is better, cars out at the same moment are ordered alike on every client.
    static int LastRoundRank(const std::vector<PlayerRoundOver>& outs, const PlayerIdentifier& car,
                             int cars);

    // ---- the mode's hooks
    void Init(Engine::Component& stateMachine, const std::any& context) override;
    void OnStateEnter() override;
    void OnStateExit() override;
    void OnStateUpdate() override;
    void OnSceneLoaded(Engine::Scene scene) override;
    void OnPlayerRemoved(GameKit::PlayerController& car) override;
    void OnPlayerDead(GameKit::PlayerController& car) override;
    void OnPlayerLeft(Net::RoomPlayer& player) override;
    void OnRoomPropertiesUpdated(const Net::PropertyTable& changed) override;
    void OnPlayerPropertiesUpdated(Net::RoomPlayer& target,
                                   const Net::PropertyTable& changed) override;
    void OnMasterClientSwitched(Net::RoomPlayer& newMaster) override;
    void OnEvent(Net::ReceivedEvent& event) override;

private:
    void EnterState(State state);
    void UpdatePendingLocalPlayerReady();
    bool AllPlayersLevelLoaded() const;
    int OnlineMinPlayers() const;
    bool ShouldFillWithAIs() const;
    void FillWithAIs();
    void DestroyOwnCars();
    bool SpawnCar(bool ai, int slot);
    void SendStartRound();
    void SendLoadRound();
    void SendRoundOver();
    bool RaiseEvent(std::uint8_t code, Net::ReceivedEvent payload);
    // A round's description or verdict, read when the master sent it (logged and dropped
    // otherwise); the event's bytes are released either way.
    template <class T>
    std::optional<T> ReadFromMaster(std::string_view receiver, std::int32_t sender,
                                    Net::ReceivedEvent& event) const;
    void ReceiveLoadRound(std::int32_t sender, Net::ReceivedEvent& event);
    void ReceivePlayerRoundOver(std::int32_t sender, const Net::ReceivedEvent& event);
    void ReceiveRoundOver(std::int32_t sender, Net::ReceivedEvent& event);
    bool SenderIsMaster(std::int32_t sender) const;
    bool InRoom(std::int32_t actor) const;
    std::vector<std::int32_t> RoundActorsInRoom() const;
    // The master reports a human of the round who left it (or never loaded it).
    void ReportPlayerOut(std::int32_t actor);
    // The "player round over" (98) on a car of the round, to every client and this one.
    void RaisePlayerRoundOver(int roundIndex, const PlayerIdentifier& identifier);
    bool IsRoundOver() const;
    // An AI car belongs to the room; an offline car without a networked object counts as one.
    static bool IsRoomCar(const GameKit::NetworkPlayerController& car);
    bool SenderSimulates(std::int32_t sender, const PlayerIdentifier& identifier) const;
    void SetPlayerRoundOver(int roundIndex, const PlayerIdentifier& identifier,
                            std::int32_t timestamp);
    void OnPlayerRoundOver(GameKit::PlayerController& car);
    // A round's end as this client sees it: while the round is played (logged otherwise), the
    // verdict it gives itself on the round under way (its index and whether it is the last),
    // entered with its state.
    bool InRoundPlay(std::string_view caller) const;
    RoundOverData OwnRoundOver(std::string_view caller) const;
    void EnterRoundOver(State state, const RoundOverData& verdict);
    void SetRoundOverEliminated();
    void SetMatchOver();
    void ResultEntry();
    bool IsWinner() const;
    std::optional<bool> RoundTimerStarted() const;
    std::optional<float> RoundTimerRemaining() const;
    void TrySetStartMatchTimer();
    void LoadLevel(const std::string& sceneName, bool force);
    void CancelLoad();
    void FinishLoad();
    void PauseNetwork();
    void ResumeNetwork();
    void ShowLoadingScreenThenCall(std::function<void()> call);
    Engine::Routine C_ShowLoadingScreenThenCall(std::function<void()> call);
    void OnLoadScene();

    BattleRoyale::ModeSettings _settings;
    float _spawnHeight = 1.125f;
    RemoteConfigVolteka::Settings* _remoteConfig = nullptr;
    RemoteConfigVolteka::Settings _defaultRemoteConfig;
    Runtime _runtime;
    bool _pendingChangeState = false;
    std::optional<State> _pendingChangeStateNewState;
    int _spawnedAIs = 0;
    // The master has continued after the verdict on the round.
    bool _continuePending = false;
    std::vector<std::int32_t> _roundActors;
    // The humans the last verdict named, for the next round.
    std::optional<std::vector<std::int32_t>> _lastQualifiedActors;
    // The round whose verdict was sent or received last: a new master does not judge it again.
    int _verdictRound = 0;
    // When the master began to wait for the players' levels.
    std::optional<float> _allReadyWaitStart;
    int _startMatchTimerLoops = 0;
    std::optional<std::int32_t> _countedStartMatchTimer;
    bool _hookInstalled = false;
};

std::string_view ToString(GameModeBattleRoyale::State state);
