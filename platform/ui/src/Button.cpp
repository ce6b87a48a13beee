/*
 * Invokes the click event through a local copy, for button 0 while interactable.
 */
#include "ui/Button.h"

namespace Engine::UI {

void Button::OnPointerClick(PointerEventData& data) {
    if (data.button != 0 || !IsInteractable()) {
        return;
    }
    const auto event = onClick_;
    event->Invoke();
}

}  // namespace Engine::UI
