/*
 * Ties a car to its networked object. It works out whether the car is this client's own and who
 * has authority, publishes the owner's death as a player property and applies it to the other
 * copies, and holds the modules back until the level starts. Enabling subscribes to the client,
 * and ownership callbacks then recompute the local player and the authority. C_Start waits for the
 * player number, the loaded level and the started level, in that order.
 */
#include "players/NetworkPlayerController.h"

#include <string>

#include "core/Logger.h"
#include "core/RoutineUtils.h"
#include "engine/SceneObject.h"
#include "engine/World.h"
#include "gameplay/GameplayManager.h"
#include "net/Client.h"
#include "network/NetworkClient.h"
#include "network/NetworkCodes.h"
#include "network/NetworkGameplayManager.h"
#include "network/NetworkPlayerNumbering.h"
#include "physics/Rigidbody.h"
#include "players/Health.h"
#include "players/PlayerBrain.h"
#include "players/PlayerManager.h"

namespace GameKit {

namespace {

const Net::PropertyKey& PlayerDeadKey() {
    // Built on first use, so it does not depend on the order in which statics are set up.
    static const Net::PropertyKey key(NetworkCodes::Property::PlayerDead);
    return key;
}

std::string PlayerText(const Net::RoomPlayer* player) {
    return player != nullptr ? player->ToString() : std::string("null");
}

// "PlDd" is written as a bool; a number is read the way a flag would be.
bool IsTrue(const Net::PropertyValue& value) {
    if (const bool* flag = value.TryGet<bool>()) {
        return *flag;
    }
    if (const std::uint8_t* byte = value.TryGet<std::uint8_t>()) {
        return *byte != 0;
    }
    if (const std::int32_t* number = value.TryGet<std::int32_t>()) {
        return *number != 0;
    }
    // An empty value or another type counts as false, so removing the property kills nobody.
    return false;
}

}  // namespace

NetworkPlayerController::NetworkPlayerController() = default;

NetworkPlayerController::~NetworkPlayerController() = default;

// ---- statics ----

NetworkPlayerController* NetworkPlayerController::localPlayer() {
    return _localPlayer.get();
}

bool NetworkPlayerController::isLocalPlayerAlive() {
    const NetworkPlayerController* player = localPlayer();
    // Also false when there is no local player, so false does not prove a death.
    return player != nullptr && !player->isDead();
}

void NetworkPlayerController::SetLocalPlayer(NetworkPlayerController* value) {
    // The refresh runs from many callbacks; listeners hear of real changes only.
    if (_localPlayer.get() == value) {
        return;
    }
    _localPlayer = value;
    onLocalPlayerChange.Invoke(value);
}

NetworkPlayerController* NetworkPlayerController::Find(const Net::RoomPlayer* player) {
    // Without this test null would match the first car that has no owner.
    if (player == nullptr) {
        return nullptr;
    }
    const PlayerManager* manager = PlayerManager::Instance();
    if (manager == nullptr) {
        return nullptr;
    }
    for (PlayerController* controller : manager->players()) {
        // Players of other controller types are passed over.
        auto* network = dynamic_cast<NetworkPlayerController*>(controller);
        if (network != nullptr && network->GetPlayer() == player) {
            return network;
        }
    }
    return nullptr;
}

NetworkPlayerController* NetworkPlayerController::Find(std::int32_t viewId) {
    const PlayerManager* manager = PlayerManager::Instance();
    if (manager == nullptr) {
        return nullptr;
    }
    for (PlayerController* controller : manager->players()) {
        auto* network = dynamic_cast<NetworkPlayerController*>(controller);
        // A car without a view has an empty id, which equals no number.
        if (network != nullptr && network->networkObjectViewID() == viewId) {
            return network;
        }
    }
    return nullptr;
}

std::optional<std::int32_t> NetworkPlayerController::FindPlayerViewID(
    const Engine::Component* component) {
    if (component == nullptr) {
        return std::nullopt;
    }
    // The search goes up from the component, so the car's rigidbody will do as a starting point.
    // The result is also empty if the car is found but has no view.
    const auto* controller =
        component->sceneObject().GetComponentInParent<NetworkPlayerController>(true);
    if (controller == nullptr) {
        return std::nullopt;
    }
    return controller->networkObjectViewID();
}

// ---- scene data and identity ----

void NetworkPlayerController::SetNetworkObjectView(Net::NetworkObject* view) {
    _networkObjectView = view;
}

void NetworkPlayerController::SetNetworkSync(Net::NetworkTransform* sync) {
    _networkSync = sync;
}

void NetworkPlayerController::SetRigidbodyNetworkSync(Net::NetworkTransform* sync) {
    _rigidbodyNetworkSync = sync;
}

void NetworkPlayerController::SetTransformNetworkSync(Net::NetworkTransform* sync) {
    _transformNetworkSync = sync;
}

void NetworkPlayerController::DiscoverNetworkComponents() {
    if (!_networkObjectView) {
        _networkObjectView = sceneObject().GetComponentInParent<Net::NetworkObject>(true);
    }
    // One assigned stream is enough to leave all three alone. That also lets OnEnable repeat the
    // discovery without re-sorting what OnCreate found.
    if (_networkSync || _rigidbodyNetworkSync || _transformNetworkSync) {
        return;
    }
    // Unset: sort the car's streams by what they move.
    const Engine::Rigidbody* body = Rigidbody();
    const Engine::Transform* bodyTransform = body != nullptr ? &body->transform() : nullptr;
    const Engine::Transform* root = _transformRoot();
    for (Net::NetworkTransform* stream :
         sceneObject().GetComponentsInChildren<Net::NetworkTransform>(true)) {
        const Engine::Transform* target = &stream->target();
        // The order decides when targets coincide. If the body sits on the root, the first stream
        // found for it becomes the rigidbody's and the second falls through to the root's slot. A
        // stream that fits no free slot is ignored.
        if (target == bodyTransform && !_rigidbodyNetworkSync) {
            _rigidbodyNetworkSync = stream;
        } else if (target == root && !_transformNetworkSync) {
            _transformNetworkSync = stream;
        } else if (target == &transform() && !_networkSync) {
            _networkSync = stream;
        }
    }
}

Net::NetworkObject* NetworkPlayerController::networkObjectView() const {
    return _networkObjectView.get();
}

std::optional<std::int32_t> NetworkPlayerController::networkObjectViewID() const {
    const Net::NetworkObject* view = networkObjectView();
    if (view == nullptr) {
        return std::nullopt;
    }
    return view->viewId();
}

Net::RoomPlayer* NetworkPlayerController::GetPlayer() const {
    // Null both without a view and for a view without an owner.
    const Net::NetworkObject* view = networkObjectView();
    return view != nullptr ? view->owner() : nullptr;
}

Net::Client* NetworkPlayerController::worldClient() const {
    return NetworkClient::Of(world());
}

Net::Client* NetworkPlayerController::client() const {
    const Net::NetworkObject* view = networkObjectView();
    // A view instantiated by a client belongs to that client; anything else falls back to the
    // world's.
    if (view != nullptr && view->instantiatedByClient()) {
        return view->client();
    }
    return worldClient();
}

bool NetworkPlayerController::IsLocalPlayer() const {
    const Net::NetworkObject* view = networkObjectView();
    if (view == nullptr) {
        return false;
    }
    const Net::RoomPlayer* owner = view->owner();
    // Ownership alone decides the answer. The checks below log a disagreement but do not change
    // it.
    if (owner == nullptr || !owner->isLocal()) {
        return false;
    }
    // The owner is this client's player: the rest must agree, or the service is confused.
    if (!view->isMine()) {
        Logger::LogError(this, "IsLocal: IsMine error");
    }
    const Net::Client* c = client();
    if (c == nullptr || c->localPlayer() != owner) {
        Logger::LogError(this, "IsLocal: LocalPlayer error");
    }
    if (view->controller() != owner) {
        Logger::LogError(this, "IsLocal: Controller error");
    }
    return true;
}

void NetworkPlayerController::RefreshLocalPlayer() {
    if (IsLocalPlayer()) {
        // A car that is not local clears the shared reference only if it holds it itself, so
        // refreshing a remote car leaves the real local player in place.
        SetLocalPlayer(this);
    } else if (localPlayer() == this) {
        SetLocalPlayer(nullptr);
    }
}

bool NetworkPlayerController::HasAuthorityImplementation() {
    const Net::NetworkObject* view = networkObjectView();
    // A car without a view has nobody else to simulate it, so this copy has authority. With a
    // view, isMine() decides, not the owner.
    return view == nullptr || view->isMine();
}

// ---- properties ----

void NetworkPlayerController::SetPlayerProperty(const Net::PropertyKey& key,
                                                const Net::PropertyValue& value, bool log) {
    Net::RoomPlayer* player = GetPlayer();
    // Only the owner writes: remote copies and AI cars stay silent.
    if (player == nullptr || !player->isLocal()) {
        return;
    }
    Net::Client* c = client();
    // The checks under log just warn: the write is still handed to the client when it is not ready
    // or not in a room. Only a missing client stops it.
    if (log) {
        if (c == nullptr || !c->isConnectedAndReady()) {
            Logger::LogWarning(this, "SetPlayerProperty: not IsConnectedAndReady");
        }
        if (c == nullptr || c->currentRoom() == nullptr) {
            Logger::LogWarning(this, "SetPlayerProperty: null CurrentRoom");
        }
    }
    if (c == nullptr) {
        return;
    }
    Net::PropertyTable changes;
    changes.Set(key, value);
    c->SetPlayerProperties(*player, changes);
}

void NetworkPlayerController::RemovePlayerProperty(const Net::PropertyKey& key, bool force) {
    // Sends an empty value under the key. Force silences the warnings and nothing more: the owner
    // check still applies.
    SetPlayerProperty(key, Net::PropertyValue(), !force);
}

void NetworkPlayerController::PublishDeathState() {
    // Goes through the owner check in SetPlayerProperty, so calling it on a remote copy sends
    // nothing.
    SetPlayerProperty(PlayerDeadKey(), Net::PropertyValue(isDead()), true);
}

void NetworkPlayerController::SetNetworkSyncActive(bool value) {
    // Takes the addresses of the references, and streams that are unset or gone are skipped.
    for (const Engine::Ref<Net::NetworkTransform>* sync :
         {&_networkSync, &_rigidbodyNetworkSync, &_transformNetworkSync}) {
        if (Net::NetworkTransform* stream = sync->get()) {
            stream->SetEnabled(value);
        }
    }
}

// ---- lifecycle ----

void NetworkPlayerController::AddAsCallbackTarget() {
    // Uses the world's client, not client(), whose answer can change with the view. Adding and
    // removing thus do not depend on the view still being there.
    if (Net::Client* c = worldClient()) {
        c->AddCallbackTarget(this);
    }
}

void NetworkPlayerController::RemoveAsCallbackTarget() {
    if (Net::Client* c = worldClient()) {
        c->RemoveCallbackTarget(this);
    }
}

void NetworkPlayerController::OnCreate() {
    PlayerController::OnCreate();
    DiscoverNetworkComponents();
}

// Discovery has to come first, because both refreshes below read the view.
void NetworkPlayerController::OnEnable() {
    // The client may have given the car its identity after creation.
    DiscoverNetworkComponents();
    PlayerController::OnEnable();
    AddAsCallbackTarget();
    RefreshLocalPlayer();
    RefreshAuthority();
}

void NetworkPlayerController::OnDisable() {
    // Checked so that disabling another car does not clear the local player.
    if (localPlayer() == this) {
        SetLocalPlayer(nullptr);
    }
    RemoveAsCallbackTarget();
    PlayerController::OnDisable();
}

void NetworkPlayerController::OnFirstFrame() {
    // Repeated in case the owner or controller was settled after OnEnable.
    RefreshLocalPlayer();
    RefreshAuthority();
    PlayerController::OnFirstFrame();
}

void NetworkPlayerController::OnDestroyed() {
    RemoveAsCallbackTarget();
    PlayerController::OnDestroyed();
}

void NetworkPlayerController::Register() {
    PlayerController::Register();
    // A death flag can reach a fresh copy before its first frame, while nobody listened to its
    // health yet.
    if (const Health* h = health(); h != nullptr && h->isDead() && !isDead()) {
        InvokeOnDead();
    }
    const Net::Client* c = client();
    // The room may have been joined before this car existed, in which case its callback is already
    // past and is made up for here.
    if (c != nullptr && c->isConnectedAndReady() && c->inRoom()) {
        OnJoinedRoom();
    }
}

// Brings the car up in stages. An owned car first waits for its player number; once the level is
// loaded, a living car is shown and the local one reports ready; once the level has started, the
// modules are released. Without a gameplay manager the routine ends early, and the modules stay
// held.
Engine::Routine NetworkPlayerController::C_Start() {
    // Awaitables live in named locals: g++ 12 destroys a temporary one that holds captures twice.
    if (GetPlayer() != nullptr) {
        if (auto wait = RoutineUtils::WaitUntilFunc([this] { return HasPlayerNumber(); })) {
            co_await *wait;
        }
    }

    // Kept as a reference that turns empty if the manager is destroyed during one of the waits.
    _startManager = dynamic_cast<NetworkGameplayManager*>(GameplayManager::Instance());
    if (!_startManager) {
        Logger::LogError(this, "missing NetworkGameplayManager");
        co_return;
    }
    // The condition also holds when the manager is gone, since the wait would otherwise never end.
    // The test after it tells the two cases apart.
    if (auto wait = RoutineUtils::WaitUntilFunc(
            [this] { return !_startManager || _startManager->isLoaded(); })) {
        co_await *wait;
    }
    if (!_startManager) {
        co_return;
    }

    // Body and frame steps on, modules still held back: the car shows but does not drive.
    if (!isDead()) {
        SetModulesActive(true);
        if (IsLocalPlayer()) {
            if (brain() == nullptr) {
                Logger::LogError(this, "missing brain");
            } else {
                // Must be set before the refresh, which reads it to let the brain through while
                // the other modules are held.
                _brainBeforeStart = true;
                RefreshModulesActivation();
            }
            // Readiness is reported by the local player's car alone, and not again if it is
            // already known.
            if (_startManager->isLoaded() && !_startManager->isLocalPlayerReady()) {
                _startManager->SetLocalPlayerReady();
            }
        }
        Show();
    }

    if (auto wait = RoutineUtils::WaitUntilFunc(
            [this] { return !_startManager || _startManager->isStarted(); })) {
        co_await *wait;
    }
    if (!_startManager) {
        co_return;
    }
    // Cleared before the refresh, which would otherwise take the held branch again and leave
    // everything but the brain off.
    _modulesHeld = false;
    RefreshModulesActivation();
    StartDone();
}

bool NetworkPlayerController::HasPlayerNumber() const {
    const Net::RoomPlayer* player = GetPlayer();
    if (player == nullptr) {
        // The owner left: the car now belongs to the room and has no number to wait for.
        return true;
    }
    const Net::Client* c = client();
    // Keeps C_Start waiting while the client is missing or not ready.
    if (c == nullptr || !c->isConnectedAndReady()) {
        return false;
    }
    const std::optional<int> number = NetworkPlayerNumbering::GetPlayerNumber(player);
    // Zero is a valid number; a missing or negative one means that the wait goes on.
    return number.has_value() && *number >= 0;
}

void NetworkPlayerController::RefreshModulesActivation() {
    if (!_modulesHeld) {
        PlayerController::RefreshModulesActivation();
        return;
    }
    // Until the level starts only the local player's brain may run.
    const PlayerBrain* early = _brainBeforeStart ? brain() : nullptr;
    for (std::size_t i = 0; i < modules().size(); ++i) {
        Module& module = *modules()[i];
        // Sets every module, so one that was running is switched off as well. With three modules
        // and the brain second, the result is off, on, off; with no early brain or with modules
        // disabled, all three are off.
        module.SetActive(modulesEnabled() && early != nullptr && module.behaviour() == early);
    }
}

void NetworkPlayerController::OnLevelCompleted() {
    PlayerController::OnLevelCompleted();
    // The car's movement is no longer synchronised once the level is complete.
    SetNetworkSyncActive(false);
}

void NetworkPlayerController::OnDead() {
    // The flag is sent before the base class handles the death. It carries isDead(), so the car
    // must already count as dead here.
    PublishDeathState();
    PlayerController::OnDead();
}

void NetworkPlayerController::DoDestroy() {
    // A copy without authority leaves the destruction to whoever has it.
    if (!hasAuthority()) {
        return;
    }
    Net::NetworkObject* view = networkObjectView();
    if (view == nullptr || !view->instantiatedByClient()) {
        // Not a networked object of any client: only this copy exists.
        PlayerController::DoDestroy();
        return;
    }
    Net::Client* c = view->client();
    // A networked car is destroyed through the client that instantiated it, not by the base class.
    // A refusal is logged and the car stays.
    if (c == nullptr || !c->Destroy(*view)) {
        Logger::LogError(this, "DoDestroy: Destroy failed");
    }
}

// ---- networked object callbacks ----

void NetworkPlayerController::OnOwnershipRequest(Net::NetworkObject& view,
                                                 Net::RoomPlayer* requestingPlayer) {
    Logger::Log(this, "OnOwnershipRequest: targetView: " + std::to_string(view.viewId()) +
                          " requestingPlayer: " + PlayerText(requestingPlayer));
    // The view is not compared with this car's own. Both refreshes read this car's current state,
    // so a request about another car changes nothing here.
    RefreshLocalPlayer();
    RefreshAuthority();
}

void NetworkPlayerController::OnOwnershipTransfered(Net::NetworkObject& view,
                                                    Net::RoomPlayer* previousOwner) {
    Logger::Log(this, "OnOwnershipTransfered: targetView: " + std::to_string(view.viewId()) +
                          " previousOwner: " + PlayerText(previousOwner));
    // An ownership transfer can make this car the local one or end that, so the shared reference
    // is recomputed along with the authority.
    RefreshLocalPlayer();
    RefreshAuthority();
}

void NetworkPlayerController::OnOwnerChange(Net::RoomPlayer* newOwner,
                                            Net::RoomPlayer* previousOwner) {
    Logger::Log(this, "OnOwnerChange: newOwner: " + PlayerText(newOwner) +
                          " previousOwner: " + PlayerText(previousOwner));
    RefreshLocalPlayer();
    RefreshAuthority();
}

void NetworkPlayerController::OnControllerChange(Net::RoomPlayer* newController,
                                                 Net::RoomPlayer* previousController) {
    Logger::Log(this, "OnControllerChange: newController: " + PlayerText(newController) +
                          " previousController: " + PlayerText(previousController));
    // Authority follows isMine(), so it is worked out again here even if the owner stays the same.
    RefreshLocalPlayer();
    RefreshAuthority();
}

void NetworkPlayerController::OnBeforeNetworkDestroy(Net::NetworkObject& view) {
    (void)view;
}

// ---- matchmaking callbacks ----

void NetworkPlayerController::OnFriendListUpdate(const std::vector<Net::FriendStatus>& friends) {
    (void)friends;
}

void NetworkPlayerController::OnCreatedRoom() {}

void NetworkPlayerController::OnCreateRoomFailed(std::int16_t code, const std::string& message) {
    (void)code;
    (void)message;
}

void NetworkPlayerController::OnJoinedRoom() {
    // Sends the state of a living car too, so a true flag left on the player is overwritten with
    // false.
    PublishDeathState();
}

void NetworkPlayerController::OnJoinRoomFailed(std::int16_t code, const std::string& message) {
    (void)code;
    (void)message;
}

void NetworkPlayerController::OnJoinRandomRoomFailed(std::int16_t code,
                                                     const std::string& message) {
    (void)code;
    (void)message;
}

void NetworkPlayerController::OnLeftRoom() {}

// ---- in-room callbacks ----

void NetworkPlayerController::OnPlayerEntered(Net::RoomPlayer& player) {
    (void)player;
}

void NetworkPlayerController::OnPlayerLeft(Net::RoomPlayer& player) {
    (void)player;
}

void NetworkPlayerController::OnRoomPropertiesUpdated(const Net::PropertyTable& changed) {
    (void)changed;
}

void NetworkPlayerController::OnPlayerPropertiesUpdated(Net::RoomPlayer& target,
                                                        const Net::PropertyTable& changed) {
    if (changed.empty()) {
        return;
    }
    const Net::RoomPlayer* owner = GetPlayer();
    // The callback reports changes for any player in the room; only those of this car's owner
    // matter. They are matched by actor number, not by address.
    if (owner == nullptr || owner->actorNumber() != target.actorNumber()) {
        return;
    }
    const Net::PropertyValue* dead = changed.Find(PlayerDeadKey());
    // Works in one direction only: a false or missing flag never revives the car.
    if (dead != nullptr && IsTrue(*dead)) {
        // The copy's health is off here: the owner's word is final.
        Kill(true);
    }
}

void NetworkPlayerController::OnMasterClientSwitched(Net::RoomPlayer& newMaster) {
    (void)newMaster;
    // The switch may change who controls this car without an owner change, so both are worked out
    // again.
    RefreshLocalPlayer();
    RefreshAuthority();
}

}  // namespace GameKit
