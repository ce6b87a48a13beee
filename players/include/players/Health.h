#pragma once

#include <functional>

#include "engine/Component.h"
#include "engine/Event.h"

namespace GameKit {

// Decides a car's death. Only the client that simulates the car keeps its health enabled, so a
// kill that checks ShouldProceed happens on that client alone.
class Health : public Engine::Component {
public:
    // Raised once, when killed.
    Engine::Event<> onDead;
    // Raised when revived.
    Engine::Event<> onRevive;
    // Asked before a kill; false cancels it.
    std::function<bool()> onKillShouldProceed;

    bool isDead() const { return _isDead; }

    // Enabled and on an object active in the scene.
    bool ShouldProceed() const;
    // Ignored when already dead or (unless skipped) when ShouldProceed is false.
    void Kill(bool skipShouldProceed = false);
    // The mirror of Kill: ignored when alive or (unless skipped) when ShouldProceed is false.
    void Revive(bool skipShouldProceed = false);

private:
    bool _isDead = false;
};

}  // namespace GameKit
