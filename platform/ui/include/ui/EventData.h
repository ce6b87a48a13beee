#pragma once

#include "engine/Object.h"
#include "engine/SceneObject.h"
#include "engine/Vector.h"

namespace Engine::UI {

class Canvas;
class Element;
class EventSystem;

// One hit of a screen point on a UI element.
struct RaycastResult {
    Ref<SceneObject> object;  // the element's scene object
    Ref<Element> element;
    Ref<Canvas> canvas;
    Vector2 screenPosition;
    int sortOrder = 0;  // of the canvas
    int depth = 0;      // position in the draw order; higher is on top

    bool IsValid() const { return object.IsLive(); }
};

// The state of one pointer (the mouse or a finger) as handlers see it.
struct PointerEventData {
    int pointerId = 0;
    Vector2 position;
    Vector2 delta;  // since the previous event of this pointer
    Vector2 pressPosition;
    int button = 0;  // 0 = left mouse button or a finger
    int clickCount = 0;
    float clickTime = 0.f;  // unscaled time of the last press
    bool eligibleForClick = false;
    bool dragging = false;
    Ref<SceneObject> pointerEnter;     // hovered: the object under the pointer
    Ref<SceneObject> pointerPress;     // the object that took the pointer-down
    Ref<SceneObject> rawPointerPress;  // the object hit when pressed
    Ref<SceneObject> pointerDrag;      // the object that takes drag events
    RaycastResult pointerCurrentRaycast;
    RaycastResult pointerPressRaycast;
    Ref<EventSystem> eventSystem;  // empty when a handler is called directly

    bool IsPointerMoving() const { return delta.SqrMagnitude() > 0.f; }
};

}  // namespace Engine::UI
