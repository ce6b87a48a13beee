/*
 * Finds which components of an object can take a pointer event and calls the matching handler
 * interface on them. An event goes either to one object or to the nearest object up the parent
 * chain with a receiver. Receives decides who qualifies, and Deliver relies on that answer.
 */
#include "ui/EventHandlers.h"

#include <vector>

#include "engine/Transform.h"
#include "ui/PointerListener.h"

namespace Engine::UI {

namespace {

template <class Handler>
Handler* As(Component& component) {
    // A cross-cast from the component to an unrelated interface, which gives null when the
    // component does not implement it.
    return dynamic_cast<Handler*>(&component);
}

bool Receives(Component& c, PointerEventKind kind) {
    if (!c.isActiveAndEnabled()) {
        return false;
    }
    // A listener is asked about the kind itself, before the interface checks, so the interfaces it
    // implements do not decide the answer.
    if (const auto* listener = dynamic_cast<PointerListener*>(&c)) {
        return listener->Listens(kind);
    }
    switch (kind) {
        case PointerEventKind::Down:
            return As<IPointerDownHandler>(c) != nullptr;
        case PointerEventKind::Up:
            return As<IPointerUpHandler>(c) != nullptr;
        case PointerEventKind::Click:
            return As<IPointerClickHandler>(c) != nullptr;
        case PointerEventKind::Enter:
            return As<IPointerEnterHandler>(c) != nullptr;
        case PointerEventKind::Exit:
            return As<IPointerExitHandler>(c) != nullptr;
        case PointerEventKind::BeginDrag:
            return As<IBeginDragHandler>(c) != nullptr;
        case PointerEventKind::Drag:
            return As<IDragHandler>(c) != nullptr;
        case PointerEventKind::EndDrag:
            return As<IEndDragHandler>(c) != nullptr;
        case PointerEventKind::Select:
            return As<ISelectHandler>(c) != nullptr;
        case PointerEventKind::Deselect:
            return As<IDeselectHandler>(c) != nullptr;
    }
    return false;
}

// Call only after Receives returned true for the same kind: the cast results are dereferenced
// without a null check.
void Deliver(Component& c, PointerEventKind kind, PointerEventData& data) {
    switch (kind) {
        case PointerEventKind::Down:
            As<IPointerDownHandler>(c)->OnPointerDown(data);
            break;
        case PointerEventKind::Up:
            As<IPointerUpHandler>(c)->OnPointerUp(data);
            break;
        case PointerEventKind::Click:
            As<IPointerClickHandler>(c)->OnPointerClick(data);
            break;
        case PointerEventKind::Enter:
            As<IPointerEnterHandler>(c)->OnPointerEnter(data);
            break;
        case PointerEventKind::Exit:
            As<IPointerExitHandler>(c)->OnPointerExit(data);
            break;
        case PointerEventKind::BeginDrag:
            As<IBeginDragHandler>(c)->OnBeginDrag(data);
            break;
        case PointerEventKind::Drag:
            As<IDragHandler>(c)->OnDrag(data);
            break;
        case PointerEventKind::EndDrag:
            As<IEndDragHandler>(c)->OnEndDrag(data);
            break;
        case PointerEventKind::Select:
            As<ISelectHandler>(c)->OnSelect(data);
            break;
        case PointerEventKind::Deselect:
            As<IDeselectHandler>(c)->OnDeselect(data);
            break;
    }
}

bool HasReceiver(const SceneObject& object, PointerEventKind kind) {
    if (!object.activeInHierarchy()) {
        return false;
    }
    for (Component* c : object.GetComponents<Component>()) {
        if (Receives(*c, kind)) {
            return true;
        }
    }
    return false;
}

}  // namespace

bool SendPointerEvent(SceneObject& object, PointerEventKind kind, PointerEventData& data) {
    if (!object.activeInHierarchy()) {
        return false;
    }
    // Collected first: a receiver may destroy the others, or the object.
    std::vector<Ref<Component>> receivers;
    for (Component* c : object.GetComponents<Component>()) {
        if (Receives(*c, kind)) {
            receivers.emplace_back(c);
        }
    }
    for (const auto& ref : receivers) {
        // Checked again at delivery, since an earlier receiver may have destroyed or disabled this
        // one.
        if (Component* c = ref.get(); c != nullptr && c->isActiveAndEnabled()) {
            Deliver(*c, kind, data);
        }
    }
    // True means that a receiver was found at the start, even if it was gone before its turn came.
    return !receivers.empty();
}

// The search begins at the object itself and passes over inactive objects and those without a
// receiver for this kind. A hit on a label inside a button can thus resolve to the button.
SceneObject* FindEventHandler(SceneObject& object, PointerEventKind kind) {
    for (Transform* t = &object.transform(); t != nullptr; t = t->parent()) {
        if (HasReceiver(t->sceneObject(), kind)) {
            return &t->sceneObject();
        }
    }
    return nullptr;
}

// Only the nearest receiving object gets the event; it does not bubble further. The result is read
// again after delivery, so null means either that no receiver exists or that a handler destroyed
// the target.
SceneObject* SendPointerEventUpwards(SceneObject& object, PointerEventKind kind,
                                     PointerEventData& data) {
    const Ref<SceneObject> target = FindEventHandler(object, kind);
    if (SceneObject* o = target.get()) {
        SendPointerEvent(*o, kind, data);
    }
    return target.get();
}

}  // namespace Engine::UI
