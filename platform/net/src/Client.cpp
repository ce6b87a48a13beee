/*
 * Runs a client's session with a game server: connecting, matchmaking, room state, events, spawned
 * objects and an estimate of the server's clock. Public calls check state_, then either encode a
 * message for the transport or, offline, apply the effect locally. Service drives the rest:
 * Receive queues packets with a due time, Dispatch decodes the due ones and hands them to the On
 * overloads, and SendOutgoing sends probes, poses and delayed messages. Handlers update state_,
 * room_ and objects_ first and post callbacks, which DeliverPosted runs in order. Service has to
 * be called regularly, because timeouts and incoming messages are handled from there.
 */
#include "net/Client.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

#include "EventBufferPool.h"
#include "Transport.h"
#include "engine/Log.h"
#include "engine/SceneObject.h"
#include "net/Redirect.h"
#include "net/SecureRandom.h"
#include "net/Text.h"

namespace Net {

namespace {

// How long Receive waits for the transport's Disconnected event after Disconnect before it
// finishes the disconnect anyway.
constexpr std::int64_t kDisconnectGraceUs = 1'000'000;
// On(Pong) picks the quickest answer among this many. At one probe a second the window spans about
// 16 seconds, so an old offset cannot be used for longer than that while probes are answered.
constexpr std::size_t kClockSamples = 16;
// SendProbe counts the probe before it compares, so probes 1 to 4 are followed by a 100 ms wait
// and the fifth and later ones by a full second.
constexpr int kFastProbes = 5;
constexpr std::int64_t kFastProbeIntervalUs = 100'000;
constexpr std::int64_t kProbeIntervalUs = 1'000'000;
constexpr std::size_t kPosesPerMessage = 64;
// Going through uint32 keeps the low 32 bits, so a timestamp wraps: 2147483648 becomes
// -2147483648. Code that compares two timestamps has to allow for that wrap.
std::int32_t WrapMs(std::int64_t ms) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(ms));
}

// Copies the bytes, so the caller may reuse its buffer as soon as RaiseEvent returns, even while
// the event is still queued.
Protocol::Payload BytesPayload(std::span<const std::uint8_t> bytes) {
    Protocol::Payload payload;
    payload.kind = Protocol::Payload::Kind::Bytes;
    payload.bytes.assign(bytes.begin(), bytes.end());
    return payload;
}

// The limit counts bytes, not characters. An empty name passes, so callers that need a name, such
// as JoinRoom and InstantiateOwned, test for that separately.
bool IsUsableName(const std::string& name) {
    return name.size() <= Protocol::kMaxNameBytes && Protocol::IsValidUtf8(name);
}

}  // namespace

// The span points into this event's own content and dies with it. An event with a table or with no
// content gives an empty span.
std::span<const std::uint8_t> ReceivedEvent::bytes() const {
    if (const auto* v = std::get_if<std::vector<std::uint8_t>>(&content)) {
        return *v;
    }
    if (const auto* s = std::get_if<ByteSlice>(&content)) {
        return s->bytes();
    }
    return {};
}

// The local player starts with actor number -1, the same value ExitRoom restores. pool_ points at
// a member, so it has a valid target from the start, and epochUs_ is the zero point
// ServerTimestamp uses until a server clock is known.
Client::Client()
    : local_(std::make_shared<RoomPlayer>(-1, true)),
      pool_(&defaultPool_),
      eventPool_(std::make_shared<detail::EventBufferPool>()) {
    epochUs_ = NowUs();
}

// Views belong to scene objects and can outlive the client, so their back pointers are cleared
// first. The objects themselves stay in the scene and get no callbacks. DisconnectNow is used
// because no later Service call could complete the slower handshake.
Client::~Client() {
    for (auto& [id, record] : objects_) {
        if (NetworkObject* view = record.view.get()) {
            view->client_ = nullptr;
        }
    }
    if (transport_) {
        transport_->DisconnectNow(static_cast<std::uint32_t>(DisconnectCause::ClientDisconnect));
    }
}

// A steady clock, so a change of the system's wall clock cannot trigger or delay timeouts, probes
// or simulated lag.
std::int64_t Client::NowUs() const {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A refused name leaves the old one in place. With no connection the name is just stored, and
// Receive puts it into the Hello once the transport connects.
void Client::SetNickname(std::string nickname) {
    if (nickname.size() > Protocol::kMaxNicknameBytes || !Protocol::IsValidUtf8(nickname)) {
        Engine::Log::Error("Client.SetNickname: nickname is too long or not UTF-8");
        return;
    }
    nickname_ = std::move(nickname);
    local_->nickname_ = nickname_;
    // The handshake went out when the transport connected, so this follows it in order.
    if (CanSend()) {
        Send(Protocol::SetNickname{nickname_});
    }
}

void Client::SetPoseSendRate(int perSecond) {
    // The clamp also keeps the divisor from being zero: 0 becomes 1 and gives 1,000,000 us, 20
    // gives 50,000 us, and 1000 becomes 100 and gives 10,000 us. A pose send that is already
    // scheduled keeps its old time.
    poseIntervalUs_ = 1'000'000 / std::clamp(perSecond, 1, 100);
}

bool Client::isConnected() const {
    // Connecting and Disconnecting count as connected, so Connect refuses to start again until
    // FinishDisconnect has run.
    return state_ != ClientState::Idle && state_ != ClientState::Disconnected;
}

bool Client::isConnectedAndReady() const {
    // These are the states from which a lobby or room request may start. JoiningLobby, Joining and
    // Leaving are left out, so a second request cannot start while an answer is awaited. Joined is
    // included, which is why the matchmaking calls test inRoom as well.
    return state_ == ClientState::Ready || state_ == ClientState::JoinedLobby ||
           state_ == ClientState::Joined;
}

bool Client::isMasterClient() const {
    return inRoom() && room_->masterActor_ == local_->actorNumber();
}

int Client::playersOnServer() const {
    // Offline there is no Pong to bring server counts, so the client counts itself and its own
    // room.
    if (offline_) {
        return isConnected() ? 1 : 0;
    }
    return playersOnServer_;
}

int Client::roomsOnServer() const {
    if (offline_) {
        return inRoom() ? 1 : 0;
    }
    return roomsOnServer_;
}

bool Client::CanSend() const {
    if (!transport_ || offline_) {
        return false;
    }
    // Connecting and Disconnecting are left out: before the connection stands there is nobody to
    // talk to, and after Disconnect has flushed the queue nothing more may follow it. Receive
    // therefore has to switch to Authenticating before it sends the Hello.
    switch (state_) {
        case ClientState::Authenticating:
        case ClientState::Ready:
        case ClientState::JoiningLobby:
        case ClientState::JoinedLobby:
        case ClientState::Joining:
        case ClientState::Joined:
        case ClientState::Leaving:
            return true;
        default:
            return false;
    }
}

Client::Statistics Client::statistics() const {
    Statistics s = stats_;
    // The count of returned slices is kept by the pool, so it is filled into the copy here rather
    // than tracked in stats_.
    s.pooledSlicesReturned = eventPool_->returned();
    return s;
}

// ---------------------------------------------------------------- connection

bool Client::Connect(const ConnectionSettings& settings, bool offline) {
    // A true result means that the attempt has started, or offline that it is complete. Online,
    // the outcome arrives later through OnConnected and OnConnectedToMaster or through
    // OnDisconnected.
    if (isConnected()) {
        return false;
    }
    // Kept because Receive reads the app id and the connect timeout long after this call, and a
    // redirect reuses the disconnect timeout.
    settings_ = settings;
    lastCause_ = DisconnectCause::None;
    clockSamples_.clear();
    clockKnown_ = false;
    bestRttUs_ = 0;
    incoming_.clear();
    outgoing_.clear();
    lobby_.reset();
    if (offline) {
        offline_ = true;
        userId_ = authValues_.userId.empty() ? RandomToken() : authValues_.userId;
        local_->userId_ = userId_;
        local_->nickname_ = nickname_;
        SetState(ClientState::Ready);
        PostEach<ConnectionCallbacks>([](ConnectionCallbacks& t) { t.OnConnected(); });
        PostEach<ConnectionCallbacks>([](ConnectionCallbacks& t) { t.OnConnectedToMaster(); });
        // Offline calls run their callbacks before they return. When called from inside a
        // callback, DeliverPosted returns at once and the loop already running picks them up in
        // order.
        DeliverPosted();
        return true;
    }
    if (!IsUsableName(settings.appId)) {
        Engine::Log::Error("Client.Connect: invalid app id");
        return false;
    }
    // Opened through a local variable, so a failed Open leaves transport_ and state_ as they were
    // and Connect may be tried again.
    auto transport = std::make_unique<detail::Transport>();
    if (!transport->Open(settings.serverAddress, settings.port, settings.disconnectTimeoutMs)) {
        return false;
    }
    transport_ = std::move(transport);
    offline_ = false;
    connectStartedUs_ = NowUs();
    SetState(ClientState::Connecting);
    return true;
}

// Offline, the disconnect completes inside this call. While still connecting there is no session
// to close, so the transport is dropped and OnDisconnected waits for the next delivery. Otherwise
// the state stays Disconnecting until Receive sees the transport's event or the grace time runs
// out.
void Client::Disconnect() {
    if (!isConnected()) {
        return;
    }
    if (offline_) {
        FinishDisconnect(DisconnectCause::ClientDisconnect);
        DeliverPosted();
        return;
    }
    if (state_ == ClientState::Disconnecting) {
        return;
    }
    if (state_ == ClientState::Connecting || !transport_) {
        transport_.reset();
        FinishDisconnect(DisconnectCause::ClientDisconnect);
        return;
    }
    // What was already queued still goes out before the transport says goodbye.
    for (Queued& q : outgoing_) {
        // Sent in queue order without regard to dueUs, so delays from the lag simulation are cut
        // short here.
        transport_->Send(q.bytes, q.reliable);
    }
    outgoing_.clear();
    transport_->Disconnect(static_cast<std::uint32_t>(DisconnectCause::ClientDisconnect));
    disconnectStartedUs_ = NowUs();
    SetState(ClientState::Disconnecting);
}

// The room is left first, which posts OnLeftRoom ahead of OnDisconnected and lets object listeners
// run while the room still exists. The cause and state are set before the callback is posted, so
// code reacting to OnDisconnected finds the state that lets Connect start again.
void Client::FinishDisconnect(DisconnectCause cause) {
    if (room_) {
        ExitRoom();
    }
    pending_.reset();
    redirect_.reset();
    transport_.reset();
    offline_ = false;
    lobby_.reset();
    incoming_.clear();
    outgoing_.clear();
    clockKnown_ = false;
    clockSamples_.clear();
    lastCause_ = cause;
    SetState(ClientState::Disconnected);
    PostEach<ConnectionCallbacks>([cause](ConnectionCallbacks& t) { t.OnDisconnected(cause); });
}

void Client::HandleTransportDisconnect(DisconnectCause cause) {
    transport_.reset();
    FinishDisconnect(cause);
}

// ---------------------------------------------------------------- lobbies and matchmaking

bool Client::JoinLobby(const LobbyDescriptor& lobby) {
    // JoinedLobby is a ready state too, so a client may ask for another lobby without leaving the
    // first. Online, lobby_ changes when the server's JoinedLobby arrives, not here.
    if (!isConnectedAndReady() || inRoom() || !IsUsableName(lobby.name)) {
        return false;
    }
    if (offline_) {
        lobby_ = lobby;
        SetState(ClientState::JoinedLobby);
        PostEach<LobbyCallbacks>([](LobbyCallbacks& t) { t.OnJoinedLobby(); });
        DeliverPosted();
        return true;
    }
    // The state changes after Send has succeeded, so a refused send does not leave the client
    // waiting for an answer that cannot come. The room requests below keep the same order.
    if (!Send(Protocol::JoinLobby{{lobby}})) {
        return false;
    }
    SetState(ClientState::JoiningLobby);
    return true;
}

bool Client::LeaveLobby() {
    if (state_ != ClientState::JoinedLobby) {
        return false;
    }
    if (offline_) {
        lobby_.reset();
        SetState(ClientState::Ready);
        PostEach<LobbyCallbacks>([](LobbyCallbacks& t) { t.OnLeftLobby(); });
        DeliverPosted();
        return true;
    }
    // The state stays JoinedLobby until the server's LeftLobby arrives, because that handler
    // ignores the message in other states.
    return Send(Protocol::LeaveLobby{});
}

bool Client::CreateRoom(const std::string& roomName, const RoomCreationOptions& options,
                        const std::optional<LobbyDescriptor>& lobby) {
    if (!isConnectedAndReady() || inRoom()) {
        return false;
    }
    if (!IsUsableName(roomName) || (lobby && !IsUsableName(lobby->name))) {
        Engine::Log::Error("Client.CreateRoom: invalid room or lobby name");
        return false;
    }
    // An explicit lobby wins, then the lobby the client is in, then a default descriptor.
    const LobbyDescriptor target = lobby ? *lobby : lobby_.value_or(LobbyDescriptor{});
    if (offline_) {
        auto room = std::make_unique<Room>();
        room->name_ = roomName.empty() ? RandomToken() : roomName;
        room->lobby_ = target;
        room->offline_ = true;
        room->options_ = options;
        // The table is emptied and refilled through Merge, so that deleteNullProperties governs
        // how null values are taken in, as it does for later changes in ApplyRoomProperties.
        room->options_.roomProperties = PropertyTable{};
        room->options_.roomProperties.Merge(options.roomProperties, options.deleteNullProperties);
        // The offline player is both actor 1 and the master, so calls reserved for the master work
        // without a server.
        room->masterActor_ = 1;
        local_->actorNumber_ = 1;
        local_->isInactive_ = false;
        room->AddPlayer(local_);
        room_ = std::move(room);
        EnterRoom(true);
        DeliverPosted();
        return true;
    }
    Protocol::CreateRoom message;
    message.roomName = roomName;
    message.options.options = options;
    message.lobby.lobby = target;
    message.playerProperties = local_->properties_;
    // SendRequest also keeps the encoded bytes, which On(Welcome) sends again if the server
    // redirects this request.
    if (!SendRequest(message, Protocol::Operation::CreateRoom)) {
        Engine::Log::Error("Client.CreateRoom: the request does not fit the protocol's limits");
        return false;
    }
    SetState(ClientState::Joining);
    return true;
}

bool Client::JoinRoom(const std::string& roomName) {
    if (!isConnectedAndReady() || inRoom() || roomName.empty() || !IsUsableName(roomName)) {
        return false;
    }
    // The offline path goes through EnterRoom(true), so listeners get OnCreatedRoom as well as
    // OnJoinedRoom for what was a join.
    if (offline_) {
        // Offline there is only the room one makes.
        return CreateRoom(roomName, RoomCreationOptions{}, std::nullopt);
    }
    if (!SendRequest(Protocol::JoinRoom{roomName, local_->properties_},
                     Protocol::Operation::JoinRoom)) {
        return false;
    }
    SetState(ClientState::Joining);
    return true;
}

bool Client::JoinRandomRoom(const PropertyTable* expectedProperties,
                            std::uint8_t expectedMaxPlayers, MatchmakingMode mode,
                            const std::optional<LobbyDescriptor>& lobby) {
    if (!isConnectedAndReady() || inRoom() || (lobby && !IsUsableName(lobby->name))) {
        return false;
    }
    if (offline_) {
        // The search terms become the new room's settings, so the room that is made fits what was
        // asked for. The empty name makes CreateRoom choose a random one.
        RoomCreationOptions options;
        options.maxPlayers = expectedMaxPlayers;
        if (expectedProperties != nullptr) {
            options.roomProperties = *expectedProperties;
        }
        return CreateRoom("", options, lobby);
    }
    Protocol::JoinRandomRoom message;
    if (expectedProperties != nullptr) {
        message.expectedProperties = *expectedProperties;
    }
    message.expectedMaxPlayers = expectedMaxPlayers;
    message.mode = mode;
    // Without an explicit lobby the search runs in the joined one, or in the default lobby if
    // there is none.
    message.lobby.lobby = lobby ? *lobby : lobby_.value_or(LobbyDescriptor{});
    message.playerProperties = local_->properties_;
    if (!SendRequest(message, Protocol::Operation::JoinRandomRoom)) {
        return false;
    }
    SetState(ClientState::Joining);
    return true;
}

bool Client::JoinRandomOrCreateRoom(const PropertyTable* expectedProperties,
                                    std::uint8_t expectedMaxPlayers, MatchmakingMode mode,
                                    const std::optional<LobbyDescriptor>& lobby,
                                    const std::string& roomName, const RoomCreationOptions& options,
                                    const std::optional<LobbyDescriptor>& createLobby) {
    if (!isConnectedAndReady() || inRoom()) {
        return false;
    }
    if (!IsUsableName(roomName) || (lobby && !IsUsableName(lobby->name)) ||
        (createLobby && !IsUsableName(createLobby->name))) {
        Engine::Log::Error("Client.JoinRandomOrCreateRoom: invalid room or lobby name");
        return false;
    }
    if (offline_) {
        // Offline there is no room to find.
        return CreateRoom(roomName, options, createLobby);
    }
    const LobbyDescriptor current = lobby_.value_or(LobbyDescriptor{});
    Protocol::JoinRandomOrCreateRoom message;
    if (expectedProperties != nullptr) {
        message.join.expectedProperties = *expectedProperties;
    }
    message.join.expectedMaxPlayers = expectedMaxPlayers;
    message.join.mode = mode;
    // The search and the fallback creation each fall back to the current lobby on their own.
    // Giving just the search lobby therefore does not move the created room there.
    message.join.lobby.lobby = lobby.value_or(current);
    message.join.playerProperties = local_->properties_;
    message.roomName = roomName;
    message.options.options = options;
    message.lobby.lobby = createLobby.value_or(current);
    // Recorded as JoinRandomRoom, so a failure raised by FailRedirect reaches the game as
    // OnJoinRandomRoomFailed and not as a failed creation.
    if (!SendRequest(message, Protocol::Operation::JoinRandomRoom)) {
        Engine::Log::Error(
            "Client.JoinRandomOrCreateRoom: the request does not fit the protocol's limits");
        return false;
    }
    SetState(ClientState::Joining);
    return true;
}

bool Client::LeaveRoom(bool becomeInactive) {
    // Online, the room and its objects stay in place until the server's LeftRoom arrives. Offline,
    // ExitRoom posts OnLeftRoom first and OnConnectedToMaster follows, the same order as in
    // On(LeftRoom).
    if (!inRoom()) {
        return false;
    }
    if (offline_) {
        ExitRoom();
        SetState(ClientState::Ready);
        PostEach<ConnectionCallbacks>([](ConnectionCallbacks& t) { t.OnConnectedToMaster(); });
        DeliverPosted();
        return true;
    }
    if (!Send(Protocol::LeaveRoom{becomeInactive})) {
        return false;
    }
    SetState(ClientState::Leaving);
    return true;
}

// The caller must have set room_ before this. Zeroing nextPoseUs_ makes the first pose update due
// at the next SendOutgoing. OnCreatedRoom is posted before OnJoinedRoom.
void Client::EnterRoom(bool created) {
    SetState(ClientState::Joined);
    ignoredOwnersLogged_.clear();
    nextPoseUs_ = 0;
    if (created) {
        PostEach<MatchmakingCallbacks>([](MatchmakingCallbacks& t) { t.OnCreatedRoom(); });
    }
    PostEach<MatchmakingCallbacks>([](MatchmakingCallbacks& t) { t.OnJoinedRoom(); });
}

// Objects go while room_ still exists, so their listeners can still ask about the room. local_ is
// reset and not replaced, and its properties carry over into the next join request. The state is
// left to the caller, which has to set one that fits.
void Client::ExitRoom() {
    DespawnAll();
    room_.reset();
    local_->actorNumber_ = -1;
    local_->isInactive_ = false;
    PostEach<MatchmakingCallbacks>([](MatchmakingCallbacks& t) { t.OnLeftRoom(); });
}

// ---------------------------------------------------------------- properties

bool Client::SetRoomProperties(const PropertyTable& changes) {
    if (!inRoom()) {
        return false;
    }
    if (offline_) {
        ApplyRoomProperties(changes);
        DeliverPosted();
        return true;
    }
    if (!Send(Protocol::SetRoomProperties{changes})) {
        Engine::Log::Error(
            "Client.SetRoomProperties: the table does not fit the protocol's limits");
        return false;
    }
    // When changes are broadcast to everyone, the local copy waits for the server's message.
    // Otherwise the master applies its own change at once, while another client's change is not
    // applied here in either case.
    if (!room_->broadcastPropertyChangesToAll() && isMasterClient()) {
        ApplyRoomProperties(changes);
    }
    return true;
}

bool Client::SetPlayerProperties(const RoomPlayer& player, const PropertyTable& changes) {
    // Outside a room just the local player can be changed, and null values delete their keys
    // whatever the last room's rule was. No callback follows; the result travels with the next
    // join or create request.
    if (!inRoom()) {
        if (&player != local_.get()) {
            return false;
        }
        local_->properties_.Merge(changes, true);
        return true;
    }
    // Looked up by actor number instead of using the reference, because the caller may hold a
    // player object from an earlier room or one who has left.
    RoomPlayer* target = room_->GetPlayer(player.actorNumber());
    if (target == nullptr) {
        return false;
    }
    if (offline_) {
        ApplyPlayerProperties(*target, changes, false);
        DeliverPosted();
        return true;
    }
    if (!Send(Protocol::SetPlayerProperties{target->actorNumber(), false, changes})) {
        Engine::Log::Error(
            "Client.SetPlayerProperties: the table does not fit the protocol's limits");
        return false;
    }
    if (!room_->broadcastPropertyChangesToAll() && target->isLocal()) {
        ApplyPlayerProperties(*target, changes, false);
    }
    return true;
}

bool Client::SetLocalPlayerProperties(const PropertyTable& changes) {
    return SetPlayerProperties(*local_, changes);
}

bool Client::ClearLocalPlayerProperties() {
    if (!inRoom()) {
        local_->properties_.Clear();
        return true;
    }
    if (offline_) {
        // The callback receives a table that names the removed keys with null values. It has to be
        // built before ApplyPlayerProperties clears the properties it is read from.
        PropertyTable removed;
        for (const auto& [key, value] : local_->properties_) {
            (void)value;
            removed.Set(key, PropertyValue());
        }
        ApplyPlayerProperties(*local_, removed, true);
        DeliverPosted();
        return true;
    }
    return Send(Protocol::SetPlayerProperties{local_->actorNumber(), true, {}});
}

// Changes this client's copy alone: no message goes out and no callback is posted, so other
// players keep the old values.
void Client::RemoveLocalPlayerPropertiesLocally() {
    local_->properties_.Clear();
}

void Client::RemoveLocalPlayerPropertyLocally(const PropertyKey& key) {
    local_->properties_.Remove(key);
}

bool Client::SetRoomOpen(bool open) {
    if (!isMasterClient()) {
        return false;
    }
    if (offline_) {
        room_->options_.isOpen = open;
        return true;
    }
    // Kept at once, so that a second flag request sent before the echo does not undo this one.
    if (!Send(Protocol::SetRoomFlags{open, room_->isVisible()})) {
        return false;
    }
    room_->options_.isOpen = open;
    return true;
}

bool Client::SetRoomVisible(bool visible) {
    if (!isMasterClient()) {
        return false;
    }
    if (offline_) {
        room_->options_.isVisible = visible;
        return true;
    }
    // After SetRoomOpen(false), a SetRoomVisible(false) sends false for both, because isOpen()
    // already reads the flag kept by the first call.
    if (!Send(Protocol::SetRoomFlags{room_->isOpen(), visible})) {
        return false;
    }
    room_->options_.isVisible = visible;
    return true;
}

// The merge happens at once and the callback later, so listeners see the table with the changes in
// it. The callback gets just the changes, copied because the message they came in is gone by then.
void Client::ApplyRoomProperties(const PropertyTable& changes) {
    room_->options_.roomProperties.Merge(changes, room_->deleteNullProperties());
    PostEach<InRoomCallbacks>(
        [changes](InRoomCallbacks& t) { t.OnRoomPropertiesUpdated(changes); });
}

void Client::ApplyPlayerProperties(RoomPlayer& target, const PropertyTable& changes, bool cleared) {
    if (cleared) {
        target.properties_.Clear();
    }
    // A clear forces null deletion even in rooms that keep nulls. The offline clear passes null
    // entries for the removed keys, and without this they would come back as null values.
    target.properties_.Merge(changes, cleared || room_->deleteNullProperties());
    // Kept alive: the player may have left by the time the callback runs.
    RoomPlayerPtr keep = target.shared_from_this();
    PostEach<InRoomCallbacks>(
        [keep, changes](InRoomCallbacks& t) { t.OnPlayerPropertiesUpdated(*keep, changes); });
}

// ---------------------------------------------------------------- events

bool Client::RaiseEvent(std::uint8_t code, std::span<const std::uint8_t> bytes,
                        const EventOptions& options) {
    // Checked before the payload is copied, and before the room check, so an oversized payload is
    // logged even outside a room.
    if (bytes.size() > Protocol::kMaxPayloadBytes) {
        Engine::Log::Error("Client.RaiseEvent: payload of " + std::to_string(bytes.size()) +
                           " bytes exceeds " + std::to_string(Protocol::kMaxPayloadBytes));
        return false;
    }
    if (!inRoom()) {
        return false;
    }
    Protocol::Payload payload = BytesPayload(bytes);
    if (offline_) {
        // Offline the sender is the sole player, so an event for Others has no receiver and still
        // counts as raised. The rest goes through the post queue, so an event raised inside a
        // callback is delivered after that callback returns.
        if (options.receivers != Receivers::Others) {
            const std::int32_t sender = LocalActor();
            Post([this, code, sender, payload]() { DeliverEvent(code, sender, payload); });
            DeliverPosted();
        }
        return true;
    }
    return Send(Protocol::RaiseEvent{code, options.receivers, options.reliable, std::move(payload)},
                options.reliable);
}

bool Client::RaiseEvent(std::uint8_t code, const ByteSlice& slice, const EventOptions& options) {
    return RaiseEvent(code, slice.bytes(), options);
}

bool Client::RaiseEvent(std::uint8_t code, const PropertyTable& table,
                        const EventOptions& options) {
    if (!inRoom()) {
        return false;
    }
    Protocol::Payload payload;
    payload.kind = Protocol::Payload::Kind::Table;
    payload.table = table;
    if (offline_) {
        // The encoded bytes are thrown away. Encoding shows whether the table fits the protocol,
        // so a game tested offline meets the same kind of refusal as online.
        std::vector<std::uint8_t> probe;
        if (!Protocol::Encode(Protocol::Event{code, 0, payload}, probe)) {
            Engine::Log::Error("Client.RaiseEvent: the table does not fit the protocol's limits");
            return false;
        }
        if (options.receivers != Receivers::Others) {
            const std::int32_t sender = LocalActor();
            Post([this, code, sender, payload]() { DeliverEvent(code, sender, payload); });
            DeliverPosted();
        }
        return true;
    }
    if (!Send(Protocol::RaiseEvent{code, options.receivers, options.reliable, std::move(payload)},
              options.reliable)) {
        Engine::Log::Error("Client.RaiseEvent: the table does not fit the protocol's limits");
        return false;
    }
    return true;
}

bool Client::RaiseEvent(std::uint8_t code, const EventOptions& options) {
    // An event without content differs from one with zero bytes: DeliverEvent leaves its content
    // unset instead of storing an empty buffer.
    if (!inRoom()) {
        return false;
    }
    if (offline_) {
        if (options.receivers != Receivers::Others) {
            const std::int32_t sender = LocalActor();
            Post([this, code, sender]() { DeliverEvent(code, sender, Protocol::Payload{}); });
            DeliverPosted();
        }
        return true;
    }
    return Send(Protocol::RaiseEvent{code, options.receivers, options.reliable, {}},
                options.reliable);
}

// Runs the callbacks directly and does not post them, so the event can live on the stack. The
// caller therefore has to be at a point where callbacks may run, such as Handle or a posted
// function.
void Client::DeliverEvent(std::uint8_t code, std::int32_t sender, Protocol::Payload payload) {
    ReceivedEvent event;
    event.code = code;
    event.sender = sender;
    switch (payload.kind) {
        case Protocol::Payload::Kind::None:
            break;
        case Protocol::Payload::Kind::Bytes:
            // The pool may hand out a buffer larger than the payload, so the window is set to the
            // exact size. The buffer returns to the pool when event is destroyed at the end of
            // this method, so a listener that needs the bytes later has to copy them.
            if (usePooledEventBuffers_) {
                ByteSlice slice = eventPool_->Acquire(payload.bytes.size());
                std::copy(payload.bytes.begin(), payload.bytes.end(), slice.buffer().begin());
                slice.SetWindow(0, payload.bytes.size());
                event.content = std::move(slice);
            } else {
                event.content = std::move(payload.bytes);
            }
            break;
        case Protocol::Payload::Kind::Table:
            event.content = std::move(payload.table);
            break;
    }
    Each<EventCallback>([&event](EventCallback& t) { t.OnEvent(event); });
}

// ---------------------------------------------------------------- networked objects

void Client::SetTemplatePool(TemplatePool* pool) {
    // Null brings back the default pool, so pool_ stays usable without checks. The pool is not
    // owned, and objects spawned earlier are destroyed through whichever pool is set when they go.
    pool_ = pool != nullptr ? pool : &defaultPool_;
}

Engine::SceneObject* Client::Instantiate(const std::string& templateName,
                                         const Engine::Vector3& position,
                                         const Engine::Quaternion& rotation) {
    return InstantiateOwned(templateName, position, rotation, false);
}

Engine::SceneObject* Client::InstantiateRoomObject(const std::string& templateName,
                                                   const Engine::Vector3& position,
                                                   const Engine::Quaternion& rotation) {
    // Room objects have owner 0 and are controlled by the master client, so only the master may
    // create them.
    if (!isMasterClient()) {
        return nullptr;
    }
    return InstantiateOwned(templateName, position, rotation, true);
}

Engine::SceneObject* Client::InstantiateOwned(const std::string& templateName,
                                              const Engine::Vector3& position,
                                              const Engine::Quaternion& rotation, bool roomObject) {
    if (!inRoom()) {
        return nullptr;
    }
    if (templateName.empty() || !IsUsableName(templateName)) {
        Engine::Log::Error("Client.Instantiate: invalid template name '" + templateName + "'");
        return nullptr;
    }
    // Owner 0 stands for the room, and its view ids come from a separate block, so they cannot
    // collide with those of a player.
    const std::int32_t owner = roomObject ? 0 : LocalActor();
    const std::int32_t viewId = NextViewId(owner);
    if (viewId == 0) {
        Engine::Log::Error("Client.Instantiate: no free view id left for actor " +
                           std::to_string(owner));
        return nullptr;
    }
    Protocol::InstantiationWire record;
    record.viewId = viewId;
    record.ownerActor = owner;
    record.templateName = templateName;
    record.pose.pose = Pose{position, rotation};
    record.serverTime = ServerTimestamp();
    // The object is spawned here before the others are told. If the template pool gives nothing,
    // no message is sent and the other clients do not get an object whose creator lacks it.
    NetworkObject* view = Spawn(record);
    if (view == nullptr) {
        return nullptr;
    }
    if (!offline_) {
        Send(Protocol::Instantiate{viewId, roomObject, templateName, record.pose});
    }
    return &view->sceneObject();
}

// Checks objects announced by the server before they reach Spawn. The pose is tested first, so the
// game's filter sees just plausible poses; an empty reason from the filter means accept. Objects
// made by the local client go to Spawn directly.
NetworkObject* Client::SpawnRemote(const Protocol::InstantiationWire& wire) {
    std::string reason;
    if (!Protocol::IsPlausiblePose(wire.pose.pose)) {
        reason = "a pose outside the world";
    } else if (objectFilter_) {
        reason = objectFilter_(
            ObjectRequest{wire.viewId, wire.ownerActor, wire.templateName, wire.pose.pose});
    }
    if (reason.empty()) {
        return Spawn(wire);
    }
    // A hostile sender may repeat itself without end; one line per sender and room says it.
    if (ignoredOwnersLogged_.insert(wire.ownerActor).second) {
        Engine::Log::Warning("Client: ignored view " + std::to_string(wire.viewId) + " ('" +
                             Text::EscapeForLog(wire.templateName) + "') of " +
                             (wire.ownerActor == 0 ? std::string("the room")
                                                   : "actor " + std::to_string(wire.ownerActor)) +
                             ": " + reason);
    }
    return nullptr;
}

NetworkObject* Client::Spawn(const Protocol::InstantiationWire& wire) {
    // The object that already has the id keeps it. Replacing the record would leave the first
    // object in the scene with nothing to despawn it.
    if (objects_.count(wire.viewId) != 0) {
        Engine::Log::Warning("Client: view id " + std::to_string(wire.viewId) +
                             " is already in use; instantiation ignored");
        return nullptr;
    }
    // The rotation is normalised because a pose received from the network need not hold a unit
    // quaternion.
    Engine::SceneObject* object =
        pool_->Instantiate(wire.templateName, wire.pose.pose.position,
                           Engine::Quaternion::Normalize(wire.pose.pose.rotation));
    if (object == nullptr) {
        Engine::Log::Error("Client.Instantiate: the template pool gave no object for '" +
                           wire.templateName + "'");
        return nullptr;
    }
    // A template without a NetworkObject gets one, so a spawned object has a view in either case.
    // The view is filled in before the object is activated below, so scripts that wake up then can
    // read its id and owner.
    NetworkObject* view = object->GetComponent<NetworkObject>();
    if (view == nullptr) {
        view = &object->AddComponent<NetworkObject>();
    }
    view->client_ = this;
    view->viewId_ = wire.viewId;
    view->ownerActor_ = wire.ownerActor;
    view->templateName_ = wire.templateName;

    ObjectRecord record;
    record.viewId = wire.viewId;
    record.ownerActor = wire.ownerActor;
    record.templateName = wire.templateName;
    record.object = object;
    record.view = view;
    std::uint8_t index = 0;
    // Pose messages name a stream by this index, so the order of the components has to be the same
    // on each client's copy of the template. Old samples are dropped because a template pool may
    // hand out an object that was used before.
    for (NetworkTransform* stream : object->GetComponentsInChildren<NetworkTransform>(true)) {
        stream->view_ = view;
        stream->index_ = index++;
        stream->samples_.clear();
        stream->hasLastSent_ = false;
        record.streams.emplace_back(stream);
        // Indices 0 to 254 are given out, 255 streams in total. Stopping here keeps the 8-bit
        // counter from wrapping to 0 and giving two streams the same index.
        if (index == 255) {
            break;
        }
    }
    // The first controller is stored without a callback; listeners hear of later changes through
    // RefreshControllers.
    record.controllerActor = ControllerOf(record);
    objects_[wire.viewId] = std::move(record);
    // Activation comes last, when the record is in objects_ and FindObject can already find it.
    if (!object->activeSelf()) {
        object->SetActive(true);
    }
    return view;
}

// Listeners are told while the record still exists, then the record is erased, the view is cut off
// from the client and the pool takes the object. An unknown id is ignored, so repeated destroy
// messages do no harm. With callPool false the object stays in the scene and just the bookkeeping
// ends.
void Client::Despawn(std::int32_t viewId, bool callPool) {
    auto it = objects_.find(viewId);
    if (it == objects_.end()) {
        return;
    }
    // Copied out of the record, because a listener may change objects_ and leave the iterator
    // dangling.
    Engine::Ref<Engine::SceneObject> object = it->second.object;
    Engine::Ref<NetworkObject> view = it->second.view;
    if (NetworkObject* v = view.get(); v != nullptr && object) {
        std::vector<Engine::Ref<Engine::Component>> listeners;
        for (Engine::Component* c : object->GetComponentsInChildren<Engine::Component>(true)) {
            if (dynamic_cast<NetworkObjectCallbacks*>(c) != nullptr) {
                listeners.emplace_back(c);
            }
        }
        // A listener may destroy other components or the view itself, so both references are
        // resolved again before each call.
        for (auto& ref : listeners) {
            if (auto* c = dynamic_cast<NetworkObjectCallbacks*>(ref.get())) {
                if (NetworkObject* live = view.get()) {
                    c->OnBeforeNetworkDestroy(*live);
                }
            }
        }
    }
    // Erased by id and not through the iterator, which may no longer be valid once the listeners
    // have run.
    objects_.erase(viewId);
    if (NetworkObject* v = view.get()) {
        v->client_ = nullptr;
    }
    if (callPool && object) {
        pool_->Destroy(*object);
    }
}

void Client::DespawnAll() {
    // The ids are collected first, since Despawn erases from objects_ and its listeners may change
    // the map too.
    std::vector<std::int32_t> ids;
    for (const auto& [id, record] : objects_) {
        (void)record;
        ids.push_back(id);
    }
    for (std::int32_t id : ids) {
        Despawn(id, true);
    }
}

std::int32_t Client::NextViewId(std::int32_t actor) const {
    // The limit leaves room for the whole block above base. If the block size were 1000, the
    // largest actor allowed would be 2147482, whose last id 2147482999 still fits in 32 bits.
    if (actor < 0 || actor > std::numeric_limits<std::int32_t>::max() / kViewIdsPerActor - 1) {
        return 0;
    }
    const std::int32_t base = actor * kViewIdsPerActor;
    // The lowest free id in the actor's block is taken, so ids of destroyed objects are used
    // again. With a block size of 1000, actor 2 would get 2001 to 2999. Counting from 1 keeps id 0
    // out of the room's block, so 0 can mean that none is free.
    for (std::int32_t n = 1; n < kViewIdsPerActor; ++n) {
        if (objects_.count(base + n) == 0) {
            return base + n;
        }
    }
    return 0;
}

// An active owner controls its object; in other cases the master does. With master 1, an object of
// actor 3 is controlled by 3, and by 1 while actor 3 is inactive. Room objects, with owner 0, go
// to the master directly.
std::int32_t Client::ControllerOf(const ObjectRecord& record) const {
    if (!room_) {
        return 0;
    }
    if (record.ownerActor != 0) {
        if (RoomPlayer* owner = room_->GetPlayer(record.ownerActor);
            owner != nullptr && !owner->isInactive()) {
            return record.ownerActor;
        }
    }
    return room_->masterActor_;
}

// Has to be called after a change to the members, an owner or the master, since
// record.controllerActor is a stored result. departed lets listeners be given a player who is no
// longer in the room.
void Client::RefreshControllers(const RoomPlayerPtr& departed) {
    auto lookup = [&](std::int32_t actor) -> RoomPlayer* {
        if (RoomPlayer* p = room_ ? room_->GetPlayer(actor) : nullptr) {
            return p;
        }
        return departed && departed->actorNumber() == actor ? departed.get() : nullptr;
    };
    struct Change {
        Engine::Ref<Engine::SceneObject> object;
        std::int32_t previous;
        std::int32_t next;
    };
    std::vector<Change> changes;
    // The records are all updated before the first listener runs. Listeners then see a consistent
    // state, and one that spawns or destroys objects cannot disturb this loop.
    for (auto& [id, record] : objects_) {
        (void)id;
        const std::int32_t next = ControllerOf(record);
        if (next != record.controllerActor) {
            changes.push_back({record.object, record.controllerActor, next});
            record.controllerActor = next;
        }
    }
    for (const Change& change : changes) {
        Engine::SceneObject* object = change.object.get();
        // An earlier listener may have destroyed this object or caused the room to be left, so
        // both are checked again for each change.
        if (object == nullptr || !room_) {
            continue;
        }
        for (Engine::Component* c : object->GetComponentsInChildren<Engine::Component>(true)) {
            if (auto* listener = dynamic_cast<NetworkObjectCallbacks*>(c)) {
                listener->OnControllerChange(lookup(change.next), lookup(change.previous));
            }
        }
    }
}

bool Client::CanDestroy(const ObjectRecord& record) const {
    // The owner may destroy its object even when it is not the controller. The test for owner 0
    // keeps room objects out of that last case, leaving them to their controller and the master.
    return record.controllerActor == LocalActor() || isMasterClient() ||
           (record.ownerActor != 0 && record.ownerActor == LocalActor());
}

bool Client::Destroy(NetworkObject& view) {
    auto it = objects_.find(view.viewId());
    // The record must hold this very view. A leftover view whose id has since been given to
    // another object is refused, so it cannot take the new object down with it.
    if (!inRoom() || it == objects_.end() || it->second.view.get() != &view ||
        !CanDestroy(it->second)) {
        return false;
    }
    // Copied because Despawn destroys the object that view belongs to.
    const std::int32_t viewId = view.viewId();
    if (!offline_) {
        Send(Protocol::Destroy{viewId});
    }
    Despawn(viewId, true);
    return true;
}

bool Client::Destroy(Engine::SceneObject& object) {
    NetworkObject* view = object.GetComponent<NetworkObject>();
    return view != nullptr && Destroy(*view);
}

bool Client::DestroyPlayerObjects(std::int32_t actorNumber) {
    // Actor numbers of 0 and below are refused, so room objects cannot be removed this way. A
    // player may clear its own objects and the master may clear anyone's.
    if (!inRoom() || actorNumber <= 0 || (!isMasterClient() && actorNumber != LocalActor())) {
        return false;
    }
    std::vector<std::int32_t> ids;
    for (const auto& [id, record] : objects_) {
        if (record.ownerActor == actorNumber) {
            ids.push_back(id);
        }
    }
    if (!offline_) {
        Send(Protocol::DestroyPlayerObjects{actorNumber});
    }
    for (std::int32_t id : ids) {
        Despawn(id, true);
    }
    return true;
}

NetworkObject* Client::FindObject(std::int32_t viewId) const {
    auto it = objects_.find(viewId);
    // The result is null for an unknown id and also for a known one whose component has been
    // destroyed in the scene.
    return it == objects_.end() ? nullptr : it->second.view.get();
}

std::vector<NetworkObject*> Client::objects() const {
    std::vector<NetworkObject*> out;
    for (const auto& [id, record] : objects_) {
        (void)id;
        if (NetworkObject* view = record.view.get()) {
            out.push_back(view);
        }
    }
    return out;
}

// Drops references to an engine object that is going away, without messages, listeners or a call
// to the pool. It has to run before the object's destructor begins: inside a base destructor,
// dynamic_cast would no longer find the CallbackTarget or TemplatePool part.
void Client::ForgetObject(Engine::Object& object) {
    if (auto* target = dynamic_cast<CallbackTarget*>(&object)) {
        RemoveCallbackTarget(target);
    }
    if (auto* pool = dynamic_cast<TemplatePool*>(&object); pool != nullptr && pool == pool_) {
        pool_ = &defaultPool_;
    }
    for (auto it = objects_.begin(); it != objects_.end();) {
        if (it->second.object.id() == object.GetInstanceId() ||
            it->second.view.id() == object.GetInstanceId()) {
            it = objects_.erase(it);
        } else {
            ++it;
        }
    }
}

// ---------------------------------------------------------------- time

std::int32_t Client::ServerTimestamp() const {
    // A clock set for offline use comes first. Offline without one, or before the first Pong, the
    // value counts milliseconds since this client was constructed, so it can jump when the
    // server's clock becomes known.
    if (offline_ && offlineClock_) {
        return WrapMs(offlineClock_());
    }
    const std::int64_t now = NowUs();
    if (offline_ || !clockKnown_) {
        return WrapMs((now - epochUs_) / 1000);
    }
    const double serverUs = static_cast<double>(now) + clockOffsetUs_;
    // floor keeps the steps even below zero: -500 us gives -1 ms, where a plain cast would give 0
    // and make the step around zero twice as long.
    return WrapMs(static_cast<std::int64_t>(std::floor(serverUs / 1000.0)));
}

// ---------------------------------------------------------------- callbacks

void Client::AddCallbackTarget(CallbackTarget* target) {
    if (target == nullptr) {
        return;
    }
    // A second add of the same target is ignored. An entry already marked as removed does not
    // count, so a target removed and added again during a pass gets a new entry at the end of the
    // list.
    for (const TargetEntry& e : targets_) {
        if (e.target == target && !e.removed) {
            return;
        }
    }
    targets_.push_back({target, false});
}

// Marking comes first because erasing during a pass would shift the entries Each is walking. The
// mark also keeps the target from being called later in that same pass, and the outermost Each
// erases it afterwards.
void Client::RemoveCallbackTarget(CallbackTarget* target) {
    for (TargetEntry& e : targets_) {
        if (e.target == target) {
            e.removed = true;
        }
    }
    if (iterating_ == 0) {
        std::erase_if(targets_, [](const TargetEntry& e) { return e.removed; });
    }
}

template <class I, class F>
void Client::Each(F&& call) {
    ++iterating_;
    // The count is fixed at the start: with three targets, a fourth added by a callback waits for
    // the next pass. Entries are reached by index because that addition may move the vector's
    // storage.
    const std::size_t count = targets_.size();
    for (std::size_t i = 0; i < count; ++i) {
        if (targets_[i].removed) {
            continue;
        }
        if (auto* target = dynamic_cast<I*>(targets_[i].target)) {
            call(*target);
        }
    }
    // Passes can nest when a callback causes another one. Erasing waits for the outermost, so the
    // indices of an outer pass stay valid.
    if (--iterating_ == 0) {
        std::erase_if(targets_, [](const TargetEntry& e) { return e.removed; });
    }
}

void Client::Post(std::function<void()> callback) {
    posted_.push_back(std::move(callback));
}

void Client::DeliverPosted() {
    // A call from inside a callback returns at once, and the loop further out runs what was added.
    // Callbacks therefore run one after another in the order they were posted.
    if (delivering_) {
        return;
    }
    delivering_ = true;
    while (!posted_.empty()) {
        // The callback is taken off the queue before it runs, because it may post more and change
        // the queue under its own feet.
        std::function<void()> next = std::move(posted_.front());
        posted_.pop_front();
        next();
    }
    delivering_ = false;
}

// ---------------------------------------------------------------- service loop

void Client::Service() {
    // Receiving comes first so that a message can be handled in the same call that it arrives in.
    // Sending comes last so that what the callbacks sent leaves with this call's flush.
    Receive();
    Dispatch();
    SendOutgoing();
}

// False covers two cases: the message could not be encoded within the protocol's limits, or
// SendBytes refused it because of the current state or a failed transport send.
template <class M>
bool Client::Send(const M& message, bool reliable) {
    std::vector<std::uint8_t> bytes;
    if (!Protocol::Encode(message, bytes)) {
        return false;
    }
    return SendBytes(std::move(bytes), reliable);
}

template <class M>
bool Client::SendRequest(const M& message, Protocol::Operation operation) {
    std::vector<std::uint8_t> bytes;
    if (!Protocol::Encode(message, bytes)) {
        return false;
    }
    // Copied before SendBytes takes the original, since On(Welcome) needs the same bytes again
    // after a redirect. The copy is recorded once the send has worked, and a new request starts
    // with a fresh count of redirect hops.
    std::vector<std::uint8_t> kept = bytes;
    if (!SendBytes(std::move(bytes), true)) {
        return false;
    }
    pending_ = PendingRequest{operation, std::move(kept)};
    redirectHops_ = 0;
    redirect_.reset();
    return true;
}

bool Client::SendBytes(std::vector<std::uint8_t> bytes, bool reliable) {
    if (!CanSend()) {
        return false;
    }
    // Counted before the simulation or the transport decides, so a message dropped by simulated
    // loss is included.
    ++stats_.messagesSent;
    if (simulationEnabled_) {
        const std::int64_t now = NowUs();
        std::int64_t delayMs = simulation_.outgoingLag;
        if (simulation_.outgoingJitter > 0) {
            delayMs += std::uniform_int_distribution<int>(
                0, simulation_.outgoingJitter)(simulationRandom_);
        }
        // The draw gives 0 to 99, so 0 percent loses nothing, 5 percent loses the draws 0 to 4,
        // and 100 percent loses everything.
        if (std::uniform_int_distribution<int>(0, 99)(simulationRandom_) <
            simulation_.outgoingLossPercentage) {
            if (!reliable) {
                ++stats_.simulatedLosses;
                return true;
            }
            // A lost reliable message comes through on the resend.
            delayMs += std::max(simulation_.outgoingLag, 50);
        }
        // With a lag of 100 ms and a jitter draw of 7 the message is due in 107 ms. If it is
        // reliable and lost it waits another 100 ms, so 207 ms; with a lag of 20 ms the extra wait
        // would be 50 ms.
        std::int64_t due = now + std::max<std::int64_t>(delayMs, 0) * 1000;
        if (reliable) {
            // Reliable messages may not overtake each other. If one is due at 207 ms and the next
            // would be due at 110 ms, the second is moved to 207 ms too, and the stable sort in
            // SendOutgoing keeps them in queue order.
            due = std::max(due, lastReliableOutUs_);
            lastReliableOutUs_ = due;
        }
        outgoing_.push_back({due, std::move(bytes), reliable});
        return true;
    }
    return transport_->Send(bytes, reliable);
}

void Client::SendProbe() {
    // Carries the low 32 bits of the microsecond clock, which wrap after about 71 minutes.
    // On(Pong) takes the difference in the same width, so the wrap does no harm.
    Send(Protocol::Ping{static_cast<std::uint32_t>(NowUs())});
    ++probesSent_;
    nextProbeUs_ = NowUs() + (probesSent_ < kFastProbes ? kFastProbeIntervalUs : kProbeIntervalUs);
}

void Client::SendPoses() {
    Protocol::PoseUpdate update;
    const std::int64_t nowMs = NowUs() / 1000;
    for (auto& [id, record] : objects_) {
        // Poses are sent for the objects this client controls, not for those it owns: the master
        // also sends for room objects and for those of inactive players.
        if (record.controllerActor != LocalActor() || !record.object) {
            continue;
        }
        for (auto& ref : record.streams) {
            NetworkTransform* stream = ref.get();
            if (stream == nullptr || !stream->isActiveAndEnabled()) {
                continue;
            }
            Protocol::PoseEntryWire entry;
            entry.viewId = id;
            entry.index = stream->index_;
            stream->Capture(nowMs, entry.pose.pose.position, entry.pose.pose.rotation,
                            entry.velocity);
            update.entries.push_back(entry);
            // Full messages go out on the way and the rest after the loop, so 130 streams make
            // messages of 64, 64 and 2. They are unreliable because the next update replaces a
            // lost one.
            if (update.entries.size() == kPosesPerMessage) {
                Send(update, false);
                update.entries.clear();
            }
        }
    }
    if (!update.entries.empty()) {
        Send(update, false);
    }
}

void Client::SendOutgoing() {
    if (!transport_ || offline_) {
        return;
    }
    const std::int64_t now = NowUs();
    // Probes start in the ready states. The ones sent during a handshake come from Receive, at the
    // moment the transport connects.
    if (isConnectedAndReady() && now >= nextProbeUs_) {
        SendProbe();
    }
    if (inRoom() && now >= nextPoseUs_) {
        // Counted from now and not from the time that was planned, so a long frame leads to one
        // late update instead of a burst to catch up.
        nextPoseUs_ = now + poseIntervalUs_;
        SendPoses();
    }
    if (!outgoing_.empty()) {
        // Sorting by due time puts the messages that may go now at the front, and the rest stays
        // for a later call. It is stable, so messages with equal times keep the order they were
        // queued in.
        std::stable_sort(outgoing_.begin(), outgoing_.end(),
                         [](const Queued& a, const Queued& b) { return a.dueUs < b.dueUs; });
        std::size_t sent = 0;
        while (sent < outgoing_.size() && outgoing_[sent].dueUs <= now) {
            transport_->Send(outgoing_[sent].bytes, outgoing_[sent].reliable);
            ++sent;
        }
        outgoing_.erase(outgoing_.begin(), outgoing_.begin() + static_cast<std::ptrdiff_t>(sent));
    }
    transport_->Flush();
}

void Client::Receive() {
    if (!transport_ || offline_) {
        return;
    }
    const std::int64_t now = NowUs();
    detail::Transport::Event event;
    // Bounded so that a flood cannot hold the frame.
    for (int i = 0; i < 4096 && transport_ && transport_->Poll(event); ++i) {
        switch (event.type) {
            case detail::Transport::Event::Type::Connected: {
                lastHeardUs_ = now;
                Protocol::Hello hello;
                hello.appId = settings_.appId;
                hello.nickname = nickname_;
                hello.userId = authValues_.userId;
                // During a redirect the state stays Joining and no OnConnected is posted. The user
                // id given by the first server replaces the one from authValues_, and the marker
                // follows the Hello so that the new server can tie the two connections together.
                if (redirect_) {
                    // The same user on the server that holds the room; the layers above are
                    // still waiting for their join.
                    hello.userId = userId_;
                    Send(hello);
                    Send(redirect_->marker);
                    // The clock of this server is known before its room answer arrives.
                    SendProbe();
                    transport_->Flush();
                    break;
                }
                // The state has to change before the Hello is sent, because CanSend refuses while
                // the state is Connecting.
                SetState(ClientState::Authenticating);
                PostEach<ConnectionCallbacks>([](ConnectionCallbacks& t) { t.OnConnected(); });
                Send(hello);
                probesSent_ = 0;
                SendProbe();
                transport_->Flush();
                break;
            }
            case detail::Transport::Event::Type::Disconnected: {
                // The client's own state decides first: an end while connecting is a failed
                // connection, and one after Disconnect was asked for. Just in the other states
                // does the data matter, where 0 is taken as a timeout and other values are decoded
                // as the server's reason.
                DisconnectCause cause;
                if (state_ == ClientState::Connecting) {
                    cause = DisconnectCause::ConnectFailed;
                } else if (state_ == ClientState::Disconnecting) {
                    cause = DisconnectCause::ClientDisconnect;
                } else if (event.disconnectData == 0) {
                    cause = DisconnectCause::ServerTimeout;
                } else {
                    cause = DisconnectCauseFromWire(event.disconnectData);
                }
                HandleTransportDisconnect(cause);
                // The transport is gone after this call, so the loop and the timeout checks below
                // must not go on.
                return;
            }
            case detail::Transport::Event::Type::Received: {
                ++stats_.messagesReceived;
                lastHeardUs_ = now;
                std::int64_t due = now;
                // Mirrors the outgoing simulation in SendBytes: unreliable losses are dropped,
                // reliable ones arrive later, and lastReliableInUs_ keeps reliable messages in
                // order.
                if (simulationEnabled_) {
                    std::int64_t delayMs = simulation_.incomingLag;
                    if (simulation_.incomingJitter > 0) {
                        delayMs += std::uniform_int_distribution<int>(
                            0, simulation_.incomingJitter)(simulationRandom_);
                    }
                    if (std::uniform_int_distribution<int>(0, 99)(simulationRandom_) <
                        simulation_.incomingLossPercentage) {
                        if (!event.reliable) {
                            ++stats_.simulatedLosses;
                            break;
                        }
                        delayMs += std::max(simulation_.incomingLag, 50);
                    }
                    due = now + std::max<std::int64_t>(delayMs, 0) * 1000;
                    if (event.reliable) {
                        due = std::max(due, lastReliableInUs_);
                        lastReliableInUs_ = due;
                    }
                }
                // Messages go through the queue even without simulated lag, so that Dispatch alone
                // decides when they are applied and can hold them back while it is paused.
                incoming_.push_back({due, std::move(event.data), event.reliable});
                break;
            }
            case detail::Transport::Event::Type::None:
                break;
        }
    }
    if (!transport_) {
        return;
    }
    // One limit covers both reaching the server and waiting for its Welcome. connectStartedUs_ is
    // set once, in Connect, so the handshake does not restart the time.
    if ((state_ == ClientState::Connecting || state_ == ClientState::Authenticating) &&
        now - connectStartedUs_ > static_cast<std::int64_t>(settings_.connectTimeoutMs) * 1000) {
        HandleTransportDisconnect(DisconnectCause::ConnectFailed);
        return;
    }
    // A redirect has its own start time, since the first connection may have stood for hours. The
    // check ends once the new server has sent its Welcome.
    if (redirect_ && !redirect_->welcomed &&
        now - redirect_->startedUs > static_cast<std::int64_t>(settings_.connectTimeoutMs) * 1000) {
        Engine::Log::Error("Client: the server a redirect named did not answer");
        HandleTransportDisconnect(DisconnectCause::ConnectFailed);
        return;
    }
    if (state_ == ClientState::Disconnecting && now - disconnectStartedUs_ > kDisconnectGraceUs) {
        HandleTransportDisconnect(DisconnectCause::ClientDisconnect);
    }
}

void Client::Dispatch() {
    // A callback that calls Service must not handle further messages while the current one is
    // still being applied.
    if (dispatching_) {
        return;
    }
    dispatching_ = true;
    if (!incoming_.empty()) {
        const std::int64_t now = NowUs();
        std::vector<Queued> due;
        std::vector<Queued> later;
        for (Queued& q : incoming_) {
            // Clock answers are let through while dispatch is paused. Held back, they would look
            // like slow round trips once they were handled.
            const bool isClock = !q.bytes.empty() && q.bytes[0] == static_cast<std::uint8_t>(
                                                                       Protocol::MessageType::Pong);
            if (q.dueUs <= now && (!dispatchPaused_ || isClock)) {
                due.push_back(std::move(q));
            } else {
                later.push_back(std::move(q));
            }
        }
        // The queue is replaced before the first message is handled, so a handler that clears
        // incoming_, as a redirect does, cannot disturb the messages being walked here.
        incoming_ = std::move(later);
        std::stable_sort(due.begin(), due.end(),
                         [](const Queued& a, const Queued& b) { return a.dueUs < b.dueUs; });
        // On(Redirect) raises the generation when it swaps the transport. Comparing it catches a
        // replaced connection, which the null check on transport_ alone would miss.
        const std::uint32_t generation = transportGeneration_;
        for (Queued& q : due) {
            if (!transport_ || transportGeneration_ != generation) {
                break;  // the connection ended or was replaced: the rest belongs to it
            }
            Handle(q.bytes);
            // This message's callbacks run before the next message is applied.
            DeliverPosted();
        }
    }
    dispatching_ = false;
    // Also delivers what was posted outside a message, such as OnDisconnected from a timeout in
    // Receive.
    DeliverPosted();
}

void Client::Handle(std::span<const std::uint8_t> bytes) {
    // A batch is split into views of the same bytes and each part goes through this method again.
    // The buffer is held by Dispatch until the whole batch is done, so the views stay valid.
    if (!bytes.empty() && bytes[0] == Protocol::kBatchType) {
        std::vector<std::span<const std::uint8_t>> parts;
        std::string error;
        if (!Protocol::SplitBatch(bytes, parts, error)) {
            ++stats_.malformedReceived;
            Engine::Log::Error("Client: dropped a malformed batch from the server: " + error);
            return;
        }
        // A part of the batch may itself end or redirect the connection; the remaining parts then
        // belong to the old server and are skipped.
        const std::uint32_t generation = transportGeneration_;
        for (const auto part : parts) {
            if (!transport_ || transportGeneration_ != generation) {
                break;
            }
            Handle(part);
            DeliverPosted();
        }
        return;
    }
    std::string error;
    Protocol::ServerMessage message = Protocol::DecodeServerMessage(bytes, error);
    if (std::holds_alternative<std::monostate>(message)) {
        ++stats_.malformedReceived;
        Engine::Log::Error("Client: dropped a malformed message from the server: " + error);
        return;
    }
    std::visit(
        [this](auto& m) {
            if constexpr (!std::is_same_v<std::decay_t<decltype(m)>, std::monostate>) {
                On(m);
            }
        },
        message);
}

// ---------------------------------------------------------------- message handlers

void Client::On(const Protocol::Welcome& m) {
    // After a redirect the Welcome is not shown to the game: the kept request is sent again and
    // the state stays Joining, so its answer arrives as if the first server had given it.
    if (redirect_ && !redirect_->welcomed && state_ == ClientState::Joining && pending_) {
        redirect_->welcomed = true;
        userId_ = m.userId;
        local_->userId_ = m.userId;
        SendBytes(pending_->bytes, true);
        return;
    }
    // A Welcome that was not asked for is ignored, so it cannot reset a client that is already in
    // a lobby or a room.
    if (state_ != ClientState::Authenticating) {
        return;
    }
    userId_ = m.userId;
    local_->userId_ = m.userId;
    local_->nickname_ = nickname_;
    SetState(ClientState::Ready);
    PostEach<ConnectionCallbacks>([](ConnectionCallbacks& t) { t.OnConnectedToMaster(); });
}

void Client::On(const Protocol::Pong& m) {
    const std::int64_t now = NowUs();
    // The unsigned subtraction survives the wrap of the 32-bit clock: sent at 4294967000 and
    // answered at 200, the difference is 496 us.
    const std::int64_t rtt =
        static_cast<std::uint32_t>(static_cast<std::uint32_t>(now) - m.clientTime);
    if (rtt > 60'000'000) {
        return;  // an answer to a probe from long ago
    }
    // The server's clock has millisecond steps: its true time lies half a step further on.
    const double serverUs =
        static_cast<double>(static_cast<std::uint32_t>(m.serverTime)) * 1000.0 + 500.0;
    // The answer is assumed to have travelled for half the round trip. With a server time of 1000
    // ms, a round trip of 40,000 us and now at 300,000 us, the offset is 1,000,500 + 20,000 -
    // 300,000 = 720,500 us.
    ClockSample sample{rtt, serverUs + static_cast<double>(rtt) / 2.0 - static_cast<double>(now)};
    clockSamples_.push_back(sample);
    if (clockSamples_.size() > kClockSamples) {
        clockSamples_.pop_front();
    }
    // The quickest round trip is used because its offset can be wrong by the least: the error from
    // uneven travel times is at most half the round trip. On a tie the older sample stays.
    const ClockSample* best = &clockSamples_.front();
    for (const ClockSample& s : clockSamples_) {
        if (s.rttUs < best->rttUs) {
            best = &s;
        }
    }
    clockOffsetUs_ = best->offsetUs;
    bestRttUs_ = best->rttUs;
    clockKnown_ = true;
    playersOnServer_ = m.playersOnServer;
    roomsOnServer_ = m.roomsOnServer;
}

void Client::On(const Protocol::JoinedLobby& m) {
    // After a redirect ReturnToLobby has already set JoinedLobby, so the server's answer to the
    // lobby sent again ends here and OnJoinedLobby is not posted twice.
    if (state_ != ClientState::JoiningLobby) {
        return;
    }
    lobby_ = m.lobby.lobby;
    lobbyOnServer_ = true;
    SetState(ClientState::JoinedLobby);
    PostEach<LobbyCallbacks>([](LobbyCallbacks& t) { t.OnJoinedLobby(); });
}

void Client::On(const Protocol::LeftLobby&) {
    if (state_ != ClientState::JoinedLobby) {
        return;
    }
    lobby_.reset();
    SetState(ClientState::Ready);
    PostEach<LobbyCallbacks>([](LobbyCallbacks& t) { t.OnLeftLobby(); });
}

void Client::On(const Protocol::RoomList& m) {
    std::vector<RoomListing> rooms;
    for (const auto& r : m.rooms) {
        rooms.push_back({r.name, r.playerCount, r.maxPlayers, r.isOpen, r.lobbyProperties});
    }
    // A complete list replaces whatever pages had been gathered, so the two kinds of answer cannot
    // mix.
    roomListPages_.clear();
    PostEach<LobbyCallbacks>([rooms](LobbyCallbacks& t) { t.OnRoomListUpdate(rooms); });
}

void Client::On(const Protocol::RoomListPage& m) {
    // Page 0 starts a new list, and nothing is reported until the page marked as last arrives, so
    // listeners do not see half a list.
    if (m.page == 0) {
        roomListPages_.clear();
    }
    for (const auto& r : m.rooms) {
        // Entries beyond the cap are dropped without a message. The cap keeps memory bounded if
        // pages keep coming and none is marked as last.
        if (roomListPages_.size() < Protocol::kMaxListEntries * 16) {
            roomListPages_.push_back(
                {r.name, r.playerCount, r.maxPlayers, r.isOpen, r.lobbyProperties});
        }
    }
    if (!m.last) {
        return;
    }
    std::vector<RoomListing> rooms = std::move(roomListPages_);
    roomListPages_.clear();
    PostEach<LobbyCallbacks>([rooms](LobbyCallbacks& t) { t.OnRoomListUpdate(rooms); });
}

void Client::On(Protocol::RoomJoined& m) {
    if (state_ != ClientState::Joining) {
        return;
    }
    pending_.reset();
    redirect_.reset();
    auto room = std::make_unique<Room>();
    room->name_ = m.room.name;
    room->lobby_ = m.room.lobby.lobby;
    room->options_ = m.room.options.options;
    room->masterActor_ = m.masterActor;
    bool sawLocal = false;
    for (auto& member : m.members) {
        RoomPlayerPtr player;
        // The existing local player object is filled in instead of being replaced, so references
        // the game holds to it stay valid across rooms. Its properties become the ones the server
        // reports.
        if (member.actor == m.localActor) {
            player = local_;
            sawLocal = true;
        } else {
            player = std::make_shared<RoomPlayer>(member.actor, false);
        }
        player->actorNumber_ = member.actor;
        player->nickname_ = member.nickname;
        player->userId_ = member.userId;
        player->isInactive_ = member.inactive;
        player->properties_ = std::move(member.properties);
        room->AddPlayer(std::move(player));
    }
    // The room is a local variable up to here, so dropping this answer leaves room_ untouched.
    if (!sawLocal) {
        Engine::Log::Error("Client: the server's room answer does not list this client");
        SetState(lobby_ ? ClientState::JoinedLobby : ClientState::Ready);
        return;
    }
    room_ = std::move(room);
    // The state and room_ are set before the objects are spawned, because ControllerOf reads the
    // room's players and master to decide who controls each one.
    SetState(ClientState::Joined);
    // Objects first, so that the joined-room callbacks see the room as it is.
    ignoredOwnersLogged_.clear();
    for (const auto& object : m.objects) {
        SpawnRemote(object);
    }
    EnterRoom(m.created);
}

void Client::On(const Protocol::OperationFailed& m) {
    if (state_ != ClientState::Joining) {
        return;
    }
    pending_.reset();
    redirect_.reset();
    // The state is restored before the callback is posted, so a listener can start another join or
    // create request right from the failure callback.
    ReturnToLobby();
    const std::int16_t code = m.code;
    const std::string message = m.message;
    switch (m.operation) {
        case Protocol::Operation::CreateRoom:
            PostEach<MatchmakingCallbacks>(
                [code, message](MatchmakingCallbacks& t) { t.OnCreateRoomFailed(code, message); });
            break;
        case Protocol::Operation::JoinRoom:
            PostEach<MatchmakingCallbacks>(
                [code, message](MatchmakingCallbacks& t) { t.OnJoinRoomFailed(code, message); });
            break;
        case Protocol::Operation::JoinRandomRoom:
            PostEach<MatchmakingCallbacks>([code, message](MatchmakingCallbacks& t) {
                t.OnJoinRandomRoomFailed(code, message);
            });
            break;
        case Protocol::Operation::Other:
            PostEach<ErrorInfoCallback>(
                [message](ErrorInfoCallback& t) { t.OnErrorInfo(message); });
            break;
    }
}

void Client::On(const Protocol::LeftRoom&) {
    if (state_ != ClientState::Leaving) {
        return;
    }
    // The room's objects and OnLeftRoom come first, and the lobby or ready state is set
    // afterwards, so OnConnectedToMaster tells the game that it may ask for a new room.
    ExitRoom();
    ReturnToLobby();
    PostEach<ConnectionCallbacks>([](ConnectionCallbacks& t) { t.OnConnectedToMaster(); });
}

void Client::ReturnToLobby() {
    // lobby_ survives joining a room, so a client that came from a lobby returns to it and the
    // others become Ready.
    SetState(lobby_ ? ClientState::JoinedLobby : ClientState::Ready);
    if (lobby_ && !lobbyOnServer_ && !offline_) {
        // A server reached by a redirect has not heard of the lobby joined on the first: the
        // lobby follows, so that the room list comes from the server this client talks to.
        lobbyOnServer_ = Send(Protocol::JoinLobby{{*lobby_}});
    }
}

void Client::On(const Protocol::PlayerJoined& m) {
    // The local player is already set up by RoomJoined, so a notice about it is ignored.
    if (!inRoom() || m.member.actor == LocalActor()) {
        return;
    }
    RoomPlayerPtr player;
    if (RoomPlayer* existing = room_->GetPlayer(m.member.actor)) {
        player = existing->shared_from_this();  // an inactive player came back
    } else {
        player = std::make_shared<RoomPlayer>(m.member.actor, false);
        room_->AddPlayer(player);
    }
    player->nickname_ = m.member.nickname;
    player->userId_ = m.member.userId;
    player->isInactive_ = false;
    player->properties_ = m.member.properties;
    // A returning owner takes its objects back: with master 1, an object of actor 3 changes its
    // controller from 1 to 3 once actor 3 is active again.
    RefreshControllers();
    PostEach<InRoomCallbacks>([player](InRoomCallbacks& t) { t.OnPlayerEntered(*player); });
}

void Client::On(const Protocol::PlayerLeft& m) {
    if (!inRoom() || m.actor == LocalActor()) {
        return;
    }
    RemovePlayer(m.actor, m.becameInactive);
}

// A player who became inactive stays in the room and keeps its objects, while ControllerOf hands
// their control to the master. One who left for good is taken out and its remaining objects change
// their owner.
void Client::RemovePlayer(std::int32_t actor, bool becameInactive) {
    RoomPlayerPtr player;
    if (becameInactive) {
        if (RoomPlayer* p = room_->GetPlayer(actor)) {
            p->isInactive_ = true;
            player = p->shared_from_this();
        }
    } else {
        player = room_->RemovePlayer(actor);
        if (player) {
            player->isInactive_ = false;
        }
    }
    if (!player) {
        return;
    }
    if (!becameInactive) {
        // Objects that outlive their owner (no clean-up) pass to the room.
        std::vector<Engine::Ref<Engine::SceneObject>> orphaned;
        for (auto& [id, record] : objects_) {
            (void)id;
            if (record.ownerActor == actor) {
                // Both the record and the view are changed, since ControllerOf reads the first and
                // the game sees the second. Listeners are called after the loop, because they may
                // change objects_.
                record.ownerActor = 0;
                if (NetworkObject* view = record.view.get()) {
                    view->ownerActor_ = 0;
                }
                orphaned.push_back(record.object);
            }
        }
        for (auto& ref : orphaned) {
            if (Engine::SceneObject* object = ref.get()) {
                for (Engine::Component* c :
                     object->GetComponentsInChildren<Engine::Component>(true)) {
                    if (auto* listener = dynamic_cast<NetworkObjectCallbacks*>(c)) {
                        listener->OnOwnerChange(nullptr, player.get());
                    }
                }
            }
        }
    }
    // The room still names the old master here if that is who left. Its former objects then keep
    // their controller for the moment and change once, in ApplyMasterSwitch: from 1 to 2 when
    // actor 1 leaves and actor 2 follows.
    RefreshControllers(player);
    PostEach<InRoomCallbacks>([player](InRoomCallbacks& t) { t.OnPlayerLeft(*player); });
    if (room_->masterActor_ == actor) {
        // The server picks the lowest active actor; switching now lets the callbacks name the
        // departed master. The server's own notice then changes nothing.
        for (const RoomPlayerPtr& p : room_->players()) {
            if (!p->isInactive()) {
                ApplyMasterSwitch(p->actorNumber(), player);
                break;
            }
        }
    }
}

void Client::On(const Protocol::MasterSwitched& m) {
    if (!inRoom()) {
        return;
    }
    ApplyMasterSwitch(m.masterActor);
}

void Client::ApplyMasterSwitch(std::int32_t newMaster, const RoomPlayerPtr& departed) {
    RoomPlayer* master = room_->GetPlayer(newMaster);
    // Returning when nothing changes keeps OnMasterClientSwitched from being posted twice, once
    // for the switch made in RemovePlayer and once for the server's notice. An unknown actor is
    // ignored.
    if (master == nullptr || room_->masterActor_ == newMaster) {
        return;
    }
    // Set before RefreshControllers, which asks ControllerOf and so reads the new master.
    room_->masterActor_ = newMaster;
    RefreshControllers(departed);
    RoomPlayerPtr keep = master->shared_from_this();
    PostEach<InRoomCallbacks>([keep](InRoomCallbacks& t) { t.OnMasterClientSwitched(*keep); });
}

void Client::On(const Protocol::RoomProperties& m) {
    if (!inRoom()) {
        return;
    }
    ApplyRoomProperties(m.changes);
}

void Client::On(const Protocol::PlayerProperties& m) {
    if (!inRoom()) {
        return;
    }
    if (RoomPlayer* target = room_->GetPlayer(m.targetActor)) {
        ApplyPlayerProperties(*target, m.changes, m.cleared);
    }
}

void Client::On(const Protocol::RoomFlags& m) {
    if (!inRoom()) {
        return;
    }
    // The server's values replace the ones SetRoomOpen and SetRoomVisible stored in advance. No
    // callback tells the game about it.
    room_->options_.isOpen = m.isOpen;
    room_->options_.isVisible = m.isVisible;
}

void Client::On(Protocol::Event& m) {
    if (!inRoom()) {
        return;
    }
    // Listeners run inside this call, whereas most handlers post. Callbacks of earlier messages
    // have been delivered by then, so the order still holds.
    DeliverEvent(m.code, m.senderActor, std::move(m.payload));
}

void Client::On(const Protocol::Instantiated& m) {
    if (!inRoom()) {
        return;
    }
    SpawnRemote(m.object);
}

void Client::On(const Protocol::Destroyed& m) {
    if (!inRoom()) {
        return;
    }
    for (std::int32_t id : m.viewIds) {
        // Ids that are already gone, for instance because this client destroyed them itself, are
        // skipped by Despawn.
        Despawn(id, true);
    }
}

void Client::On(const Protocol::Poses& m) {
    if (!inRoom()) {
        return;
    }
    for (const auto& entry : m.entries) {
        auto it = objects_.find(entry.viewId);
        // Poses for objects this client controls are ignored, so that echoes or late updates from
        // a former controller do not pull them back. The index comes from the network and is
        // checked before it is used.
        if (it == objects_.end() || it->second.controllerActor == LocalActor() ||
            entry.index >= it->second.streams.size()) {
            continue;
        }
        if (NetworkTransform* stream = it->second.streams[entry.index].get()) {
            stream->PushSample(m.serverTime, entry.pose.pose.position, entry.pose.pose.rotation,
                               entry.velocity);
        }
    }
}

void Client::On(const Protocol::ErrorInfo& m) {
    Engine::Log::Warning("Client: the server refused a request: " + m.message);
    const std::string message = m.message;
    PostEach<ErrorInfoCallback>([message](ErrorInfoCallback& t) { t.OnErrorInfo(message); });
}

void Client::On(const Protocol::PlayerNickname& m) {
    if (!inRoom()) {
        return;
    }
    if (RoomPlayer* player = room_->GetPlayer(m.actor)) {
        // Updates the stored name without a callback; listeners see it the next time they read the
        // player.
        player->nickname_ = m.nickname;
    }
}

}  // namespace Net

namespace Net {

void Client::FailRedirect(const std::string& why, bool disconnect) {
    Engine::Log::Error("Client: " + why);
    // Read before pending_ is cleared, because it decides which failure callback the game
    // receives.
    const Protocol::Operation operation =
        pending_ ? pending_->operation : Protocol::Operation::Other;
    pending_.reset();
    redirect_.reset();
    // With disconnect set, the game hears of the failure through OnDisconnected alone. Otherwise
    // the connection is kept and just the request fails.
    if (disconnect) {
        HandleTransportDisconnect(DisconnectCause::ConnectFailed);
        return;
    }
    Protocol::OperationFailed failed{operation, FailureCode::InvalidRequest, why};
    // On(OperationFailed) ignores the message unless the state is Joining. Going through it gives
    // the same cleanup and callbacks as a refusal sent by the server.
    SetState(ClientState::Joining);
    On(failed);
}

void Client::On(const Protocol::Redirect& m) {
    // A redirect is accepted as the answer to a request that is waiting. While an earlier redirect
    // has not been welcomed yet, another one is ignored, since the request has not reached that
    // server.
    if (state_ != ClientState::Joining || !pending_ || (redirect_ && !redirect_->welcomed)) {
        Engine::Log::Warning("Client: ignored a redirect that answers no request of this client");
        return;
    }
    // The hop count lets the check refuse a chain of redirects that goes on for too long. A
    // refusal fails the request and keeps the current connection.
    if (const std::string refusal = RedirectRefusal(m, pending_->operation, redirectHops_);
        !refusal.empty()) {
        FailRedirect(refusal, false);
        return;
    }
    // The new transport is opened before the old one is closed, so transport_ is not left empty in
    // between.
    auto transport = std::make_unique<detail::Transport>();
    if (!transport->Open(m.host, m.port, settings_.disconnectTimeoutMs)) {
        FailRedirect("cannot reach the server a redirect named", true);
        return;
    }
    ++redirectHops_;
    if (transport_) {
        transport_->DisconnectNow(static_cast<std::uint32_t>(DisconnectCause::ClientDisconnect));
    }
    transport_ = std::move(transport);
    // Makes the loops in Dispatch and Handle stop, so messages left from the old server are not
    // applied to the new connection.
    ++transportGeneration_;
    // ReturnToLobby sees this flag and joins the lobby again on the new server, should the client
    // come back to it.
    lobbyOnServer_ = false;
    // The next server has a clock of its own; nothing queued for the last one goes there.
    incoming_.clear();
    outgoing_.clear();
    clockSamples_.clear();
    clockKnown_ = false;
    bestRttUs_ = 0;
    probesSent_ = 0;
    // pending_ is left alone on purpose. Receive sends the Hello and the marker when this
    // transport connects, and On(Welcome) then sends the pending request again. The start time is
    // what the redirect timeout in Receive measures from.
    redirect_ = Redirecting{RedirectedMarker(m), false, NowUs()};
}

}  // namespace Net
