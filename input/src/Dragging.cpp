/*
 * Turns a swipe on a touch controller into a drag and lets a transform follow it. The handle
 * starts a drag when the controller reports swiping, ends it on the button's up event and
 * announces both through its own events. The mover records the gap between touch and object when a
 * drag starts, then places the object at the touch minus that gap in each late frame. Both
 * subscribe on their first frame, catch up with a swipe or drag already under way, and unsubscribe
 * when destroyed.
 */
#include "input/Dragging.h"

#include "engine/Transform.h"
#include "input/Button.h"
#include "input/TouchButtonController.h"
#include "render/Camera.h"

namespace UniButton {

DraggingHandle::DraggingHandle(Button* target, TouchButtonController* controller)
    : button(target), touchButtonController(controller) {}

// Without a controller this and the other getters below return zero, which a caller can't tell
// from a touch that has not moved.
float DraggingHandle::DraggingDistance() const {
    const TouchButtonController* controller = touchButtonController.get();
    return controller != nullptr ? controller->TouchDistanceFromStart_Pixel() : 0.f;
}

Engine::Vector2 DraggingHandle::DraggingMovement() const {
    const TouchButtonController* controller = touchButtonController.get();
    if (controller == nullptr) {
        return {};
    }
    const Engine::Vector3 m = controller->TouchMovementFromStart_Pixel();
    return {m.x, m.y};
}

Engine::Vector2 DraggingHandle::DraggingPosition() const {
    const TouchButtonController* controller = touchButtonController.get();
    return controller != nullptr ? controller->CurrentTouchPosition() : Engine::Vector2{};
}

Engine::Vector2 DraggingHandle::DraggingStartPosition() const {
    const TouchButtonController* controller = touchButtonController.get();
    return controller != nullptr ? controller->StartTouchPosition() : Engine::Vector2{};
}

// The guard makes the start event fire once per drag, however often swiping is reported or this is
// called.
void DraggingHandle::StartDragging() {
    if (dragging_) {
        return;
    }
    dragging_ = true;
    onStartDragging.Invoke(*this);
}

void DraggingHandle::OnFirstFrame() {
    TouchButtonController* controller = touchButtonController.get();
    Button* target = button.get();
    if (controller != nullptr) {
        // Remembered separately, so that OnDestroyed removes the token from the object that issued
        // it even if the field has been reassigned since.
        listenedController_ = controller;
        swipeToken_ = controller->onSwipe.Add([this](bool swiping) {
            if (swiping) {
                StartDragging();
            }
        });
    }
    if (target != nullptr) {
        listenedButton_ = target;
        upToken_ = target->onUp.Add([this] {
            // A tap that never became a drag raises no stop event. The flag is cleared before the
            // event, so its listeners find the drag already over.
            if (dragging_) {
                dragging_ = false;
                onStopDragging.Invoke(*this);
            }
        });
    }
    // A swipe that began before the subscription sent its event too early to be heard, so the
    // state is asked for once.
    if (controller != nullptr && controller->IsSwiping()) {
        StartDragging();
    }
}

void DraggingHandle::OnDestroyed() {
    if (TouchButtonController* controller = listenedController_.get()) {
        controller->onSwipe.Remove(swipeToken_);
    }
    if (Button* target = listenedButton_.get()) {
        target->onUp.Remove(upToken_);
    }
}

// Does not start the drag itself: it lowers the swipe distance to zero for one forced update, and
// the drag starts if the controller then reports a swipe. That report arrives through the
// subscription made on the first frame, so earlier calls have no listener here.
void DraggingHandle::ForceDraggingStart() {
    TouchButtonController* controller = touchButtonController.get();
    if (dragging_ || controller == nullptr) {
        return;
    }
    const float kept = controller->swipe.minDistance_centimeter;
    controller->swipe.minDistance_centimeter = 0.f;
    controller->ForceUpdateController();
    // Put back after the update, or later touches would count as swipes without any distance.
    controller->swipe.minDistance_centimeter = kept;
}

void DraggingHandle::GiveToTouch(int touchIndex) {
    if (TouchButtonController* controller = touchButtonController.get()) {
        controller->ForceStartTouch(touchIndex, true);
    }
}

DraggingMover::DraggingMover(DraggingHandle* handle, Engine::Transform* target)
    : draggingHandle(handle), transformToDrag(target) {}

Engine::Camera* DraggingMover::DraggingMovementCamera() const {
    return draggingMovementCamera.get();
}

bool DraggingMover::IsDragging() const {
    const DraggingHandle* handle = draggingHandle.get();
    return handle != nullptr && handle->IsDragging();
}

void DraggingMover::OnFirstFrame() {
    // Settled before the handler can run, since OnStartDragging gives up without a camera.
    if (draggingMovementCamera.IsEmpty()) {
        draggingMovementCamera = Engine::Camera::main();
    }
    if (DraggingHandle* handle = draggingHandle.get()) {
        listened_ = handle;
        startToken_ = handle->onStartDragging.Add([this](DraggingHandle&) { OnStartDragging(); });
        // The handle may have started dragging before this subscribed, and the offset would then
        // be missing.
        if (handle->IsDragging()) {
            OnStartDragging();
        }
    }
}

void DraggingMover::OnDestroyed() {
    if (DraggingHandle* handle = listened_.get()) {
        handle->onStartDragging.Remove(startToken_);
    }
}

// Stores where the object was touched, in screen pixels. A touch starting at (300, 200) on an
// object drawn at (280, 190) gives the offset (20, 10); once the touch is at (350, 200), the
// object goes to (330, 190).
void DraggingMover::OnStartDragging() {
    const Engine::Camera* camera = draggingMovementCamera.get();
    const Engine::Transform* target = transformToDrag.get();
    const DraggingHandle* handle = draggingHandle.get();
    if (camera == nullptr || target == nullptr || handle == nullptr) {
        return;
    }
    const Engine::Vector3 screen = camera->WorldToScreenPoint(target->position());
    // Uses the start of the touch, not its current place, so the distance covered before the swipe
    // was recognised is made up for.
    dragOffset_ = handle->DraggingStartPosition() - Engine::Vector2{screen.x, screen.y};
}

void DraggingMover::OnLateFrame() {
    const Engine::Camera* camera = draggingMovementCamera.get();
    Engine::Transform* target = transformToDrag.get();
    const DraggingHandle* handle = draggingHandle.get();
    if (camera == nullptr || target == nullptr || handle == nullptr || !handle->IsDragging()) {
        return;
    }
    // The object's own depth is read anew each frame and passed back to the camera, so the drag
    // moves it across the view and keeps its distance.
    const float depth = camera->WorldToScreenPoint(target->position()).z;
    const Engine::Vector2 point = handle->DraggingPosition() - dragOffset_;
    draggingPosition_ = camera->ScreenToWorldPoint({point.x, point.y, depth});
    target->SetPosition(draggingPosition_);
}

}  // namespace UniButton
