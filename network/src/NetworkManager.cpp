/*
 * Drives a game session from a play request to an offline or online room, and falls back to
 * offline play when an online attempt fails. The static entry points start C_Reboot, which drops
 * the old connection, loads the scene for the mode and awaits the matching play routine. Those
 * routines send requests and then poll member flags, while the service callbacks in the last
 * section set the flags as answers arrive. OnCStart and OnCStop bracket each stage and own _busy
 * and the published state. Failure texts gather in _attemptFailure during an online attempt and
 * end in _lastOnlineFailure, which outlives the attempt.
 */
#include "network/NetworkManager.h"

#include <exception>
#include <memory>

#include "core/Logger.h"
#include "core/RoutineUtils.h"
#include "engine/SceneManager.h"
#include "engine/World.h"
#include "network/LoadingScreen.h"
#include "network/NetworkClient.h"
#include "network/NetworkUtils.h"
#include "network/Nickname.h"

namespace GameKit {

// The views returned point at string literals, so they stay valid for the whole run. The switch
// has no default, which lets a compiler warn about an enumerator left out. A number cast to State
// that matches no enumerator falls through to "Unknown".
std::string_view ToString(NetworkManager::State state) {
    using S = NetworkManager::State;
    switch (state) {
        case S::NotConnected:
            return "NotConnected";
        case S::Busy:
            return "Busy";
        case S::OfflineRoom:
            return "OfflineRoom";
        case S::OnlineRoom:
            return "OnlineRoom";
        case S::Failed:
            return "Failed";
    }
    return "Unknown";
}

std::string_view ToString(NetworkManager::PlayMode mode) {
    using M = NetworkManager::PlayMode;
    switch (mode) {
        case M::Offline:
            return "Offline";
        case M::OnlineQuick:
            return "OnlineQuick";
        case M::OnlineCreatePrivate:
            return "OnlineCreatePrivate";
        case M::OnlineJoin:
            return "OnlineJoin";
    }
    return "Unknown";
}

std::string_view ToString(NetworkManager::LoadingScreenCommand command) {
    using C = NetworkManager::LoadingScreenCommand;
    switch (command) {
        case C::ShowBlack:
            return "ShowBlack";
        case C::ShowScreenshot:
            return "ShowScreenshot";
        case C::RestoreScreenshot:
            return "RestoreScreenshot";
        case C::Hide:
            return "Hide";
    }
    return "Unknown";
}

// Groups transport causes into a few short words for players and logs: ServerFull and
// TooManySessions both give "full", for example. Causes that say nothing useful to a player break
// out of the switch and share "disconnected".
std::string_view OnlineFailureReason(Net::DisconnectCause cause) {
    using C = Net::DisconnectCause;
    switch (cause) {
        // Nothing listening answers nothing at all (the transport never sees a refusal), so
        // all a failed connect can say is that the server was not reached.
        case C::ConnectFailed:
            return "unreachable";
        case C::ServerTimeout:
        case C::ClientTimeout:
        case C::HandshakeTimeout:
        case C::IdleTimeout:
            return "timeout";
        case C::ServerFull:
        case C::TooManySessions:
            return "full";
        case C::ServerShutdown:
            return "server shut down";
        case C::ProtocolMismatch:
            return "protocol mismatch";
        case C::InvalidAppId:
            return "wrong app id";
        case C::None:
        case C::ClientDisconnect:
        case C::ServerDisconnect:
        case C::MalformedMessages:
        case C::MessageFlood:
            break;
    }
    return "disconnected";
}

// Known codes map to fixed words and ignore serverMessage. Any other code uses the server's own
// text, flattened to one line, cut to 120 bytes and trimmed, or a generic line with the code when
// nothing readable is left.
std::string OnlineFailureReason(std::int16_t code, std::string_view serverMessage) {
    namespace F = Net::FailureCode;
    switch (code) {
        case F::RoomNotFound:
            return "room missing";
        case F::RoomFull:
            return "full";
        case F::RoomClosed:
            return "closed";
        case F::RoomNameTaken:
            return "name taken";
        case F::TooManyRooms:
            return "server full";
        case F::NoMatchFound:
            return "no room found";
        default:
            break;
    }
    // The server's words end up in log lines and in the run's result: one short line of them.
    constexpr std::size_t kMaxBytes = 120;
    std::string text;
    for (const char ch : serverMessage) {
        // The cast matters where char is signed: a UTF-8 byte such as 0xC3 would otherwise be
        // negative, count as below 0x20 and be blanked. Control bytes become spaces, so
        // "no\nslots" turns into "no slots".
        const auto byte = static_cast<unsigned char>(ch);
        text += byte < 0x20 || byte == 0x7f ? ' ' : ch;
    }
    // Reading text[cut] is in range, because this branch needs at least 121 bytes and cut starts
    // at 120. If a three-byte character fills bytes 119 to 121, byte 120 is a continuation byte,
    // cut steps back to 119 and the whole character is dropped.
    if (text.size() > kMaxBytes) {
        std::size_t cut = kMaxBytes;
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) {
            --cut;  // not inside a UTF-8 sequence
        }
        text.resize(cut);
    }
    // Trims blanks at both ends. For "  busy " first is 2 and the last non-blank is 5, so
    // substr(2, 4) gives "busy". An empty or all-blank message has no first character and yields
    // the text with the code instead.
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos) {
        return "refused (code " + std::to_string(code) + ")";
    }
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// ---------------------------------------------------------------- state

bool NetworkManager::IsConnectedAndReady() {
    const Net::Client* c = NetworkClient::Current();
    return c != nullptr && c->isConnectedAndReady();
}

bool NetworkManager::OfflineMode() {
    const Net::Client* c = NetworkClient::Current();
    return c != nullptr && c->offlineMode();
}

void NetworkManager::ResetStatics() {
    _lastRebootPlayOnlineFailed = false;
    _lastRebootJoinRoomFailed = false;
    _lastRebootOfflineNoOtherPlayers = false;
    _lastOnlineFailure.clear();
}

const std::string& NetworkManager::lastOnlineFailure() {
    return _lastOnlineFailure;
}

// Stores the text that lastOnlineFailure() hands out. An unchanged reason returns early, so a loss
// reported twice with the same cause is logged once. An empty reason clears the text without a
// warning.
void NetworkManager::SetLastOnlineFailure(std::string reason) {
    if (reason == _lastOnlineFailure) {
        return;
    }
    _lastOnlineFailure = std::move(reason);
    if (!_lastOnlineFailure.empty()) {
        Logger::LogWarning(InstanceDoNotFind(), "SetLastOnlineFailure: " + _lastOnlineFailure);
    }
}

// Gives -1 when no settings are assigned. C_Reboot's range check rejects that index, so a missing
// asset ends as a failed reboot instead of a wrong scene.
int NetworkManager::onlineSceneBuildIndex() const {
    const NetworkSettings* settings = _networkSettings.get();
    return settings != nullptr ? settings->onlineSceneBuildIndex() : -1;
}

// Looks the component up on first use and keeps the handle. The search runs again whenever the
// handle tests false, so the result can be null while the object has no such component.
Net::NetworkObject* NetworkManager::networkObjectView() {
    if (!_networkObjectView) {
        _networkObjectView = sceneObject().GetComponent<Net::NetworkObject>();
    }
    return _networkObjectView.get();
}

// The client belonging to this object's world. It can be null, and callers test it before use.
Net::Client* NetworkManager::client() const {
    return NetworkClient::Of(world());
}

bool NetworkManager::IsConnected() const {
    const Net::Client* c = client();
    return c != nullptr && c->isConnected();
}

bool NetworkManager::InRoom() const {
    const Net::Client* c = client();
    return c != nullptr && c->currentRoom() != nullptr;
}

// Progress messages appear only with _log on. Warnings and errors call Logger directly, so they
// are not silenced by that switch.
void NetworkManager::LogStep(std::string_view message) const {
    if (_log) {
        Logger::Log(this, message);
    }
}

void NetworkManager::LogCallback(std::string_view message) const {
    LogStep(message);
}

void NetworkManager::SetCanvasGroupInteractable(bool value) {
    if (_canvasGroupInteractable == value) {
        return;
    }
    _canvasGroupInteractable = value;
    onCanvasGroupInteractableChange.Invoke(value);
}

// The field changes before the event fires, so a handler that reads the state back sees the new
// value. Setting the same state again raises no event.
void NetworkManager::SetState(State value) {
    if (_state == value) {
        return;
    }
    _state = value;
    onStateChange.Invoke(value);
}

// Opens a stage by wiping what the previous one left in the flags. The waits in the play routines
// test these flags, so a stale _joinRoomFailed, for instance, would end a new wait at once. Flags
// are reset before the two events, so handlers see a clean start.
void NetworkManager::OnCStart() {
    _connectFailed = false;
    _createRoomFailed = false;
    _joinRoomFailed = false;
    _joinRandomFailed = false;
    _busy = true;
    _onlineAttempt = false;
    _connectedToMaster = false;
    _disconnectCause.reset();
    SetCanvasGroupInteractable(false);
    SetState(State::Busy);
}

// Closes a stage. _busy and _onlineAttempt drop before the events fire, so handlers already find
// the manager idle. _onlineAttempt is true only while _busy is, which keeps attempt failures and
// the loss of a running room apart.
void NetworkManager::OnCStop(State newState) {
    _busy = false;
    _onlineAttempt = false;
    SetCanvasGroupInteractable(true);
    SetState(newState);
}

// The first reason wins, since later ones are usually consequences of it: a "room missing" answer
// is not overwritten by a disconnect that follows. Outside an online attempt nothing is recorded,
// so offline play leaves no reason here.
void NetworkManager::NoteAttemptFailure(std::string_view reason) {
    if (_onlineAttempt && _attemptFailure.empty()) {
        _attemptFailure = reason;
    }
}

// Ends an online attempt. The text passed in is used only when no callback or request noted a
// reason. It is stored before OnCStop publishes Failed, so a state handler can already read
// lastOnlineFailure().
void NetworkManager::FailAttempt(std::string_view otherwise) {
    SetLastOnlineFailure(_attemptFailure.empty() ? std::string(otherwise) : _attemptFailure);
    OnCStop(State::Failed);
}

// Reports the loss of a room that was already running. While _busy is set, a disconnect belongs to
// a reboot or an attempt, and NoteAttemptFailure deals with the latter.
void NetworkManager::NoteOnlineRoomLost(Net::DisconnectCause cause) {
    // Leaving on purpose (a reboot, quitting) is no failure.
    if (_busy || _state != State::OnlineRoom || cause == Net::DisconnectCause::None ||
        cause == Net::DisconnectCause::ClientDisconnect) {
        return;
    }
    SetLastOnlineFailure(std::string(OnlineFailureReason(cause)));
}

// ---------------------------------------------------------------- lifecycle

void NetworkManager::OnSingletonAwake() {
    Singleton::OnSingletonAwake();
    // Remembers the scene the game started in. GetSceneBuildIndex returns it for offline play, so
    // offline reboots and fallbacks go back to this scene.
    _initialSceneBuildIndex = world().scenes().activeScene().buildIndex();
    NetworkClient::Install(world());
    // The manager adds its own networked identity with a fixed view id, kNetworkObjectViewId. One
    // already on the object is reported and left alone, without being given that id.
    if (sceneObject().GetComponent<Net::NetworkObject>() == nullptr) {
        auto& view = sceneObject().AddComponent<Net::NetworkObject>();
        view.SetViewId(kNetworkObjectViewId);
        // Besides checking that the lookup finds the component just added, this call fills the
        // cached handle.
        if (networkObjectView() != &view) {
            Logger::LogError(
                this, "OnSingletonAwake: no networked-object identity on " + sceneObject().name());
        }
    } else {
        Logger::LogError(this, "OnSingletonAwake: " + sceneObject().name() +
                                   " already carries a networked-object identity");
    }
}

// Disconnects while the singleton is still registered, before the base class does its own
// teardown.
void NetworkManager::OnSingletonDestroy() {
    Disconnect();
    Singleton::OnSingletonDestroy();
}

void NetworkManager::OnEnable() {
    // A twin the singleton rule is removing must not hear anything meanwhile.
    if (!IsInstance()) {
        return;
    }
    if (Net::Client* c = client()) {
        c->AddCallbackTarget(this);
    }
}

void NetworkManager::OnDisable() {
    if (Net::Client* c = client()) {
        c->RemoveCallbackTarget(this);
    }
}

// Automatic offline play runs C_PlayOffline directly, not through C_Reboot: no scene is loaded, no
// loading screen command is asked for and no reboot event fires.
void NetworkManager::OnFirstFrame() {
    if (IsInstance() && _autoPlayOffline) {
        StartRoutine(C_PlayOffline());
    }
}

// ---------------------------------------------------------------- requests

void NetworkManager::Disconnect() {
    Net::Client* c = NetworkClient::Current();
    if (c != nullptr && c->state() != Net::ClientState::Idle) {
        c->Disconnect();
    }
}

// Prepares the client and sends the connect request. True means only that the request was
// accepted: the play routines ignore the result and wait for the connection itself. A refusal sets
// _connectFailed, as no callback may follow to report it.
bool NetworkManager::Connect(ConnectMode mode) {
    Net::Client* c = client();
    if (c == nullptr) {
        Logger::LogError(this, "Connect: failed");
        _connectFailed = true;
        return false;
    }
    // A local copy, so the handlers of onConnectOverride work on this attempt's settings. They run
    // after the manager has set nickname, scene sync and buffers on the client, and before Connect
    // uses the settings.
    Net::ConnectionSettings settings = c->settings();
    c->SetAuthValues(Net::AuthenticationValues{});
    c->SetNickname(Nickname::Value());
    c->SetAutomaticSceneSync(_automaticallySyncScene);
    c->SetUsePooledEventBuffers(_usePooledEventBuffers);
    onConnectOverride.Invoke(settings);
    if (!c->Connect(settings, mode == ConnectMode::Offline)) {
        Logger::LogError(this, "Connect: failed");
        _connectFailed = true;
        return false;
    }
    return true;
}

std::optional<Net::LobbyDescriptor> NetworkManager::SettingsLobby() const {
    if (const NetworkSettings* settings = _networkSettings.get()) {
        return settings->typedLobby();
    }
    return std::nullopt;
}

// Builds fresh options from the manager's fields for each request. Visibility is the one thing
// that differs between a public and a private room here; both are created open.
Net::RoomCreationOptions NetworkManager::MakeRoomOptions(RoomVisibility visibility) const {
    Net::RoomCreationOptions options;
    options.isVisible = visibility == RoomVisibility::Public;
    options.isOpen = true;
    options.maxPlayers = _maxPlayers;
    // Only a positive time or exactly -1 is passed on. With 0 or -5 the default in
    // RoomCreationOptions stays. The empty-room time below has no -1 case and must be positive.
    if (_playerTtl > 0 || _playerTtl == -1) {
        options.playerTtl = _playerTtl;
    }
    if (_emptyRoomTtl > 0) {
        options.emptyRoomTtl = _emptyRoomTtl;
    }
    options.publishUserId = _publishUserId;
    options.cleanupCacheOnLeave = _cleanupCacheOnLeave;
    options.deleteNullProperties = _deleteNullProperties;
    options.broadcastPropertyChangesToAll = _broadcastPropsChangeToAll;
    options.roomProperties = Net::PropertyTable{};
    return options;
}

// Handlers may fill in the lobby and the expected properties before the request goes out. An empty
// table is sent as a null filter instead of an empty one.
bool NetworkManager::JoinRandomRoom() {
    Net::PropertyTable expected;
    std::optional<Net::LobbyDescriptor> lobby = SettingsLobby();
    onJoinRandomRoomOverride.Invoke(lobby, expected);
    Net::Client* c = client();
    const Net::PropertyTable* filter = expected.empty() ? nullptr : &expected;
    if (c == nullptr || !c->JoinRandomRoom(filter, 0, Net::MatchmakingMode::FillRoom, lobby)) {
        Logger::LogError(this, "JoinRandomRoom: failed");
        NoteAttemptFailure("request not sent");
        // No callback answers a request that was never sent, so the flag is set here. Without it a
        // routine waiting for an answer would not end.
        _joinRandomFailed = true;
        return false;
    }
    onJoinRandomRoom.Invoke();
    return true;
}

// Combines both requests in one, so both override events run first. The lobby is fetched twice
// because the join handlers and the create handlers each get their own copy to change.
bool NetworkManager::JoinRandomOrCreateRoom() {
    Net::PropertyTable expected;
    std::optional<Net::LobbyDescriptor> joinLobby = SettingsLobby();
    onJoinRandomRoomOverride.Invoke(joinLobby, expected);
    Net::RoomCreationOptions options = MakeRoomOptions(RoomVisibility::Public);
    std::optional<Net::LobbyDescriptor> createLobby = SettingsLobby();
    onCreateRoomOverride.Invoke(options, createLobby);
    Net::Client* c = client();
    const Net::PropertyTable* filter = expected.empty() ? nullptr : &expected;
    if (c == nullptr || !c->JoinRandomOrCreateRoom(filter, 0, Net::MatchmakingMode::FillRoom,
                                                   joinLobby, "", options, createLobby)) {
        Logger::LogError(this, "JoinRandomOrCreateRoom: failed");
        NoteAttemptFailure("request not sent");
        _joinRandomFailed = true;
        return false;
    }
    // Raised once the request is sent, not once a room is found. CreateRoom does the same with
    // onCreateRoom.
    onJoinRandomRoom.Invoke();
    return true;
}

// An empty name is never sent. It leaves sent false and so takes the same failure path as a
// refused request; "no room name" is noted first and therefore survives the later "request not
// sent".
bool NetworkManager::JoinRoom(const std::string& roomName) {
    Net::Client* c = client();
    bool sent = false;
    if (roomName.empty()) {
        Logger::LogError(this, "JoinRoom: null roomName");
        NoteAttemptFailure("no room name");
    } else if (c != nullptr) {
        sent = c->JoinRoom(roomName);
    }
    if (!sent) {
        Logger::LogError(this, "JoinRoom: failed");
        NoteAttemptFailure("request not sent");
        _joinRoomFailed = true;
        return false;
    }
    return true;
}

bool NetworkManager::CreateRoom(RoomVisibility visibility) {
    Net::RoomCreationOptions options = MakeRoomOptions(visibility);
    std::optional<Net::LobbyDescriptor> lobby = SettingsLobby();
    onCreateRoomOverride.Invoke(options, lobby);
    Net::Client* c = client();
    if (c == nullptr || !c->CreateRoom("", options, lobby)) {
        Logger::LogError(this, "CreateRoom: failed");
        NoteAttemptFailure("request not sent");
        _createRoomFailed = true;
        return false;
    }
    onCreateRoom.Invoke();
    return true;
}

// ---------------------------------------------------------------- play routines

Engine::Routine NetworkManager::C_PlayOffline() {
    LogStep("C_PlayOffline: Start");
    OnCStart();
    LogStep("C_PlayOffline: Disconnect");
    Disconnect();
    // Offline every step can complete at once, so a wait that already holds is skipped.
    if (auto wait = RoutineUtils::WaitUntilFunc([this] { return !IsConnected(); })) {
        co_await *wait;
    }
    LogStep("C_PlayOffline: Connect");
    // The disconnect above may have recorded a cause of its own through OnDisconnected. It is
    // cleared so that it is not taken for the loss of the new connection.
    _disconnectCause.reset();
    Connect(ConnectMode::Offline);
    if (auto wait = RoutineUtils::WaitUntilFunc([this] {
            const Net::Client* c = client();
            return c != nullptr && c->isConnectedAndReady() && _connectedToMaster &&
                   c->offlineMode();
        })) {
        co_await *wait;
    }
    LogStep("C_PlayOffline: CreateRoom");
    CreateRoom(RoomVisibility::Public);
    if (auto wait = RoutineUtils::WaitUntilFunc([this] { return InRoom(); })) {
        co_await *wait;
    }
    LogStep("C_PlayOffline: Stop");
    OnCStop(State::OfflineRoom);
    onPlayOfflineDone.Invoke();
}

// Shared first half of the online routines. Success leaves _busy set, failure goes through
// FailAttempt and clears it, and the callers read the outcome from that flag. The routine name is
// taken by value because the coroutine still uses it after it has been suspended.
Engine::Routine NetworkManager::C_OnlineConnect(std::string routine) {
    LogStep(routine + ": Start");
    OnCStart();
    LogStep(routine + ": Disconnect");
    Disconnect();
    Engine::WaitUntil disconnected{[this] { return !IsConnected(); }};
    co_await disconnected;
    LogStep(routine + ": Connect");
    _disconnectCause.reset();
    // Set only after the old connection is gone, so that its end cannot be noted as a failure of
    // this attempt. The text of the previous attempt is dropped at the same point, before Connect
    // can produce a new one.
    _onlineAttempt = true;
    _attemptFailure.clear();
    Connect(ConnectMode::Online);
    // A connect refused outright records no disconnect cause: it ends the wait as well.
    Engine::WaitUntil connected{[this] {
        // Ready alone is not enough: _connectedToMaster shows that the callback arrived since
        // OnCStart, and the offline check rules out a connection in the wrong mode.
        const Net::Client* c = client();
        return ConnectionLost() || (c != nullptr && c->isConnectedAndReady() &&
                                    _connectedToMaster && !c->offlineMode());
    }};
    co_await connected;
    if (ConnectionLost()) {
        // Refused outright: the address does not resolve, no socket, an unusable app id.
        FailAttempt("cannot connect");
    }
}

Engine::Routine NetworkManager::C_PlayOnlineQuick() {
    Engine::Routine connect = C_OnlineConnect("C_PlayOnlineQuick");
    co_await std::move(connect);
    // The connect step has already failed, stored its reason and published Failed, so there is
    // nothing left to do. The other two online routines make the same check.
    if (!_busy) {
        co_return;
    }
    // One request, so that players who press quick play together find each other's rooms.
    LogStep("C_PlayOnlineQuick: JoinRandomOrCreateRoom");
    JoinRandomOrCreateRoom();
    // Losing the connection while waiting for a room ends the attempt instead of waiting on.
    Engine::WaitUntil answered{[this] {
        return _joinRandomFailed || _createRoomFailed || InRoom() || _disconnectCause.has_value();
    }};
    co_await answered;
    // Being in a room decides the outcome, whichever flag ended the wait. If the server answered
    // RoomFull, the callback noted "full" and that is reported; "request not sent" only fills in
    // when nothing was noted.
    if (!InRoom()) {
        LogStep("C_PlayOnlineQuick: JoinRandomOrCreateRoom Failed");
        FailAttempt("request not sent");
        co_return;
    }
    LogStep("C_PlayOnlineQuick: Stop");
    OnCStop(State::OnlineRoom);
}

Engine::Routine NetworkManager::C_PlayOnlineCreatePrivate() {
    Engine::Routine connect = C_OnlineConnect("C_PlayOnlineCreatePrivate");
    co_await std::move(connect);
    if (!_busy) {
        co_return;
    }
    LogStep("C_PlayOnlineCreatePrivate: CreateRoom");
    CreateRoom(RoomVisibility::Private);
    Engine::WaitUntil answered{
        [this] { return _createRoomFailed || InRoom() || _disconnectCause.has_value(); }};
    co_await answered;
    if (InRoom()) {
        LogStep("C_PlayOnlineCreatePrivate: Stop");
        OnCStop(State::OnlineRoom);
    } else {
        LogStep("C_PlayOnlineCreatePrivate: CreateRoom Failed");
        FailAttempt("request not sent");
    }
}

// The room name is held by value, since it is needed only after the connect step has suspended
// this routine. An empty name fails in JoinRoom, after the connection is made.
Engine::Routine NetworkManager::C_PlayOnlineJoin(std::string roomName) {
    Engine::Routine connect = C_OnlineConnect("C_PlayOnlineJoin");
    co_await std::move(connect);
    if (!_busy) {
        co_return;
    }
    LogStep("C_PlayOnlineJoin: JoinRoom");
    JoinRoom(roomName);
    Engine::WaitUntil answered{
        [this] { return _joinRoomFailed || InRoom() || _disconnectCause.has_value(); }};
    co_await answered;
    if (InRoom()) {
        LogStep("C_PlayOnlineJoin: Stop");
        OnCStop(State::OnlineRoom);
    } else {
        LogStep("C_PlayOnlineJoin: JoinRoom Failed");
        FailAttempt("request not sent");
    }
}

// ---------------------------------------------------------------- reboot

int NetworkManager::GetSceneBuildIndex(PlayMode mode) const {
    switch (mode) {
        case PlayMode::Offline:
            return _initialSceneBuildIndex;
        case PlayMode::OnlineQuick:
        case PlayMode::OnlineCreatePrivate:
        case PlayMode::OnlineJoin:
            return onlineSceneBuildIndex();
    }
    Logger::LogError(
        this, "GetSceneBuildIndex: unimplemented mode: " + std::to_string(static_cast<int>(mode)));
    return -1;
}

void NetworkManager::StartReboot(PlayMode mode, RebootContext context, bool isFallback,
                                 bool noOtherPlayers) {
    StartRoutine(C_Reboot(mode, std::move(context), isFallback, noOtherPlayers));
}

namespace {
// Common guard of the static entry points: with no manager in place the call is logged under its
// own name and otherwise does nothing.
NetworkManager* EntryInstance(const char* operation) {
    NetworkManager* manager = NetworkManager::Instance();
    if (manager == nullptr) {
        Logger::LogError(nullptr, std::string("NetworkManager::") + operation + ": no instance");
    }
    return manager;
}
}  // namespace

void NetworkManager::PlayOffline(bool noOtherPlayers) {
    if (NetworkManager* m = EntryInstance("PlayOffline")) {
        m->StartReboot(PlayMode::Offline, {}, false, noOtherPlayers);
    }
}

void NetworkManager::PlayOnlineQuick(RebootContext context) {
    if (NetworkManager* m = EntryInstance("PlayOnlineQuick")) {
        m->StartReboot(PlayMode::OnlineQuick, std::move(context), false, false);
    }
}

void NetworkManager::PlayOnlineCreatePrivate() {
    if (NetworkManager* m = EntryInstance("PlayOnlineCreatePrivate")) {
        m->StartReboot(PlayMode::OnlineCreatePrivate, {}, false, false);
    }
}

void NetworkManager::PlayOnlineJoin(std::string roomName) {
    if (NetworkManager* m = EntryInstance("PlayOnlineJoin")) {
        // The name travels inside the type-erased context, and C_Reboot takes it out again as a
        // std::string. Handlers of the reboot events receive it in the same form.
        m->StartReboot(PlayMode::OnlineJoin, RebootContext(std::move(roomName)), false, false);
    }
}

void NetworkManager::Reboot() {
    if (NetworkManager* m = EntryInstance("Reboot")) {
        m->StartReboot(PlayMode::Offline, {}, false, false);
    }
}

// The whole path from one play mode to another. It runs in two stages, each with its own OnCStart
// and OnCStop, so a successful quick play publishes Busy, NotConnected, Busy, OnlineRoom. A failed
// online attempt calls this routine once more, in offline mode with isFallback set.
Engine::Routine NetworkManager::C_Reboot(PlayMode mode, RebootContext context, bool isFallback,
                                         bool noOtherPlayers) {
    // A request made during a running stage is dropped with an error, not queued.
    if (_busy) {
        Logger::LogError(this, "C_Reboot: busy");
        co_return;
    }
    LogStep("C_Reboot: Start");
    OnCStart();
    LogStep("C_Reboot: onReboot");
    // A fallback skips these resets, so the offline scene can still ask why the online attempt
    // failed. A requested offline reboot clears the two flags but keeps the last failure text,
    // which only a new online request empties.
    if (!isFallback) {
        if (mode != PlayMode::Offline) {
            onRebootOnlineBegin.Invoke(mode, context);
        }
        _lastRebootPlayOnlineFailed = false;
        _lastRebootJoinRoomFailed = false;
        if (mode != PlayMode::Offline) {
            SetLastOnlineFailure({});
        }
    }
    _lastRebootOfflineNoOtherPlayers = !isFallback && mode == PlayMode::Offline && noOtherPlayers;
    _lastRebootContext = context;
    onReboot.Invoke(context);

    // The hook is optional and may also return no command; either way the loading screen stays as
    // it is. It runs before the disconnect and the scene change, and the screenshot commands are
    // awaited so that they finish first.
    if (onRebootGetLoadingScreenCommand) {
        if (const std::optional<LoadingScreenCommand> command =
                onRebootGetLoadingScreenCommand(mode)) {
            switch (*command) {
                case LoadingScreenCommand::ShowBlack:
                    LoadingScreen::ShowBlack();
                    break;
                case LoadingScreenCommand::ShowScreenshot: {
                    Engine::Routine show = LoadingScreen::C_ShowScreenshot();
                    co_await std::move(show);
                    break;
                }
                case LoadingScreenCommand::RestoreScreenshot: {
                    Engine::Routine restore = LoadingScreen::C_RestoreScreenshot();
                    co_await std::move(restore);
                    break;
                }
                case LoadingScreenCommand::Hide:
                    LoadingScreen::Hide();
                    break;
                default:
                    Logger::LogError(this, "C_Reboot: unimplemented LoadingScreenCommand: " +
                                               std::to_string(static_cast<int>(*command)));
                    break;
            }
        }
    }

    LogStep("C_Reboot: Disconnect");
    Disconnect();
    Engine::WaitUntil disconnected{[this] { return !IsConnected(); }};
    co_await disconnected;

    LogStep("C_Reboot: LoadSceneAsync");
    const int index = GetSceneBuildIndex(mode);
    bool loaded = false;
    Engine::SceneManager& scenes = world().scenes();
    // Valid indices run from 0 to the count minus one: with three scenes, 0 to 2 pass while -1 and
    // 3 do not. A bad index, an exception, a null load and a cancelled load all leave loaded false
    // and share one failure path.
    if (index >= 0 && index < scenes.sceneCountInBuildSettings()) {
        std::shared_ptr<Engine::AsyncSceneLoad> load;
        try {
            load = scenes.LoadSceneAsync(index);
        } catch (const std::exception&) {
            load.reset();
        }
        if (load) {
            // The lambda holds its own shared_ptr, which keeps the load object alive while the
            // routine waits. A cancelled load ends the wait too, and isDone() afterwards tells the
            // two cases apart.
            Engine::WaitUntil sceneLoaded{[load] { return load->isDone() || load->isCanceled(); }};
            co_await sceneLoaded;
            loaded = load->isDone();
        }
    }
    if (!loaded) {
        Logger::LogError(this, "C_Reboot: invalid scene: " + std::to_string(index));
        OnCStop(State::Failed);
    } else {
        LogStep("C_Reboot: Stop");
        // Clears _busy between the stages; the play routine that follows sets it again in its own
        // OnCStart, which also resets the failure flags.
        OnCStop(State::NotConnected);
        switch (mode) {
            case PlayMode::Offline: {
                Engine::Routine offline = C_PlayOffline();
                co_await std::move(offline);
                // Offline play returns here, past the online result below. An offline reboot
                // therefore reaches that part only when its scene did not load.
                co_return;
            }
            case PlayMode::OnlineQuick: {
                Engine::Routine quick = C_PlayOnlineQuick();
                co_await std::move(quick);
                break;
            }
            case PlayMode::OnlineCreatePrivate: {
                Engine::Routine create = C_PlayOnlineCreatePrivate();
                co_await std::move(create);
                break;
            }
            case PlayMode::OnlineJoin: {
                // any_cast on a pointer gives null instead of throwing when the context holds
                // another type. The join then runs with an empty name and fails in JoinRoom with
                // "no room name".
                const std::string* name = std::any_cast<std::string>(&context);
                Engine::Routine join = C_PlayOnlineJoin(name != nullptr ? *name : std::string());
                co_await std::move(join);
                break;
            }
            default: {
                Logger::LogError(this, "C_Reboot: unimplemented mode: " +
                                           std::to_string(static_cast<int>(mode)));
                Engine::Routine offline = C_PlayOffline();
                co_await std::move(offline);
                co_return;
            }
        }
    }

    // Success is judged from the connection as it is now, not just from the routine having ended:
    // a room lost in the meantime counts as a failure even if the join had worked.
    const Net::Client* c = client();
    const bool success = _connectedToMaster && !_disconnectCause.has_value() && c != nullptr &&
                         c->isConnectedAndReady() && !c->offlineMode() &&
                         c->currentRoom() != nullptr && _state == State::OnlineRoom;
    _lastRebootPlayOnlineFailed = !success;
    // Tells a failed join apart from a failed connection. _joinRoomFailed still holds the result
    // of the attempt just made, because the next OnCStart, which resets it, comes with the
    // fallback.
    _lastRebootJoinRoomFailed = mode == PlayMode::OnlineJoin && _joinRoomFailed;
    // Fills in a text only when nothing more exact was noted. A missing online scene, for example,
    // fails before any connection is tried and becomes "no online scene".
    if (!success && !isFallback && mode != PlayMode::Offline && _lastOnlineFailure.empty()) {
        SetLastOnlineFailure(loaded ? "no online room" : "no online scene");
    }
    onRebootOnlineEnd.Invoke(mode, context, success);
    if (success) {
        co_return;
    }
    Logger::LogError(this, "C_Reboot: online mode failed: " + std::string(ToString(mode)));
    if (isFallback) {
        // The fallback itself failed (its scene does not load): another one would fail the same
        // way, forever.
        Logger::LogError(this, "C_Reboot: offline fallback failed");
        co_return;
    }
    // Needs _busy to be clear, or the nested call would be refused; OnCStop has run on each failed
    // path above. Passing true for isFallback keeps the failure flags and limits the recursion to
    // this one extra level.
    Engine::Routine fallback = C_Reboot(PlayMode::Offline, {}, true, false);
    co_await std::move(fallback);
}

// ---------------------------------------------------------------- service callbacks

void NetworkManager::OnErrorInfo(const std::string& info) {
    LogCallback("OnErrorInfo: " + info);
}

void NetworkManager::OnConnected() {
    LogCallback("OnConnected");
}

void NetworkManager::OnConnectedToMaster() {
    LogCallback("OnConnectedToMaster");
    // The connect waits test this flag along with the client's own state. OnCStart clears it at
    // the start of each stage.
    _connectedToMaster = true;
}

void NetworkManager::OnDisconnected(Net::DisconnectCause cause) {
    Logger::LogWarning(this, "OnDisconnected: " + std::string(Net::ToString(cause)));
    // Recording the cause is what ends a wait for a room when the connection drops. A disconnect
    // asked for by this client gives no failure text. The two notes below do not overlap: one
    // needs a running attempt, the other an idle manager in an online room.
    _disconnectCause = cause;
    if (cause != Net::DisconnectCause::ClientDisconnect) {
        NoteAttemptFailure(OnlineFailureReason(cause));
    }
    NoteOnlineRoomLost(cause);
}

void NetworkManager::OnRegionListReceived(const std::vector<std::string>& regions) {
    LogCallback("OnRegionListReceived: " + (regions.empty() ? std::string() : regions.front()));
}

void NetworkManager::OnCustomAuthenticationResponse(const Net::PropertyTable& data) {
    // Authentication answers may carry tokens: only their size goes to the log.
    LogCallback("OnCustomAuthenticationResponse: " + std::to_string(data.size()) + " entries");
}

void NetworkManager::OnCustomAuthenticationFailed(const std::string& message) {
    LogCallback("OnCustomAuthenticationFailed: " + message);
}

void NetworkManager::OnJoinedLobby() {
    LogCallback("OnJoinedLobby");
}

void NetworkManager::OnLeftLobby() {
    LogCallback("OnLeftLobby");
}

void NetworkManager::OnRoomListUpdate(const std::vector<Net::RoomListing>& rooms) {
    LogCallback("OnRoomListUpdate: Count: " + std::to_string(rooms.size()));
}

void NetworkManager::OnLobbyStatisticsUpdate(const std::vector<Net::LobbyStatistics>&) {
    LogCallback("OnLobbyStatisticsUpdate");
}

void NetworkManager::OnFriendListUpdate(const std::vector<Net::FriendStatus>& friends) {
    LogCallback("OnFriendListUpdate: Count: " + std::to_string(friends.size()));
}

// Only logs. The play routines notice the room by polling InRoom(), so neither this callback nor
// OnJoinedRoom has to set a flag.
void NetworkManager::OnCreatedRoom() {
    LogCallback("OnCreatedRoom");
}

void NetworkManager::OnCreateRoomFailed(std::int16_t code, const std::string& message) {
    Logger::LogError(this, "OnCreateRoomFailed: " + std::to_string(code) + " - " + message);
    // The reason is noted before the flag is set and the event fires, so handlers and the waiting
    // routine find it in place. The two join failure callbacks below keep the same order.
    NoteAttemptFailure(OnlineFailureReason(code, message));
    _createRoomFailed = true;
    onCreateRoomFailed.Invoke();
}

void NetworkManager::OnJoinedRoom() {
    LogCallback("OnJoinedRoom");
}

void NetworkManager::OnJoinRoomFailed(std::int16_t code, const std::string& message) {
    Logger::LogError(this, "OnJoinRoomFailed: " + std::to_string(code) + " - " + message);
    NoteAttemptFailure(OnlineFailureReason(code, message));
    _joinRoomFailed = true;
    onJoinRoomFailed.Invoke();
}

void NetworkManager::OnJoinRandomRoomFailed(std::int16_t code, const std::string& message) {
    Logger::LogWarning(this, "OnJoinRandomRoomFailed: " + std::to_string(code) + " - " + message);
    NoteAttemptFailure(OnlineFailureReason(code, message));
    _joinRandomFailed = true;
    onJoinRandomRoomFailed.Invoke();
}

void NetworkManager::OnLeftRoom() {
    LogCallback("OnLeftRoom");
    // A lost connection leaves the room first: the cause is known already, and said before the
    // gameplay managers hear of the room's end.
    if (const Net::Client* c = client();
        c != nullptr && c->state() == Net::ClientState::Disconnected) {
        NoteOnlineRoomLost(c->lastDisconnectCause());
    }
    onLeftRoom.Invoke();
}

void NetworkManager::OnPlayerEntered(Net::RoomPlayer& player) {
    LogCallback("OnPlayerEntered: " + player.ToString());
}

void NetworkManager::OnPlayerLeft(Net::RoomPlayer& player) {
    LogCallback("OnPlayerLeft: " + player.ToString());
    Net::Client* c = client();
    // The clean-up is left to the master client and can be switched off by the setting. Other
    // clients only log the departure.
    if (c == nullptr || !c->isMasterClient() || !_onPlayerLeftRoomDestroyPlayerObjects) {
        return;
    }
    const std::int32_t actor = player.actorNumber();
    c->DestroyPlayerObjects(actor);
    // For a player who is merely inactive the clean-up ends with DestroyPlayerObjects, and the
    // search through the room's objects below is skipped.
    if (player.isInactive()) {
        return;
    }
    // Objects the room kept (no clean-up on leave) have passed to the room by now; they are
    // still known by their id range.
    for (Net::NetworkObject* view : c->objects()) {
        // Both tests are needed: the first keeps to objects the room owns now, the second picks
        // out those whose view id lies in the departed player's range. Room objects with other ids
        // are left alone.
        if (view != nullptr && view->isRoomObject() &&
            NetworkUtils::ViewIdToActorNumber(view->viewId(), c->viewIdsPerActor()) == actor) {
            c->Destroy(*view);
        }
    }
}

void NetworkManager::OnRoomPropertiesUpdated(const Net::PropertyTable&) {
    LogCallback("OnRoomPropertiesUpdated");
}

void NetworkManager::OnPlayerPropertiesUpdated(Net::RoomPlayer& target, const Net::PropertyTable&) {
    LogCallback("OnPlayerPropertiesUpdated: " + target.ToString());
}

void NetworkManager::OnMasterClientSwitched(Net::RoomPlayer& newMaster) {
    LogCallback("OnMasterClientSwitched: " + newMaster.ToString());
}

void NetworkManager::OnWebRpcResponse(const Net::PropertyTable&) {
    LogCallback("OnWebRpcResponse");
}

}  // namespace GameKit
