#pragma once

#include <string>

#include "engine/Component.h"
#include "engine/Object.h"
#include "engine/Transform.h"
#include "physics/PhysicsListener.h"

// On each car, next to a trigger volume: marks the idle tiles whose colliders the trigger starts
// touching. The collider must be a direct child of its tile (the ground collider).
class TileMarker : public Engine::Component, public Engine::PhysicsListener {
public:
    // What counts as the marking car; the marker's own transform when none is set.
    Engine::Transform* instigator() const;
    void SetInstigator(Engine::Transform* instigator) { _instigator = instigator; }
    // Only colliders whose object bears this tag are considered; empty for any.
    const std::string& tag() const { return _tag; }
    void SetTag(std::string tag);

    void OnCreate() override;
    void OnTriggerEnter(Engine::Collider& other) override;

private:
    Engine::Ref<Engine::Transform> _instigator;
    std::string _tag;
    bool _compareTag = false;
};
