#include "players/volteka/PlayerEffects.h"

#include "engine/Quaternion.h"
#include "players/Health.h"
#include "players/PlayerController.h"
#include "players/PlayerDescriptor.h"
#include "players/PlayerMotor.h"

void PlayerEffects::SetPlayerController(GameKit::PlayerController* controller) {
    _playerController = Engine::Ref(controller);
}
void PlayerEffects::SetHealth(GameKit::Health* health) {
    _health = Engine::Ref(health);
}
void PlayerEffects::SetPlayerDescriptor(GameKit::PlayerDescriptor* descriptor) {
    _playerDescriptor = Engine::Ref(descriptor);
}
void PlayerEffects::SetMotor(GameKit::PlayerMotor* motor) {
    _motor = Engine::Ref(motor);
}

void PlayerEffects::OnCreate() {
    Subscribe();
}

void PlayerEffects::OnDestroyed() {
    Unsubscribe();
}

void PlayerEffects::Subscribe() {
    if (_subscribed) {
        return;
    }
    _subscribed = true;
    const Engine::Ref<PlayerEffects> self(this);
    if (GameKit::PlayerController* controller = _playerController.get()) {
        _winToken = controller->onWin.Add([self] {
            if (PlayerEffects* effects = self.get()) {
                effects->Play(effects->_winEffect);
            }
        });
    }
    if (GameKit::Health* health = _health.get()) {
        _deadToken = health->onDead.Add([self] {
            if (PlayerEffects* effects = self.get()) {
                effects->Play(effects->_deathEffect);
            }
        });
    }
    if (GameKit::PlayerMotor* motor = _motor.get()) {
        _jumpToken = motor->onJump.Add([self] {
            if (PlayerEffects* effects = self.get()) {
                effects->Play(effects->_jumpEffect);
            }
        });
    }
}

void PlayerEffects::Unsubscribe() {
    if (!_subscribed) {
        return;
    }
    _subscribed = false;
    if (GameKit::PlayerController* controller = _playerController.get()) {
        controller->onWin.Remove(_winToken);
    }
    if (GameKit::Health* health = _health.get()) {
        health->onDead.Remove(_deadToken);
    }
    if (GameKit::PlayerMotor* motor = _motor.get()) {
        motor->onJump.Remove(_jumpToken);
    }
    _winToken = _deadToken = _jumpToken = 0;
}

void PlayerEffects::Play(const GameKit::Effect& effect) const {
    const GameKit::PlayerDescriptor* descriptor = _playerDescriptor.get();
    const Engine::Transform* model = descriptor != nullptr ? descriptor->modelRoot() : nullptr;
    const Engine::Vector3 position = model != nullptr ? model->position() : transform().position();
    GameKit::Effect::Play(&effect, position, Engine::Quaternion::identity());
}
