#pragma once

#include "engine/Component.h"
#include "engine/Object.h"

namespace GameKit {

class PlayerController;

// Decides a car's actions. The controller initialises it once the car starts and drives it each
// physics step and frame while the car is driven here.
class PlayerBrain : public Engine::Component {
public:
    virtual bool isAI() const = 0;

    virtual void Initialize(PlayerController& controller);
    virtual void DoFixedUpdate(float deltaTime) { (void)deltaTime; }
    virtual void DoUpdate(float deltaTime) { (void)deltaTime; }
    virtual void DoLateUpdate(float deltaTime) { (void)deltaTime; }

    PlayerController* controller() const;

protected:
    Engine::Ref<PlayerController> _controller;
};

}  // namespace GameKit
