#pragma once

#include <cstdint>

#include "engine/Component.h"
#include "physics/Physics.h"
#include "physics/PhysicsListener.h"

namespace GameKit {

// On a trigger volume (an open tile's hole, the space below the arena): kills the health of
// whatever enters or stays inside, on every physics step. The kill keeps the health's own test,
// so only the client that simulates the car kills it.
class KillVolume : public Engine::Component, public Engine::PhysicsListener {
public:
    std::uint32_t layerMask() const { return _layerMask; }
    void SetLayerMask(std::uint32_t mask) { _layerMask = mask; }

    void OnTriggerEnter(Engine::Collider& other) override;
    void OnTriggerStay(Engine::Collider& other) override;

private:
    void KillOther(Engine::Collider& other);

    std::uint32_t _layerMask = Engine::PhysicsLayers::kAll;
};

}  // namespace GameKit
