#pragma once

#include "engine/SceneObject.h"
#include "ui/EventData.h"

// Components receive UI events by implementing these interfaces. The event system looks for a
// receiver on the hit object first, then on each ancestor, and calls every active, enabled
// receiver on the first object that has one.
namespace Engine::UI {

enum class PointerEventKind {
    Down,
    Up,
    Click,
    Enter,
    Exit,
    BeginDrag,
    Drag,
    EndDrag,
    Select,
    Deselect,
};

class IPointerDownHandler {
public:
    static constexpr PointerEventKind kKind = PointerEventKind::Down;
    virtual ~IPointerDownHandler() = default;
    virtual void OnPointerDown(PointerEventData& data) = 0;
};

class IPointerUpHandler {
public:
    static constexpr PointerEventKind kKind = PointerEventKind::Up;
    virtual ~IPointerUpHandler() = default;
    virtual void OnPointerUp(PointerEventData& data) = 0;
};

// Down and up on the same object, without a drag taken by another object in between.
class IPointerClickHandler {
public:
    static constexpr PointerEventKind kKind = PointerEventKind::Click;
    virtual ~IPointerClickHandler() = default;
    virtual void OnPointerClick(PointerEventData& data) = 0;
};

// Enter and exit go to every object on the hovered object's ancestor chain that has a handler.
class IPointerEnterHandler {
public:
    static constexpr PointerEventKind kKind = PointerEventKind::Enter;
    virtual ~IPointerEnterHandler() = default;
    virtual void OnPointerEnter(PointerEventData& data) = 0;
};

class IPointerExitHandler {
public:
    static constexpr PointerEventKind kKind = PointerEventKind::Exit;
    virtual ~IPointerExitHandler() = default;
    virtual void OnPointerExit(PointerEventData& data) = 0;
};

class IBeginDragHandler {
public:
    static constexpr PointerEventKind kKind = PointerEventKind::BeginDrag;
    virtual ~IBeginDragHandler() = default;
    virtual void OnBeginDrag(PointerEventData& data) = 0;
};

// The drag receiver is chosen at pointer-down: the first object up the chain with this handler.
class IDragHandler {
public:
    static constexpr PointerEventKind kKind = PointerEventKind::Drag;
    virtual ~IDragHandler() = default;
    virtual void OnDrag(PointerEventData& data) = 0;
};

class IEndDragHandler {
public:
    static constexpr PointerEventKind kKind = PointerEventKind::EndDrag;
    virtual ~IEndDragHandler() = default;
    virtual void OnEndDrag(PointerEventData& data) = 0;
};

// The event system's selected object changed to (or away from) this one.
class ISelectHandler {
public:
    static constexpr PointerEventKind kKind = PointerEventKind::Select;
    virtual ~ISelectHandler() = default;
    virtual void OnSelect(PointerEventData& data) = 0;
};

class IDeselectHandler {
public:
    static constexpr PointerEventKind kKind = PointerEventKind::Deselect;
    virtual ~IDeselectHandler() = default;
    virtual void OnDeselect(PointerEventData& data) = 0;
};

// Calls every active, enabled receiver of `kind` on `object` itself; true when there was one.
bool SendPointerEvent(SceneObject& object, PointerEventKind kind, PointerEventData& data);
// The first object from `object` up its ancestors that has a receiver of `kind`; null if none.
SceneObject* FindEventHandler(SceneObject& object, PointerEventKind kind);
// FindEventHandler, then SendPointerEvent there; the receiving object, or null.
SceneObject* SendPointerEventUpwards(SceneObject& object, PointerEventKind kind,
                                     PointerEventData& data);

}  // namespace Engine::UI
