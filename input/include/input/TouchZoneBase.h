#pragma once

#include "engine/Component.h"
#include "engine/Object.h"
#include "engine/Vector.h"

namespace Engine {
class Camera;
}

namespace UniButton {

// Answers whether a screen point belongs to the controllers that list it, seen through its
// camera (its own or the scene's main one).
class TouchZoneBase : public Engine::Component {
public:
    Engine::Ref<Engine::Camera> cameraComponent;

    // False without a camera.
    bool ContainsScreenPoint(const Engine::Vector2& screenPoint) const;
    Engine::Camera* GetCamera() const;

    virtual bool _ContainsScreenPoint(const Engine::Vector2& screenPoint,
                                      const Engine::Camera& camera) const = 0;
    virtual void DisplayGizmos(const Engine::Camera& camera) const { (void)camera; }
};

}  // namespace UniButton
