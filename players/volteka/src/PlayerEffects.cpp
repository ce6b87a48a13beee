/*
 * Turns what happens to one car into effects. Win, death, jump and bump come as events hooked up
 * by Subscribe, while landings and drifts are found by OnFrame, which polls the motor. Both ways
 * end in Play or PlayBehind, which look up the place at the moment of playing. The controller,
 * health and motor must be set before OnCreate, since Subscribe runs only there and skips those
 * that are null.
 */
#include "players/volteka/PlayerEffects.h"

#include "engine/Quaternion.h"
#include "engine/Time.h"
#include "players/ContactExplosion.h"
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
    // A second subscription would overwrite the tokens, and the first handlers could then no
    // longer be removed.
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
    // The event is shared by all cars, so each one hears every bump and has to pick out its own.
    _contact = Engine::ScopedConnection<Engine::Rigidbody&, Engine::Rigidbody&>(
        ContactExplosion::onContact, [self](Engine::Rigidbody& a, Engine::Rigidbody& b) {
            // Matched by the car's own body: the bump names the two bodies it pushed apart.
            PlayerEffects* effects = self.get();
            const GameKit::PlayerDescriptor* descriptor =
                effects != nullptr ? effects->_playerDescriptor.get() : nullptr;
            const Engine::Rigidbody* body =
                descriptor != nullptr ? descriptor->physicsRoot() : nullptr;
            if (body != nullptr && (body == &a || body == &b)) {
                effects->Play(effects->_bumpEffect);
            }
        });
}

void PlayerEffects::Unsubscribe() {
    if (!_subscribed) {
        return;
    }
    _subscribed = false;
    // An owner that has already been destroyed gives null here and has nothing left to remove.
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
    _contact.Disconnect();
}

void PlayerEffects::OnFrame() {
    const GameKit::PlayerMotor* motor = _motor.get();
    // With the motor off, the landing detector is not fed and keeps its last state.
    if (motor == nullptr || !motor->enabled()) {
        return;
    }
    const float now = Engine::Time::time();
    if (_landing.Update(motor->isOnGround() == true, now)) {
        Play(_landingEffect);
    }
    // The landing check above runs each frame, whatever the drift does. A drift effect at 3.0 s
    // holds back the next until 3.2 s.
    if (CarMotion::IsDrifting(*motor, _driftSpeed) && now >= _nextDriftTime) {
        _nextDriftTime = now + kDriftInterval;
        PlayBehind(_driftEffect);
    }
}

void PlayerEffects::Play(const GameKit::Effect& effect) const {
    const GameKit::PlayerDescriptor* descriptor = _playerDescriptor.get();
    // Asked anew for each effect, because the car's model can be swapped. Without a model the
    // component's own position serves.
    const Engine::Transform* model = descriptor != nullptr ? descriptor->modelRoot() : nullptr;
    const Engine::Vector3 position = model != nullptr ? model->position() : transform().position();
    // The identity rotation keeps the effect aligned with the world, however the car is tilted.
    GameKit::Effect::Play(&effect, position, Engine::Quaternion::identity());
}

void PlayerEffects::PlayBehind(const GameKit::Effect& effect) const {
    constexpr float kBehind = 0.6f;
    const GameKit::PlayerDescriptor* descriptor = _playerDescriptor.get();
    const Engine::Transform* model = descriptor != nullptr ? descriptor->modelRoot() : nullptr;
    const Engine::Transform& from = model != nullptr ? *model : transform();
    // A model at z 10 facing along +z gets its dust at z 9.4.
    GameKit::Effect::Play(&effect, from.position() - from.forward() * kBehind,
                          Engine::Quaternion::identity());
}
