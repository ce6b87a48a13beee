/*
 * Keeps one event per kind of pointer event, created in the constructor so Listens and Raise find
 * no null pointer. Raise holds its own reference in case a listener destroys this component.
 */
#include "ui/PointerListener.h"

namespace Engine::UI {

PointerListener::PointerListener() {
    for (auto& event : events_) {
        event = std::make_shared<Notification>();
    }
}

bool PointerListener::Listens(PointerEventKind kind) const {
    return !events_[Index(kind)]->Empty();
}

void PointerListener::Raise(PointerEventKind kind, PointerEventData& data) {
    const auto event = events_[Index(kind)];
    event->Invoke(data);
}

}  // namespace Engine::UI
