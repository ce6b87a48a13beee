#pragma once

#include <array>
#include <memory>

#include "engine/Component.h"
#include "engine/Event.h"
#include "ui/EventHandlers.h"

namespace Engine::UI {

// Turns the UI events of its object into notifications that any code can listen to. It only
// counts as a receiver for the kinds that have a listener, so an unused kind (a drag, say)
// still reaches an ancestor such as a scroll view.
class PointerListener : public Component,
                        public IPointerDownHandler,
                        public IPointerUpHandler,
                        public IPointerClickHandler,
                        public IPointerEnterHandler,
                        public IPointerExitHandler,
                        public IBeginDragHandler,
                        public IDragHandler,
                        public IEndDragHandler,
                        public ISelectHandler,
                        public IDeselectHandler {
public:
    using Notification = Event<PointerEventData&>;

    PointerListener();

    Notification& on(PointerEventKind kind) { return *events_[Index(kind)]; }
    Notification& onPointerDown() { return on(PointerEventKind::Down); }
    Notification& onPointerUp() { return on(PointerEventKind::Up); }
    Notification& onPointerClick() { return on(PointerEventKind::Click); }
    Notification& onPointerEnter() { return on(PointerEventKind::Enter); }
    Notification& onPointerExit() { return on(PointerEventKind::Exit); }
    Notification& onBeginDrag() { return on(PointerEventKind::BeginDrag); }
    Notification& onDrag() { return on(PointerEventKind::Drag); }
    Notification& onEndDrag() { return on(PointerEventKind::EndDrag); }
    Notification& onSelect() { return on(PointerEventKind::Select); }
    Notification& onDeselect() { return on(PointerEventKind::Deselect); }
    bool Listens(PointerEventKind kind) const;

    void OnPointerDown(PointerEventData& data) override { Raise(PointerEventKind::Down, data); }
    void OnPointerUp(PointerEventData& data) override { Raise(PointerEventKind::Up, data); }
    void OnPointerClick(PointerEventData& data) override { Raise(PointerEventKind::Click, data); }
    void OnPointerEnter(PointerEventData& data) override { Raise(PointerEventKind::Enter, data); }
    void OnPointerExit(PointerEventData& data) override { Raise(PointerEventKind::Exit, data); }
    void OnBeginDrag(PointerEventData& data) override { Raise(PointerEventKind::BeginDrag, data); }
    void OnDrag(PointerEventData& data) override { Raise(PointerEventKind::Drag, data); }
    void OnEndDrag(PointerEventData& data) override { Raise(PointerEventKind::EndDrag, data); }
    void OnSelect(PointerEventData& data) override { Raise(PointerEventKind::Select, data); }
    void OnDeselect(PointerEventData& data) override { Raise(PointerEventKind::Deselect, data); }

private:
    static constexpr std::size_t kKinds = static_cast<std::size_t>(PointerEventKind::Deselect) + 1;
    static std::size_t Index(PointerEventKind kind) { return static_cast<std::size_t>(kind); }
    void Raise(PointerEventKind kind, PointerEventData& data);

    // Shared so that a listener that destroys this component finishes its notification safely.
    std::array<std::shared_ptr<Notification>, kKinds> events_;
};

}  // namespace Engine::UI
