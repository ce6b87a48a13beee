#pragma once

#include <memory>

#include "engine/Event.h"
#include "ui/Control.h"

namespace Engine::UI {

// Raises onClick for a click while interactable.
class Button : public Control, public IPointerClickHandler {
public:
    Button() : onClick_(std::make_shared<Event<>>()) {}

    Event<>& onClick() { return *onClick_; }

    void OnPointerClick(PointerEventData& data) override;

private:
    // Shared so that a listener that destroys the button finishes its notification safely.
    std::shared_ptr<Event<>> onClick_;
};

}  // namespace Engine::UI
