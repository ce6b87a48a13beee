#pragma once

#include <utility>

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Object.h"
#include "players/Effect.h"

namespace GameKit {
class Health;
class PlayerController;
class PlayerDescriptor;
class PlayerMotor;
}  // namespace GameKit

// Plays the car's effects on death, jump and win at the model's position.
class PlayerEffects : public Engine::Component {
public:
    void SetPlayerController(GameKit::PlayerController* controller);
    void SetHealth(GameKit::Health* health);
    void SetPlayerDescriptor(GameKit::PlayerDescriptor* descriptor);
    void SetMotor(GameKit::PlayerMotor* motor);
    void SetDeathEffect(GameKit::Effect effect) { _deathEffect = std::move(effect); }
    void SetJumpEffect(GameKit::Effect effect) { _jumpEffect = std::move(effect); }
    void SetWinEffect(GameKit::Effect effect) { _winEffect = std::move(effect); }

    void OnCreate() override;
    void OnDestroyed() override;

private:
    void Play(const GameKit::Effect& effect) const;
    void Subscribe();
    void Unsubscribe();

    Engine::Ref<GameKit::PlayerController> _playerController;
    Engine::Ref<GameKit::Health> _health;
    Engine::Ref<GameKit::PlayerDescriptor> _playerDescriptor;
    Engine::Ref<GameKit::PlayerMotor> _motor;
    GameKit::Effect _deathEffect;
    GameKit::Effect _jumpEffect;
    GameKit::Effect _winEffect;
    bool _subscribed = false;
    Engine::Event<>::Token _winToken = 0;
    Engine::Event<>::Token _deadToken = 0;
    Engine::Event<>::Token _jumpToken = 0;
};
