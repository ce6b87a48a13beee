#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "engine/Object.h"
#include "engine/Quaternion.h"
#include "engine/SceneObject.h"
#include "engine/Vector.h"
#include "net/ByteSlice.h"
#include "net/Callbacks.h"
#include "net/NetworkObject.h"
#include "net/NetworkTransform.h"
#include "net/PropertyTable.h"
#include "net/Protocol.h"
#include "net/Room.h"
#include "net/TemplatePool.h"
#include "net/Types.h"

namespace Net {

namespace detail {
class Transport;
class EventBufferPool;
}  // namespace detail

// The multiplayer service client. Online it talks to volteka-server; offline everything happens
// locally, at once, without a socket. Callbacks run on the calling thread: online while the
// client dispatches (Service each frame, see NetworkSystem), offline during the call that caused
// them. Requests return false when they cannot be sent (wrong state, invalid data); the server's
// answer arrives later as a callback.
class Client {
public:
    Client();
    ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // ---- set-up, read at connect time
    void SetNickname(std::string nickname);
    const std::string& nickname() const { return nickname_; }
    void SetAuthValues(AuthenticationValues values) { authValues_ = std::move(values); }
    const AuthenticationValues& authValues() const { return authValues_; }
    // The user id the server confirmed (or picked) for this connection.
    const std::string& userId() const { return userId_; }
    // Kept for the game to read; this client has no scene loading of its own.
    void SetAutomaticSceneSync(bool value) { automaticSceneSync_ = value; }
    bool automaticSceneSync() const { return automaticSceneSync_; }
    // Byte payloads of received events arrive as ByteSlices from a recycling pool.
    void SetUsePooledEventBuffers(bool value) { usePooledEventBuffers_ = value; }
    bool usePooledEventBuffers() const { return usePooledEventBuffers_; }
    // The settings the next Connect uses by default.
    void SetSettings(ConnectionSettings settings) { settings_ = std::move(settings); }
    const ConnectionSettings& settings() const { return settings_; }
    // Poses of the controlled objects are sent this often (default 20 per second).
    void SetPoseSendRate(int perSecond);

    // ---- connection
    // Online to settings.serverAddress:port, or offline. False when already connected, when the
    // address does not resolve or the socket cannot be opened.
    bool Connect(const ConnectionSettings& settings, bool offline = false);
    bool ConnectOffline() { return Connect(settings_, true); }
    // Ends the connection (leaving the room first); OnDisconnected follows.
    void Disconnect();

    ClientState state() const { return state_; }
    bool isConnected() const;
    // Connected, handshake done, and not in the middle of joining or leaving.
    bool isConnectedAndReady() const;
    bool offlineMode() const { return offline_; }
    bool inRoom() const { return state_ == ClientState::Joined && room_ != nullptr; }
    bool inLobby() const { return state_ == ClientState::JoinedLobby; }
    bool isMasterClient() const;
    DisconnectCause lastDisconnectCause() const { return lastCause_; }
    // Counts the server reports with every clock answer (offline: this client only).
    int playersOnServer() const;
    int roomsOnServer() const;

    // ---- lobbies and matchmaking
    bool JoinLobby(const LobbyDescriptor& lobby);
    bool LeaveLobby();
    const std::optional<LobbyDescriptor>& currentLobby() const { return lobby_; }
    // Rooms of the lobby (default lobby when none is given) whose lobby-visible properties equal
    // every expected one and whose max equals expectedMaxPlayers (0: any).
    bool JoinRandomRoom(const PropertyTable* expectedProperties, std::uint8_t expectedMaxPlayers,
                        MatchmakingMode mode, const std::optional<LobbyDescriptor>& lobby);
    // Joins as JoinRandomRoom would or, when no room fits, creates one as CreateRoom would (in the
    // creation's lobby, default: the current one), in one step on the server: players who ask at
    // the same moment end up together. OnCreatedRoom tells a creation from a join; a refusal
    // comes as OnJoinRandomRoomFailed or, for the creation, OnCreateRoomFailed. Offline it
    // creates.
    bool JoinRandomOrCreateRoom(const PropertyTable* expectedProperties,
                                std::uint8_t expectedMaxPlayers, MatchmakingMode mode,
                                const std::optional<LobbyDescriptor>& lobby,
                                const std::string& roomName, const RoomCreationOptions& options,
                                const std::optional<LobbyDescriptor>& createLobby);
    // An empty name lets the server choose an unguessable one.
    bool CreateRoom(const std::string& roomName, const RoomCreationOptions& options,
                    const std::optional<LobbyDescriptor>& lobby);
    bool JoinRoom(const std::string& roomName);
    // With becomeInactive (in rooms with a player time-to-live) the player may come back.
    bool LeaveRoom(bool becomeInactive = false);

    Room* currentRoom() const { return inRoom() ? room_.get() : nullptr; }
    // Exists for the client's whole life: its properties outside a room are sent with the next
    // join. Its actor number is -1 outside a room.
    RoomPlayer* localPlayer() const { return local_.get(); }

    // ---- properties
    // Room properties: master client only (the server refuses others).
    bool SetRoomProperties(const PropertyTable& changes);
    // Only the local player's properties can be set (the server refuses others). Outside a room
    // the change applies to the local copy at once.
    bool SetPlayerProperties(const RoomPlayer& player, const PropertyTable& changes);
    bool SetLocalPlayerProperties(const PropertyTable& changes);
    // Clears every custom property of the local player, in the room as well.
    bool ClearLocalPlayerProperties();
    // Local copy only; nothing is sent.
    void RemoveLocalPlayerPropertiesLocally();
    void RemoveLocalPlayerPropertyLocally(const PropertyKey& key);
    // Master client only.
    bool SetRoomOpen(bool open);
    bool SetRoomVisible(bool visible);

    // ---- events
    bool RaiseEvent(std::uint8_t code, std::span<const std::uint8_t> bytes,
                    const EventOptions& options = {});
    bool RaiseEvent(std::uint8_t code, const ByteSlice& slice, const EventOptions& options = {});
    bool RaiseEvent(std::uint8_t code, const PropertyTable& table,
                    const EventOptions& options = {});
    bool RaiseEvent(std::uint8_t code, const EventOptions& options = {});

    // ---- networked objects
    // Owned by the local player; null when not in a room, the player's ids are used up or the
    // pool gives nothing.
    Engine::SceneObject* Instantiate(const std::string& templateName,
                                     const Engine::Vector3& position,
                                     const Engine::Quaternion& rotation);
    // Owned by the room; master client only.
    Engine::SceneObject* InstantiateRoomObject(const std::string& templateName,
                                               const Engine::Vector3& position,
                                               const Engine::Quaternion& rotation);
    // Removes the object on every client; allowed to its controller and to the master client.
    bool Destroy(NetworkObject& view);
    bool Destroy(Engine::SceneObject& object);
    // Every object of a player; allowed to the master client and to the player itself.
    bool DestroyPlayerObjects(std::int32_t actorNumber);
    NetworkObject* FindObject(std::int32_t viewId) const;
    std::vector<NetworkObject*> objects() const;
    // Null restores the default pool.
    void SetTemplatePool(TemplatePool* pool);
    TemplatePool& templatePool() const { return *pool_; }
    TemplatePool& defaultTemplatePool() { return defaultPool_; }
    int viewIdsPerActor() const { return kViewIdsPerActor; }
    // An object another client created, before it exists here.
    struct ObjectRequest {
        std::int32_t viewId = 0;
        std::int32_t ownerActor = 0;  // 0: the room
        std::string templateName;
        Pose pose;
    };
    // The game's rules for objects of others: empty accepts, anything else is the reason the
    // object is ignored here (said once per owner and room). Objects of this client itself do
    // not pass through it. Null accepts everything.
    using ObjectFilter = std::function<std::string(const ObjectRequest&)>;
    void SetObjectFilter(ObjectFilter filter) { objectFilter_ = std::move(filter); }

    // ---- time
    // The server's clock in milliseconds (wrapping 32-bit), estimated from round trips.
    std::int32_t ServerTimestamp() const;
    // Offline there is no server: when set, the clock reads this (milliseconds) instead of the
    // wall clock, so that an offline run repeats however fast it is played.
    void SetOfflineClock(std::function<std::int64_t()> nowMs) { offlineClock_ = std::move(nowMs); }
    // Best recent round trip, milliseconds; 0 offline.
    double roundTripTimeMs() const { return bestRttUs_ / 1000.0; }

    // ---- dispatch
    // One frame's work: receive, dispatch (unless paused), send.
    void Service();
    // Runs the callbacks of received messages that are due.
    void Dispatch();
    // Sends what is due (poses, clock probes, simulated delays) and flushes the socket.
    void SendOutgoing();
    // While paused, received messages wait (clock answers still count).
    void SetDispatchPaused(bool paused) { dispatchPaused_ = paused; }
    bool dispatchPaused() const { return dispatchPaused_; }

    // ---- callbacks
    // Safe during a dispatch: a target added now first hears the next callback; a removed one
    // hears nothing more.
    void AddCallbackTarget(CallbackTarget* target);
    void RemoveCallbackTarget(CallbackTarget* target);
    // An engine object is about to be deleted: drop every reference to it.
    void ForgetObject(Engine::Object& object);

    // ---- simulation of a bad link (online only)
    void SetSimulationEnabled(bool enabled) { simulationEnabled_ = enabled; }
    bool simulationEnabled() const { return simulationEnabled_; }
    NetworkSimulationSettings& simulationSettings() { return simulation_; }
    void SetSimulationSeed(std::uint32_t seed) { simulationRandom_.seed(seed); }

    struct Statistics {
        std::uint64_t messagesSent = 0;
        std::uint64_t messagesReceived = 0;
        std::uint64_t malformedReceived = 0;
        std::uint64_t simulatedLosses = 0;
        std::uint64_t pooledSlicesReturned = 0;
    };
    Statistics statistics() const;

private:
    friend class NetworkObject;
    struct ObjectRecord {
        std::int32_t viewId = 0;
        std::int32_t ownerActor = 0;
        std::int32_t controllerActor = 0;
        std::string templateName;
        Engine::Ref<Engine::SceneObject> object;
        Engine::Ref<NetworkObject> view;
        std::vector<Engine::Ref<NetworkTransform>> streams;
    };
    struct Queued {
        std::int64_t dueUs = 0;
        std::vector<std::uint8_t> bytes;
        bool reliable = true;
    };
    struct TargetEntry {
        CallbackTarget* target = nullptr;
        bool removed = false;
    };

    std::int64_t NowUs() const;
    void SetState(ClientState state) { state_ = state; }
    std::int32_t LocalActor() const { return local_->actorNumber(); }
    bool CanSend() const;

    // sending
    template <class M>
    bool Send(const M& message, bool reliable = true);
    bool SendBytes(std::vector<std::uint8_t> bytes, bool reliable);
    void SendProbe();
    void SendPoses();

    // receiving
    void Receive();
    void HandleTransportDisconnect(DisconnectCause cause);
    void Handle(std::span<const std::uint8_t> bytes);
    void On(const Protocol::Welcome& m);
    void On(const Protocol::Pong& m);
    void On(const Protocol::JoinedLobby& m);
    void On(const Protocol::LeftLobby& m);
    void On(const Protocol::RoomList& m);
    void On(const Protocol::RoomListPage& m);
    void On(Protocol::RoomJoined& m);
    void On(const Protocol::OperationFailed& m);
    void On(const Protocol::LeftRoom& m);
    void On(const Protocol::PlayerJoined& m);
    void On(const Protocol::PlayerLeft& m);
    void On(const Protocol::MasterSwitched& m);
    void On(const Protocol::RoomProperties& m);
    void On(const Protocol::PlayerProperties& m);
    void On(const Protocol::RoomFlags& m);
    void On(Protocol::Event& m);
    void On(const Protocol::Instantiated& m);
    void On(const Protocol::Destroyed& m);
    void On(const Protocol::Poses& m);
    void On(const Protocol::ErrorInfo& m);
    void On(const Protocol::PlayerNickname& m);
    void On(const Protocol::Redirect& m);

    // Matchmaking requests are kept until answered: a fleet's server may answer one with a
    // Redirect, which this client follows on its own (a new connection to the named server, the
    // same request there), so that the layers above see an ordinary join.
    template <class M>
    bool SendRequest(const M& message, Protocol::Operation operation);
    // Ends the request with its failure callback (and no connection when `disconnect`).
    void FailRedirect(const std::string& why, bool disconnect);
    // Out of a room or a failed request: back in the lobby (or just ready) on this server.
    void ReturnToLobby();

    // room bookkeeping shared by online and offline paths
    void EnterRoom(bool created);
    void ExitRoom();
    void FinishDisconnect(DisconnectCause cause);
    void ApplyRoomProperties(const PropertyTable& changes);
    void ApplyPlayerProperties(RoomPlayer& target, const PropertyTable& changes, bool cleared);
    void ApplyMasterSwitch(std::int32_t newMaster, const RoomPlayerPtr& departed = nullptr);
    void DeliverEvent(std::uint8_t code, std::int32_t sender, Protocol::Payload payload);
    void RemovePlayer(std::int32_t actor, bool becameInactive);

    // networked objects
    Engine::SceneObject* InstantiateOwned(const std::string& templateName,
                                          const Engine::Vector3& position,
                                          const Engine::Quaternion& rotation, bool roomObject);
    NetworkObject* Spawn(const Protocol::InstantiationWire& record);
    // Spawn for objects of others: only what the pose bound and the filter accept.
    NetworkObject* SpawnRemote(const Protocol::InstantiationWire& record);
    void Despawn(std::int32_t viewId, bool callPool);
    void DespawnAll();
    std::int32_t NextViewId(std::int32_t actor) const;
    std::int32_t ControllerOf(const ObjectRecord& record) const;
    // `departed`: a player who just left, so that callbacks can still name it.
    void RefreshControllers(const RoomPlayerPtr& departed = nullptr);
    bool CanDestroy(const ObjectRecord& record) const;

    // callbacks
    template <class I, class F>
    void Each(F&& call);
    void Post(std::function<void()> callback);
    void DeliverPosted();
    template <class I, class F>
    void PostEach(F call) {
        Post([this, call]() { Each<I>(call); });
    }

    // settings
    std::string nickname_;
    AuthenticationValues authValues_;
    std::string userId_;
    bool automaticSceneSync_ = false;
    bool usePooledEventBuffers_ = false;
    ConnectionSettings settings_;
    int poseIntervalUs_ = 50000;

    // connection
    ClientState state_ = ClientState::Idle;
    bool offline_ = false;
    DisconnectCause lastCause_ = DisconnectCause::None;
    std::unique_ptr<detail::Transport> transport_;
    std::int64_t connectStartedUs_ = 0;
    std::int64_t disconnectStartedUs_ = 0;
    std::int64_t lastHeardUs_ = 0;
    std::optional<LobbyDescriptor> lobby_;
    bool lobbyOnServer_ = false;  // the server of this connection knows lobby_
    int playersOnServer_ = 0;
    int roomsOnServer_ = 0;

    // matchmaking across a fleet
    struct PendingRequest {
        Protocol::Operation operation = Protocol::Operation::Other;
        std::vector<std::uint8_t> bytes;
    };
    std::optional<PendingRequest> pending_;
    struct Redirecting {
        Protocol::Redirected marker;
        bool welcomed = false;
        std::int64_t startedUs = 0;
    };
    std::optional<Redirecting> redirect_;
    int redirectHops_ = 0;
    // Changes with every new transport: messages of the one before are not dispatched.
    std::uint32_t transportGeneration_ = 0;

    // room
    std::unique_ptr<Room> room_;
    RoomPlayerPtr local_;
    std::map<std::int32_t, ObjectRecord> objects_;
    TemplatePool* pool_ = nullptr;
    DefaultTemplatePool defaultPool_;
    ObjectFilter objectFilter_;
    std::set<std::int32_t> ignoredOwnersLogged_;
    std::vector<RoomListing> roomListPages_;

    // clock
    std::int64_t epochUs_ = 0;
    struct ClockSample {
        std::int64_t rttUs;
        double offsetUs;  // server time minus local time
    };
    std::deque<ClockSample> clockSamples_;
    double clockOffsetUs_ = 0;
    std::int64_t bestRttUs_ = 0;
    bool clockKnown_ = false;
    std::int64_t nextProbeUs_ = 0;
    int probesSent_ = 0;
    std::int64_t nextPoseUs_ = 0;
    std::function<std::int64_t()> offlineClock_;

    // queues
    std::vector<Queued> incoming_;
    std::vector<Queued> outgoing_;
    bool dispatchPaused_ = false;
    bool dispatching_ = false;  // guards Dispatch against re-entry from a callback
    std::deque<std::function<void()>> posted_;
    bool delivering_ = false;
    std::vector<TargetEntry> targets_;
    int iterating_ = 0;
    std::shared_ptr<detail::EventBufferPool> eventPool_;

    // simulation
    bool simulationEnabled_ = false;
    NetworkSimulationSettings simulation_;
    std::mt19937 simulationRandom_{0x5eed};
    std::int64_t lastReliableInUs_ = 0;
    std::int64_t lastReliableOutUs_ = 0;

    Statistics stats_;
};

}  // namespace Net
