#pragma once

#include <cstdint>

#include "engine/Component.h"
#include "engine/Object.h"

namespace GameKit {

class Health;

// Switches its own scene object off when the watched health dies.
class DeactivateOnDead : public Engine::Component {
public:
    void SetHealth(Health* health);
    Health* health() const;

    void OnEnable() override;
    void OnDisable() override;

private:
    void Subscribe();
    void Unsubscribe();

    Engine::Ref<Health> _health;
    Engine::Ref<Health> _subscribed;
    std::uint64_t _token = 0;
};

}  // namespace GameKit
