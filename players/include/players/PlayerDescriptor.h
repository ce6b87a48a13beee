#pragma once

#include "engine/Component.h"
#include "engine/Object.h"
#include "engine/Transform.h"
#include "physics/Rigidbody.h"

namespace GameKit {

// Where a car's parts are: the moving root that carries the heading, the visible model and the
// physics body. The body must not sit under the moving root, which follows it.
class PlayerDescriptor : public Engine::Component {
public:
    Engine::Transform* transformRoot() const { return _transformRoot.get(); }
    Engine::Transform* modelRoot() const { return _modelRoot.get(); }
    Engine::Rigidbody* physicsRoot() const { return _rigidbody.get(); }

    void SetTransformRoot(Engine::Transform* root) { _transformRoot = root; }
    void SetModelRoot(Engine::Transform* root) { _modelRoot = root; }
    void SetPhysicsRoot(Engine::Rigidbody* body) { _rigidbody = body; }

private:
    Engine::Ref<Engine::Transform> _transformRoot;
    Engine::Ref<Engine::Transform> _modelRoot;
    Engine::Ref<Engine::Rigidbody> _rigidbody;
};

}  // namespace GameKit
