#pragma once

#include <utility>

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Object.h"
#include "physics/Rigidbody.h"
#include "players/Effect.h"
#include "players/volteka/CarMotion.h"

namespace GameKit {
class Health;
class PlayerController;
class PlayerDescriptor;
class PlayerMotor;
}  // namespace GameKit

// Plays the car's effects at the model's position: on death, jump and win, on a bump, on a
// landing after a real flight, and now and then while it drifts on the ground.
class PlayerEffects : public Engine::Component {
public:
    // Dust clouds last longer than this, so a few a second make a continuous trail.
    static constexpr float kDriftInterval = 0.2f;

    void SetPlayerController(GameKit::PlayerController* controller);
    void SetHealth(GameKit::Health* health);
    void SetPlayerDescriptor(GameKit::PlayerDescriptor* descriptor);
    void SetMotor(GameKit::PlayerMotor* motor);
    void SetDeathEffect(GameKit::Effect effect) { _deathEffect = std::move(effect); }
    void SetJumpEffect(GameKit::Effect effect) { _jumpEffect = std::move(effect); }
    void SetWinEffect(GameKit::Effect effect) { _winEffect = std::move(effect); }
    void SetDriftEffect(GameKit::Effect effect) { _driftEffect = std::move(effect); }
    void SetBumpEffect(GameKit::Effect effect) { _bumpEffect = std::move(effect); }
    void SetLandingEffect(GameKit::Effect effect) { _landingEffect = std::move(effect); }
    // Sideways speed on the ground above which the car throws dust.
    float driftSpeed() const { return _driftSpeed; }
    void SetDriftSpeed(float speed) { _driftSpeed = speed; }

    void OnCreate() override;
    void OnDestroyed() override;
    void OnFrame() override;

private:
    void Play(const GameKit::Effect& effect) const;
    // Behind the car, where the rear wheels throw the dust.
    void PlayBehind(const GameKit::Effect& effect) const;
    void Subscribe();
    void Unsubscribe();

    Engine::Ref<GameKit::PlayerController> _playerController;
    Engine::Ref<GameKit::Health> _health;
    Engine::Ref<GameKit::PlayerDescriptor> _playerDescriptor;
    Engine::Ref<GameKit::PlayerMotor> _motor;
    GameKit::Effect _deathEffect;
    GameKit::Effect _jumpEffect;
    GameKit::Effect _winEffect;
    GameKit::Effect _driftEffect;
    GameKit::Effect _bumpEffect;
    GameKit::Effect _landingEffect;
    float _driftSpeed = CarMotion::kDriftSpeed;
    CarMotion::LandingDetector _landing;
    float _nextDriftTime = 0.f;
    Engine::ScopedConnection<Engine::Rigidbody&, Engine::Rigidbody&> _contact;
    bool _subscribed = false;
    Engine::Event<>::Token _winToken = 0;
    Engine::Event<>::Token _deadToken = 0;
    Engine::Event<>::Token _jumpToken = 0;
};
