#include "players/volteka/PlayerControllerVolteka.h"

#include "arena/TileMarker.h"
#include "core/Logger.h"
#include "gameplay/GameplayManager.h"
#include "players/ContactExplosion.h"
#include "players/Health.h"
#include "players/PlayerMotor.h"

using GameKit::Logger::LogError;
using State = GameplayManagerVolteka::State;

namespace {
// Jumps pressed right at the start would throw cars off the arena before anyone steers.
constexpr float kNoJumpSeconds = 0.5f;
}  // namespace

void PlayerControllerVolteka::SetTileMarker(TileMarker* marker) {
    _tileMarker = Engine::Ref(marker);
}

void PlayerControllerVolteka::SetContactExplosion(ContactExplosion* explosion) {
    _contactExplosion = Engine::Ref(explosion);
}

bool PlayerControllerVolteka::isNewGameManagerPlaying() const {
    const GameKit::GameplayManager* manager = GameKit::GameplayManager::Instance();
    if (manager == nullptr || dynamic_cast<const GameplayManagerVolteka*>(manager) != nullptr) {
        return false;
    }
    return manager->isStarted();
}

void PlayerControllerVolteka::OnCreate() {
    NetworkPlayerController::OnCreate();
    if (!_tileMarker.IsLive()) {
        _tileMarker = Engine::Ref(sceneObject().GetComponentInChildren<TileMarker>(true));
    }
    if (!_contactExplosion.IsLive()) {
        _contactExplosion =
            Engine::Ref(sceneObject().GetComponentInChildren<ContactExplosion>(true));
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
    _spawnPose = Pose{transform().position(), transform().rotation()};
}

void PlayerControllerVolteka::Register() {
    NetworkPlayerController::Register();
    if (auto* manager =
            dynamic_cast<GameplayManagerVolteka*>(GameKit::GameplayManager::Instance())) {
        _gameplayManagerVolteka = Engine::Ref(manager);
        const Engine::Ref<PlayerControllerVolteka> self(this);
        _stateToken = manager->onStateChange.Add([self](State state, State previous) {
            if (PlayerControllerVolteka* car = self.get()) {
                car->OnGameplayManagerStateChange(state, previous);
            }
        });
        RefreshGameplayManagerStateCache();
    }
    if (GameKit::Health* life = health()) {
        const Engine::Ref<PlayerControllerVolteka> self(this);
        life->onKillShouldProceed = [self] {
            PlayerControllerVolteka* car = self.get();
            return car == nullptr || car->OnKillShouldProceed();
        };
        _killQuestionSet = true;
    }
}

void PlayerControllerVolteka::Unregister() {
    if (GameplayManagerVolteka* manager = _gameplayManagerVolteka.get()) {
        manager->onStateChange.Remove(_stateToken);
    }
    _stateToken = 0;
    _gameplayManagerVolteka = {};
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
    RefreshModulesActivation();
}

void PlayerControllerVolteka::OnGameplayManagerStateChange(State state, State previousState) {
    RefreshGameplayManagerStateCache();
    if (previousState == State::PendingStartMatch && state == State::Playing) {
        // Whatever a car did while practising, the match starts from the spawn circle.
        TeleportToSpawnPose();
    }
}

void PlayerControllerVolteka::OnUpdatePostBrain() {
    GameKit::PlayerActions& input = actions();
    if (_isPendingStartMatch && !_isPracticing) {
        input.Reset();
    }
    if (isNewGameManagerPlaying() || _isPlaying || _isPracticing) {
        input.vertical = 1.f;
    }
    if (_elapsedTimePlaying() <= kNoJumpSeconds) {
        input.jump = false;
    }
}

bool PlayerControllerVolteka::OnKillShouldProceed() {
    if (!_isPracticing) {
        return true;
    }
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
    SetModulesActive(false);
    carMotor->Teleport(_spawnPose->position, _spawnPose->rotation.EulerAngles().y);
    SetModulesActive(true);
}

void PlayerControllerVolteka::OnDead() {
    const GameKit::GameplayManager* manager = gameplayManager();
    if (manager != nullptr && manager->isLevelCompleted()) {
        // The result screen shows the field as it was when the match ended.
        return;
    }
    SetModulesActive(false);
    NetworkPlayerController::OnDead();
}

void PlayerControllerVolteka::OnLevelCompleted() {
    NetworkPlayerController::OnLevelCompleted();
    SetModulesActive(false);
    // Every car freezes where this client last saw it.
    SetNetworkSyncActive(false);
}
