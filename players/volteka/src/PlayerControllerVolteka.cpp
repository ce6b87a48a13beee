/*
 * Ties one car to the match state, its published model and its spawn pose. Match states arrive
 * through the manager's onStateChange and are cached in three flags, which the input filter, the
 * kill question and the tile marker's condition read. A model travels by name: SetModel gives the
 * template to the instantiator, whose onModelChange leads to OnModelChange, where the motor
 * re-reads it. C_Start settles the first model before the base start routine runs, and only then
 * are later model changes published or followed.
 */
#include "players/volteka/PlayerControllerVolteka.h"

#include "arena/TileMarker.h"
#include "core/Logger.h"
#include "core/RoutineUtils.h"
#include "engine/SceneObject.h"
#include "engine/Templates.h"
#include "engine/Time.h"
#include "engine/World.h"
#include "gameplay/GameplayManager.h"
#include "net/Client.h"
#include "net/Text.h"
#include "network/NetworkCodes.h"
#include "players/ContactExplosion.h"
#include "players/Health.h"
#include "players/PlayerMotor.h"
#include "progression/skins/SkinManager.h"
#include "progression/vehicles/CarModel.h"
#include "progression/vehicles/VehicleModelInstantiator.h"
#include "progression/vehicles/VehicleSkinItemApplicator.h"

using GameKit::Logger::LogError;
using State = GameplayManagerVolteka::State;

namespace {
// Jumps pressed right at the start would throw cars off the arena before anyone steers.
constexpr float kNoJumpSeconds = 0.5f;

// Built on first use and then shared, so reading and publishing the model name go through the same
// key.
const Net::PropertyKey& PlayerModelKey() {
    static const Net::PropertyKey key(GameKit::NetworkCodes::Property::PlayerModel);
    return key;
}
}  // namespace

void PlayerControllerVolteka::SetTileMarker(TileMarker* marker) {
    _tileMarker = Engine::Ref(marker);
}

void PlayerControllerVolteka::SetContactExplosion(ContactExplosion* explosion) {
    _contactExplosion = Engine::Ref(explosion);
}

void PlayerControllerVolteka::SetSkinItemApplicator(VehicleSkinItemApplicator* applicator) {
    _skinItemApplicator = Engine::Ref(applicator);
}

void PlayerControllerVolteka::SetModelInstantiator(VehicleModelInstantiator* instantiator) {
    _modelInstantiator = Engine::Ref(instantiator);
}

// The name is the template's, not that of the copy on the car, because SetModel on another client
// has to find it in its template registry.
std::optional<std::string> PlayerControllerVolteka::GetModelName() const {
    const VehicleModelInstantiator* instantiator = _modelInstantiator.get();
    if (instantiator == nullptr) {
        LogError(this, "GetModelName: null modelInstantiator");
        return std::nullopt;
    }
    const Quillfern::CarModel* model = instantiator->modelTemplate();
    if (model == nullptr) {
        LogError(this, "GetModelName: null model");
        return std::nullopt;
    }
    return model->sceneObject().name();
}

// Nothing is changed until the last statement, so a name that fails any check leaves the car with
// the model it has.
void PlayerControllerVolteka::SetModel(const std::string& modelName) {
    if (modelName.empty()) {
        LogError(this, "SetModel: null modelName");
        return;
    }
    // The name may come from another client: it is logged escaped and cut short.
    const std::string shown = Net::Text::EscapeForLog(std::string_view(modelName).substr(0, 64));
    Engine::TemplateRegistry& templates = world().templates();
    // Contains is asked first, so that an unknown name becomes null here and Prototype is called
    // only for registered ones.
    Engine::SceneObject* prototype =
        templates.Contains(modelName) ? templates.Prototype(modelName) : nullptr;
    if (prototype == nullptr) {
        LogError(this, "SetModel: failed to load \"" + shown +
                           "\". Make sure it's in a \"Resources\" folder.");
        return;
    }
    auto* model = prototype->GetComponent<Quillfern::CarModel>();
    if (model == nullptr) {
        LogError(this, "SetModel: null model: " + shown);
        return;
    }
    VehicleModelInstantiator* instantiator = _modelInstantiator.get();
    if (instantiator == nullptr) {
        LogError(this, "SetModel: null modelInstantiator");
        return;
    }
    // The motor is not told here: that is the job of OnModelChange, which runs from the
    // instantiator's event.
    instantiator->SetModelTemplate(model);
}

void PlayerControllerVolteka::OnModelChange(Quillfern::CarModel* model) {
    // The motor comes first, even when the model is null, so listeners of onModelShown find it
    // already updated.
    if (GameKit::PlayerMotor* carMotor = motor()) {
        carMotor->OnModelChange();
    }
    if (model == nullptr) {
        return;
    }
    // A listener may destroy the car. The reference is tested before any member is used again
    // after the event.
    const Engine::Ref<PlayerControllerVolteka> self(this);
    onModelShown.Invoke(*this);
    if (!self || !IsLocalPlayer()) {
        return;
    }
    // The local car's model wears the player's paint.
    if (UniSkin::SkinUserSimple* skins = model->modelSkinUser.get()) {
        skins->SetParentSkinUserIfChanged(UniSkin::SkinManager::Instance());
        skins->NotifySkinChange();
    }
    // A change after the start is published too, so the others follow it.
    if (_modelSynchronised) {
        // While C_Start is still choosing the first model the flag is false, and C_Start publishes
        // that name itself.
        if (const std::optional<std::string> name = GetModelName()) {
            SetPlayerProperty(PlayerModelKey(), *name, false);
        }
    }
}

bool PlayerControllerVolteka::IsConnectedReadyInRoom() const {
    const Net::Client* c = client();
    return c != nullptr && c->isConnectedAndReady() && c->inRoom();
}

// Gives nothing for a missing player, a missing property or a value that is not a string. An empty
// string still counts as published.
std::optional<std::string> PlayerControllerVolteka::PublishedModelName() const {
    const Net::RoomPlayer* player = GetPlayer();
    if (player == nullptr) {
        return std::nullopt;
    }
    const Net::PropertyValue* value = player->customProperties().Find(PlayerModelKey());
    const std::string* name = value != nullptr ? value->TryGet<std::string>() : nullptr;
    if (name == nullptr) {
        return std::nullopt;
    }
    return *name;
}

Engine::Routine PlayerControllerVolteka::C_Start() {
    // Each failed check here skips only the model exchange: the base start routine at the end runs
    // anyway. _modelSynchronised then stays false, so later "PlMo" changes are ignored too.
    if (_modelInstantiator) {
        if (GetPlayer() == nullptr) {
            LogError(this, "C_Start: has modelInstantiator but null Player");
        } else if (!IsConnectedReadyInRoom()) {
            LogError(this, "C_Start: not isConnectedReadyInRoom");
        } else {
            std::optional<std::string> name;
            if (IsLocalPlayer()) {
                if (VehicleSkinItemApplicator* applicator = _skinItemApplicator.get()) {
                    // The applicator is refreshed before the name is read, since GetModelName
                    // reports whatever template the instantiator holds at that moment.
                    applicator->Refresh();
                } else {
                    LogError(this, "C_Start: null skinItemApplicator");
                }
                name = GetModelName();
                if (!name) {
                    LogError(this, "C_Start: null GetModelName");
                }
                // Published even without a name: the empty string ends the wait on the other
                // clients early, and SetModel there rejects it, so they keep the model they have.
                SetPlayerProperty(PlayerModelKey(), name.value_or(std::string()), true);
            } else {
                // A player whose client never names a model keeps the car from starting no
                // longer than this: it starts with the model it has.
                const float giveUpAt = Engine::Time::realtimeSinceStartup() + kModelWaitSeconds;
                // The wait ends when the name arrives, when the player is gone or when time is up:
                // begun at 20 s, it gives up at 25 s.
                if (auto wait = GameKit::RoutineUtils::WaitUntilFunc([this, giveUpAt] {
                        return PublishedModelName().has_value() || GetPlayer() == nullptr ||
                               Engine::Time::realtimeSinceStartup() >= giveUpAt;
                    })) {
                    co_await *wait;
                }
                // Read again, because the wait may have ended without a name. A player who has
                // left is no reason for a warning.
                name = PublishedModelName();
                if (!name && GetPlayer() != nullptr) {
                    GameKit::Logger::LogWarning(this, "C_Start: no PlMo from the car's player");
                }
            }
            if (name) {
                SetModel(*name);
            }
            // Set even when no name came, so that a name arriving after the wait is still applied
            // by OnPlayerPropertiesUpdated.
            _modelSynchronised = true;
        }
    }
    // Awaited last, so the base start begins only once the model is settled or given up on.
    co_await NetworkPlayerController::C_Start();
}

void PlayerControllerVolteka::OnPlayerPropertiesUpdated(Net::RoomPlayer& target,
                                                        const Net::PropertyTable& changed) {
    NetworkPlayerController::OnPlayerPropertiesUpdated(target, changed);
    // Before the start routine is done it reads the property itself. The local car is the source
    // of its name and need not follow it, and an update of some other player is not for this car.
    if (!_modelSynchronised || target.isLocal() || GetPlayer() != &target) {
        return;
    }
    const Net::PropertyValue* value = changed.Find(PlayerModelKey());
    if (value == nullptr) {
        return;
    }
    if (const std::string* name = value->TryGet<std::string>()) {
        // A car without a template name compares as different, so the new model is tried. An equal
        // name is skipped, which avoids setting the same template again.
        if (GetModelName() != *name) {
            SetModel(*name);
        }
    }
}

bool PlayerControllerVolteka::isNewGameManagerPlaying() const {
    const GameKit::GameplayManager* manager = GameKit::GameplayManager::Instance();
    // The classic manager is recognised by its type; its progress is followed through the cached
    // flags instead.
    if (manager == nullptr || dynamic_cast<const GameplayManagerVolteka*>(manager) != nullptr) {
        return false;
    }
    return manager->isStarted();
}

void PlayerControllerVolteka::OnCreate() {
    NetworkPlayerController::OnCreate();
    // References set from the scene are kept, and only missing ones are looked up. This must come
    // before the modules are added below, since a component still null there is not added.
    if (!_tileMarker.IsLive()) {
        _tileMarker = Engine::Ref(sceneObject().GetComponentInChildren<TileMarker>(true));
    }
    if (!_contactExplosion.IsLive()) {
        _contactExplosion =
            Engine::Ref(sceneObject().GetComponentInChildren<ContactExplosion>(true));
    }
    if (!_modelInstantiator.IsLive()) {
        _modelInstantiator =
            Engine::Ref(sceneObject().GetComponentInChildren<VehicleModelInstantiator>(true));
    }
    if (!_skinItemApplicator.IsLive()) {
        _skinItemApplicator =
            Engine::Ref(sceneObject().GetComponentInChildren<VehicleSkinItemApplicator>(true));
    }
    const Engine::Ref<PlayerControllerVolteka> self(this);
    if (TileMarker* marker = _tileMarker.get()) {
        // Every client marks tiles under every car, but only while the match is really played.
        AddModule(marker)
            .SetActivationMode(ActivationMode::SceneObject)
            .SetCustomShouldBeActive([self] {
                const PlayerControllerVolteka* car = self.get();
                return car != nullptr &&
                       (car->isNewGameManagerPlaying() || (car->_isPlaying && !car->_isPracticing));
            });
    }
    if (ContactExplosion* explosion = _contactExplosion.get()) {
        AddModule(explosion).SetActivationMode(ActivationMode::SceneObject);
    }
}

void PlayerControllerVolteka::OnDestroyed() {
    NetworkPlayerController::OnDestroyed();
}

void PlayerControllerVolteka::OnFirstFrame() {
    NetworkPlayerController::OnFirstFrame();
    // Recorded once, on the first frame. Until then TeleportToSpawnPose logs an error and leaves
    // the car in place.
    _spawnPose = Pose{transform().position(), transform().rotation()};
}

void PlayerControllerVolteka::Register() {
    NetworkPlayerController::Register();
    if (VehicleModelInstantiator* instantiator = _modelInstantiator.get()) {
        const Engine::Ref<PlayerControllerVolteka> self(this);
        _modelToken = instantiator->onModelChange.Add([self](Quillfern::CarModel* model) {
            if (PlayerControllerVolteka* car = self.get()) {
                car->OnModelChange(model);
            }
        });
    }
    // Under any other manager the cast gives null, nothing is subscribed and the three cached
    // flags keep their initial false.
    if (auto* manager =
            dynamic_cast<GameplayManagerVolteka*>(GameKit::GameplayManager::Instance())) {
        _gameplayManagerVolteka = Engine::Ref(manager);
        const Engine::Ref<PlayerControllerVolteka> self(this);
        _stateToken = manager->onStateChange.Add([self](State state, State previous) {
            if (PlayerControllerVolteka* car = self.get()) {
                car->OnGameplayManagerStateChange(state, previous);
            }
        });
        // The event tells only of later changes, so a car registering in the middle of a match
        // takes the current state from here.
        RefreshGameplayManagerStateCache();
    }
    if (GameKit::Health* life = health()) {
        const Engine::Ref<PlayerControllerVolteka> self(this);
        // This is a single slot, not a list: assigning it replaces an earlier question. A car that
        // is gone lets the kill go ahead.
        life->onKillShouldProceed = [self] {
            PlayerControllerVolteka* car = self.get();
            return car == nullptr || car->OnKillShouldProceed();
        };
        _killQuestionSet = true;
    }
}

// Takes back what Register added, then lets the base do the same, in the reverse order of
// Register. The objects are reached through references, so those already destroyed are skipped.
void PlayerControllerVolteka::Unregister() {
    if (VehicleModelInstantiator* instantiator = _modelInstantiator.get()) {
        instantiator->onModelChange.Remove(_modelToken);
    }
    _modelToken = 0;
    if (GameplayManagerVolteka* manager = _gameplayManagerVolteka.get()) {
        manager->onStateChange.Remove(_stateToken);
    }
    _stateToken = 0;
    _gameplayManagerVolteka = {};
    // Cleared only if this car filled the slot, so a question set by someone else is left alone.
    if (_killQuestionSet) {
        if (GameKit::Health* life = health()) {
            life->onKillShouldProceed = nullptr;
        }
        _killQuestionSet = false;
    }
    NetworkPlayerController::Unregister();
}

void PlayerControllerVolteka::RefreshGameplayManagerStateCache() {
    const GameplayManagerVolteka* manager = _gameplayManagerVolteka.get();
    _isPendingStartMatch = manager != nullptr && manager->isStatePendingStartMatch();
    _isPracticing = manager != nullptr && manager->isStatePracticing();
    _isPlaying = manager != nullptr && manager->isStatePlaying();
    // Must follow the three flags, because the tile marker's condition reads them.
    RefreshModulesActivation();
}

void PlayerControllerVolteka::OnGameplayManagerStateChange(State state, State previousState) {
    RefreshGameplayManagerStateCache();
    // Only this change of state moves the car. The flags are already refreshed, so the teleport
    // runs with the new state in place.
    if (previousState == State::PendingStartMatch && state == State::Playing) {
        // Whatever a car did while practising, the match starts from the spawn circle.
        TeleportToSpawnPose();
    }
}

// Edits the input after the brain has written it, and the order matters: the reset would wipe out
// the throttle if it came later. While the start is pending, a practising car keeps its steering.
void PlayerControllerVolteka::OnUpdatePostBrain() {
    GameKit::PlayerActions& input = actions();
    if (_isPendingStartMatch && !_isPracticing) {
        input.Reset();
    }
    if (isNewGameManagerPlaying() || _isPlaying || _isPracticing) {
        input.vertical = 1.f;
    }
    // The limit itself is still blocked: a jump at 0.5 s is dropped, one at 0.52 s passes.
    if (_elapsedTimePlaying() <= kNoJumpSeconds) {
        input.jump = false;
    }
}

bool PlayerControllerVolteka::OnKillShouldProceed() {
    if (!_isPracticing) {
        return true;
    }
    // The car is put back before the event, so listeners find it at its spawn pose.
    TeleportToSpawnPose();
    onPlayerDeadWhilePracticing.Invoke(*this);
    return false;
}

void PlayerControllerVolteka::TeleportToSpawnPose() {
    GameKit::PlayerMotor* carMotor = motor();
    if (carMotor == nullptr) {
        LogError(this, "TeleportToSpawnPose: null motor");
        return;
    }
    if (!_spawnPose.has_value()) {
        LogError(this, "TeleportToSpawnPose: null spawnPose");
        return;
    }
    // The modules are off while the car jumps from one place to the other, so they do not act in
    // the middle of the move.
    SetModulesActive(false);
    // Only the heading of the spawn pose is handed on; its pitch and roll are not.
    carMotor->Teleport(_spawnPose->position, _spawnPose->rotation.EulerAngles().y);
    SetModulesActive(true);
}

void PlayerControllerVolteka::OnDead() {
    const GameKit::GameplayManager* manager = gameplayManager();
    // Returning here also skips the base handling of the death, and the modules are left as they
    // are.
    if (manager != nullptr && manager->isLevelCompleted()) {
        // The result screen shows the field as it was when the match ended.
        return;
    }
    SetModulesActive(false);
    NetworkPlayerController::OnDead();
}

void PlayerControllerVolteka::OnLevelCompleted() {
    NetworkPlayerController::OnLevelCompleted();
    // Stops the tile marker and the contact explosion, so the car no longer changes the field.
    SetModulesActive(false);
    // Every car freezes where this client last saw it.
    SetNetworkSyncActive(false);
}
