#pragma once

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Object.h"
#include "engine/Vector.h"

namespace Engine {
class Camera;
class Transform;
}  // namespace Engine

namespace UniButton {

class Button;
class TouchButtonController;

// A drag: from the controller's swipe until its button goes up.
class DraggingHandle : public Engine::Component {
public:
    DraggingHandle(Button* button, TouchButtonController* controller);

    Engine::Event<DraggingHandle&> onStartDragging;
    Engine::Event<DraggingHandle&> onStopDragging;
    Engine::Ref<Button> button;
    Engine::Ref<TouchButtonController> touchButtonController;

    bool IsDragging() const { return dragging_; }
    float DraggingDistance() const;
    Engine::Vector2 DraggingMovement() const;
    Engine::Vector2 DraggingPosition() const;
    Engine::Vector2 DraggingStartPosition() const;

    // The current touch counts as a swipe at once.
    void ForceDraggingStart();
    // The controller takes that touch, swiping.
    void GiveToTouch(int touchIndex);

    void OnFirstFrame() override;
    void OnDestroyed() override;

private:
    void StartDragging();

    bool dragging_ = false;
    Engine::Ref<TouchButtonController> listenedController_;
    Engine::Ref<Button> listenedButton_;
    Engine::Event<bool>::Token swipeToken_ = 0;
    Engine::Event<>::Token upToken_ = 0;
};

// Moves an object with a handle's finger, keeping the offset it had to the finger and its depth
// from the camera.
class DraggingMover : public Engine::Component {
public:
    DraggingMover(DraggingHandle* handle, Engine::Transform* target);

    Engine::Ref<DraggingHandle> draggingHandle;
    Engine::Ref<Engine::Transform> transformToDrag;
    // The scene's main camera when not set at start.
    Engine::Ref<Engine::Camera> draggingMovementCamera;

    Engine::Camera* DraggingMovementCamera() const;
    bool IsDragging() const;
    Engine::Vector2 dragOffset() const { return dragOffset_; }

    void OnFirstFrame() override;
    void OnLateFrame() override;
    void OnDestroyed() override;

private:
    void OnStartDragging();

    Engine::Vector2 dragOffset_;
    Engine::Vector3 draggingPosition_;
    Engine::Ref<DraggingHandle> listened_;
    Engine::Event<DraggingHandle&>::Token startToken_ = 0;
};

}  // namespace UniButton
