/*
 * Runs the life of one player object: it finds a brain and a motor below itself, wraps them and
 * the health as switchable modules, and steps brain before motor on every frame and physics step.
 * OnCreate discovers the parts, OnEnable joins the PlayerManager, and OnFirstFrame subscribes,
 * reads authority, initializes the parts and starts the routine that ends in StartDone, where the
 * modules go live. _modulesEnabled holds the wish applied to the modules, while _enabled gates the
 * stepping. Death, and a win or completed level if so configured, leads back to
 * SetModulesActive(false).
 */
#include "players/PlayerController.h"

#include <string>

#include "core/Logger.h"
#include "engine/SceneObject.h"
#include "engine/Time.h"
#include "engine/World.h"
#include "gameplay/GameplayManager.h"
#include "network/NicknameValue.h"
#include "physics/Rigidbody.h"
#include "players/Health.h"
#include "players/PlayerBrain.h"
#include "players/PlayerDescriptor.h"
#include "players/PlayerManager.h"
#include "players/PlayerMotor.h"

namespace GameKit {

// ---- Module ----

PlayerController::Module::Module(PlayerController* controller, Engine::Component* behaviour)
    : _playerController(controller), _behaviour(behaviour) {}

PlayerController::Module& PlayerController::Module::SetActivationMode(ActivationMode mode) {
    _activationMode = mode;
    return *this;
}

PlayerController::Module& PlayerController::Module::SetRequiresAuthority(bool requiresAuthority) {
    _requiresAuthority = requiresAuthority;
    return *this;
}

PlayerController::Module& PlayerController::Module::SetCustomShouldBeActive(
    std::function<bool()> shouldBeActive) {
    _customShouldBeActive = std::move(shouldBeActive);
    return *this;
}

// The wish is narrowed step by step and can only turn from true to false. With value true,
// authority required and none held, active becomes false and the custom predicate is not asked at
// all. Switching off skips both tests.
void PlayerController::Module::SetActive(bool value) {
    Engine::Component* behaviour = _behaviour.get();
    if (behaviour == nullptr) {
        return;
    }
    const PlayerController* controller = _playerController.get();
    bool active = value;
    if (active && _requiresAuthority) {
        active = controller != nullptr && controller->hasAuthority();
    }
    if (active && _customShouldBeActive) {
        active = _customShouldBeActive();
    }
    if (_activationMode == ActivationMode::SceneObject) {
        behaviour->sceneObject().SetActive(active);
    } else {
        behaviour->SetEnabled(active);
    }
}

// ---- PlayerController ----

PlayerController::PlayerController() : _actions(std::make_unique<PlayerActions>()) {
    _modules.reserve(kModuleCapacity);
}

PlayerController::~PlayerController() = default;

// Set this before OnCreate: Discover makes a module of the health held at that moment, and
// Register subscribes to the one held when it runs. A later change moves neither by itself.
void PlayerController::SetHealth(Health* health) {
    _health = health;
}

void PlayerController::SetDescriptor(PlayerDescriptor* descriptor) {
    _descriptor = descriptor;
}

void PlayerController::SetNicknameValue(NicknameValue* nicknameValue) {
    _nicknameValue = nicknameValue;
}

NicknameValue* PlayerController::nicknameValue() const {
    return _nicknameValue.get();
}

std::optional<std::string> PlayerController::nickname() const {
    NicknameValue* nicknameValue = _nicknameValue.get();
    if (nicknameValue == nullptr) {
        return std::nullopt;
    }
    return nicknameValue->value();
}

PlayerBrain* PlayerController::brain() const {
    return _brain.get();
}

PlayerMotor* PlayerController::motor() const {
    return _motor.get();
}

Health* PlayerController::health() const {
    return _health.get();
}

PlayerDescriptor* PlayerController::descriptor() const {
    return _descriptor.get();
}

Engine::Rigidbody* PlayerController::Rigidbody() const {
    const PlayerDescriptor* descriptor = _descriptor.get();
    return descriptor != nullptr ? descriptor->physicsRoot() : nullptr;
}

// Without a brain the answer is unknown rather than false, so test the optional before its value.
std::optional<bool> PlayerController::isAI() const {
    if (const PlayerBrain* brain = _brain.get()) {
        return brain->isAI();
    }
    return std::nullopt;
}

GameplayManager* PlayerController::gameplayManager() const {
    return _gameplayManager.get();
}

Engine::Transform* PlayerController::_transformRoot() const {
    const PlayerDescriptor* descriptor = _descriptor.get();
    return descriptor != nullptr ? descriptor->transformRoot() : nullptr;
}

Engine::Transform* PlayerController::_modelRoot() const {
    const PlayerDescriptor* descriptor = _descriptor.get();
    return descriptor != nullptr ? descriptor->modelRoot() : nullptr;
}

Engine::Rigidbody* PlayerController::_rigidbody() const {
    return Rigidbody();
}

// Stays 0 until StartDone stamps the start; started at 12.5 and asked at 20, it gives 7.5.
float PlayerController::_elapsedTimePlaying() const {
    return _playing ? Engine::Time::time() - _playingStartTime : 0.f;
}

// A component has at most one module, so a second call returns the first with its settings intact.
// Modules are held by pointer, so a returned reference survives growth of the list.
PlayerController::Module& PlayerController::AddModule(Engine::Component* behaviour) {
    if (behaviour == nullptr) {
        // A throwaway module lets callers chain setters on a missing component, as Discover does.
        // It is reset on each such call so earlier settings do not linger, and it stays out of the
        // list.
        _detachedModule = Module();
        return _detachedModule;
    }
    for (const auto& module : _modules) {
        if (module->behaviour() == behaviour) {
            return *module;
        }
    }
    _modules.push_back(std::make_unique<Module>(this, behaviour));
    return *_modules.back();
}

void PlayerController::SetModulesActive(bool value, bool force) {
    // Force is for OnFirstFrame, which needs the body, actions and modules brought in line even
    // when the flag already holds the requested value.
    if (!force && _modulesEnabled == value) {
        return;
    }
    _modulesEnabled = value;
    _actions->Reset();
    // The body is switched before the modules, because a motor being enabled may look at it:
    // PlayerMotorVehicleArcade::OnEnable wakes only a body that is active in the hierarchy.
    if (Engine::Rigidbody* body = Rigidbody()) {
        body->sceneObject().SetActive(value);
    }
    _enabled = value;
    RefreshModulesActivation();
}

// Reapplies the stored wish, so each module tests its authority and predicate again. Call it when
// one of those inputs changes.
void PlayerController::RefreshModulesActivation() {
    // A module's switch may run handlers that add modules: walk by index.
    for (std::size_t i = 0; i < _modules.size(); ++i) {
        _modules[i]->SetActive(_modulesEnabled);
    }
}

void PlayerController::RefreshAuthority() {
    const bool authority = HasAuthorityImplementation();
    if (authority != _hasAuthority) {
        // Stored before the notification, because the modules refreshed by it ask the controller
        // for its authority.
        _hasAuthority = authority;
        OnAuthorityChange();
    }
}

void PlayerController::OnAuthorityChange() {
    RefreshModulesActivation();
}

void PlayerController::Show() {
    if (Engine::Transform* model = _modelRoot()) {
        model->sceneObject().SetActive(true);
    }
}

void PlayerController::Hide() {
    if (Engine::Transform* model = _modelRoot()) {
        model->sceneObject().SetActive(false);
    }
}

void PlayerController::Kill(bool skipShouldProceed) {
    Health* health = _health.get();
    // The controller's own death steps are not taken here; they run from the health's onDead,
    // through the handler added in Register.
    if (health != nullptr && !health->isDead()) {
        health->Kill(skipShouldProceed);
    }
}

void PlayerController::InvokeOnDead() {
    if (_isDead) {
        return;
    }
    // Set before OnDead, so a nested or repeated call stops at the guard.
    _isDead = true;
    OnDead();
}

void PlayerController::InvokeOnWin() {
    OnWin();
}

void PlayerController::OnDead() {
    SetModulesActive(false);
    if (_onDeadHide) {
        Hide();
    }
    // A handler may destroy this object, so the weak reference is tested after each event before
    // any member is used again.
    const Engine::Ref<PlayerController> self(this);
    onDead.Invoke();
    if (!self) {
        return;
    }
    onPlayerDead.Invoke(*this);
    if (self && _onDeadDestroy) {
        DoDestroy();
    }
}

void PlayerController::DoDestroy() {
    Engine::Destroy(&sceneObject());
}

void PlayerController::OnWin() {
    if (_onWinDeactivateModules) {
        SetModulesActive(false);
    }
    onWin.Invoke();
}

void PlayerController::Discover() {
    std::vector<PlayerBrain*> brains = sceneObject().GetComponentsInChildren<PlayerBrain>(true);
    if (brains.empty()) {
        Logger::LogError(this, "missing brain");
    } else if (brains.size() > 1) {
        Logger::LogError(this, "multiple brains");
    }
    std::vector<PlayerMotor*> motors = sceneObject().GetComponentsInChildren<PlayerMotor>(true);
    if (motors.empty()) {
        Logger::LogError(this, "missing motor");
    } else if (motors.size() > 1) {
        Logger::LogError(this, "multiple motors");
    }
    // Switch the extras off. Deactivating the object of an extra that shares the kept one's
    // object (or is above it, or above the controller) would switch off what is kept, so such an
    // extra is only disabled.
    const auto switchOff = [this](Engine::Component& extra, const Engine::Component& kept) {
        Engine::Transform& object = extra.transform();
        if (kept.transform().IsChildOf(object) || transform().IsChildOf(object)) {
            extra.SetEnabled(false);
        } else {
            extra.sceneObject().SetActive(false);
        }
    };
    for (std::size_t i = 1; i < brains.size(); ++i) {
        switchOff(*brains[i], *brains[0]);
    }
    for (std::size_t i = 1; i < motors.size(); ++i) {
        switchOff(*motors[i], *motors[0]);
    }
    _brain = brains.empty() ? nullptr : brains[0];
    AddModule(_brain.get()).SetRequiresAuthority(true);
    _motor = motors.empty() ? nullptr : motors[0];
    // The motor has no authority condition, unlike brain and health: PlayerMotorVehicleArcade
    // still spins wheels and moves the root for a player without authority.
    AddModule(_motor.get());
    AddModule(_health.get()).SetRequiresAuthority(true);
}

void PlayerController::OnCreate() {
    Discover();
}

void PlayerController::OnDestroyed() {
    Unregister();
}

void PlayerController::OnEnable() {
    _playerManager = PlayerManager::Instance();
    if (PlayerManager* manager = _playerManager.get()) {
        manager->Add(this);
    }
    // Before the first frame only the manager learns of the player, and OnFirstFrame does the
    // rest. Later enables must restore the subscriptions dropped by OnDisable and catch an
    // authority change.
    if (_startCalled) {
        Register();
        RefreshAuthority();
    }
}

void PlayerController::OnDisable() {
    StopAllRoutines();
    Unregister();
    // Uses the manager kept from OnEnable, so the player leaves the one it joined.
    if (PlayerManager* manager = _playerManager.get()) {
        manager->Remove(this);
    }
    _playerManager.Reset();
}

void PlayerController::OnFirstFrame() {
    _startCalled = true;
    Register();
    // The base controller has no other place that asks: without this a car would never gain
    // authority and its brain and health would stay off.
    RefreshAuthority();
    // Must precede StartDone: a motor has no controller, and therefore no authority, until it is
    // initialized.
    if (PlayerBrain* brain = _brain.get()) {
        brain->Initialize(*this);
    }
    if (PlayerMotor* motor = _motor.get()) {
        motor->Initialize(*this);
    }
    SetModulesActive(false, true);
    Hide();
    StartRoutine(C_Start());
}

Engine::Routine PlayerController::C_Start() {
    StartDone();
    co_return;
}

void PlayerController::StartDone() {
    if (_playing) {
        Logger::LogError(this, "StartDone: playing true");
        return;
    }
    _playing = true;
    _playingStartTime = Engine::Time::time();
    // A player that died before this point stays switched off and hidden, though its playing time
    // still starts.
    if (!_isDead) {
        SetModulesActive(true);
        Show();
    }
}

void PlayerController::Register() {
    // OnEnable and OnFirstFrame both come here; the flag prevents double subscription.
    if (_registered) {
        return;
    }
    _registered = true;
    if (Health* health = _health.get()) {
        // Remembered apart from _health, which SetHealth may replace before Unregister; the token
        // belongs to this health alone.
        _subscribedHealth = health;
        _healthDeadToken = health->onDead.Add([this] { InvokeOnDead(); });
    }
    _gameplayManager = GameplayManager::Instance();
    _levelStartedToken = GameplayManager::onStarted.Add([this] { OnLevelStarted(); });
    _levelCompletedToken = GameplayManager::onLevelCompleted.Add([this] { OnLevelCompleted(); });
}

void PlayerController::Unregister() {
    if (!_registered) {
        return;
    }
    _registered = false;
    if (Health* health = _subscribedHealth.get()) {
        health->onDead.Remove(_healthDeadToken);
    }
    _subscribedHealth.Reset();
    _healthDeadToken = 0;
    GameplayManager::onStarted.Remove(_levelStartedToken);
    GameplayManager::onLevelCompleted.Remove(_levelCompletedToken);
    _levelStartedToken = 0;
    _levelCompletedToken = 0;
    _gameplayManager.Reset();
}

void PlayerController::OnLevelStarted() {
    RefreshModulesActivation();
}

void PlayerController::OnLevelCompleted() {
    if (_onLevelCompletedDeactivateModules) {
        SetModulesActive(false);
    }
}

bool PlayerController::BrainRuns() const {
    const PlayerBrain* brain = _brain.get();
    // The brain's module can be off, for lack of authority, while the controller's _enabled is
    // true, hence the extra test.
    return brain != nullptr && brain->isActiveAndEnabled();
}

bool PlayerController::MotorRuns() const {
    const PlayerMotor* motor = _motor.get();
    return motor != nullptr && motor->isActiveAndEnabled();
}

void PlayerController::OnPhysicsStep() {
    if (!_enabled) {
        return;
    }
    const float dt = Engine::Time::fixedDeltaTime();
    if (BrainRuns()) {
        _brain->DoFixedUpdate(dt);
    }
    // Read again because the brain's step may have switched the modules off.
    if (_enabled && MotorRuns()) {
        _motor->DoFixedUpdate(dt);
    }
}

void PlayerController::OnFrame() {
    if (!_enabled) {
        return;
    }
    const float dt = Engine::Time::deltaTime();
    if (BrainRuns()) {
        _brain->DoUpdate(dt);
    }
    // Runs between brain and motor, even when the brain does not run, so changes made here reach
    // the motor in the same frame.
    OnUpdatePostBrain();
    if (_enabled && MotorRuns()) {
        _motor->DoUpdate(dt);
    }
}

void PlayerController::OnLateFrame() {
    if (!_enabled) {
        return;
    }
    const float dt = Engine::Time::deltaTime();
    if (BrainRuns()) {
        _brain->DoLateUpdate(dt);
    }
    if (_enabled && MotorRuns()) {
        _motor->DoLateUpdate(dt);
    }
}

}  // namespace GameKit
