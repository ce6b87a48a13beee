/*
 * Tracks which pointers hover over and press a control, and derives its visual state and tint from
 * them on demand. Pointer handlers only add and remove ids; nothing stores the resulting state.
 * Enabling enters the control in a shared registry, which ControlsIn reads, and disabling takes it
 * out.
 */
#include "ui/Control.h"

#include <algorithm>

#include "Registry.h"
#include "ui/CanvasGroup.h"
#include "ui/EventSystem.h"

namespace Engine::UI {

namespace {
void AddOnce(std::vector<int>& ids, int id) {
    if (std::find(ids.begin(), ids.end(), id) == ids.end()) {
        ids.push_back(id);
    }
}
}  // namespace

bool Control::IsInteractable() const {
    return interactable_ && isActiveAndEnabled() && CanvasGroup::AllowsInteraction(sceneObject());
}

Element* Control::targetElement() const {
    // The flag tells a target set to null from one never set: only the latter falls back to the
    // object's own Element.
    if (targetSet_) {
        return target_.get();
    }
    return sceneObject().GetComponent<Element>();
}

void Control::SetTargetElement(Element* element) {
    target_ = element;
    targetSet_ = true;
}

// Pressed needs one id in both lists. With pointer 1 pressing and only pointer 2 hovering, the
// result is false; it turns true again if pointer 1 slides back.
bool Control::IsPressed() const {
    return std::any_of(pressing_.begin(), pressing_.end(), [this](int id) {
        return std::find(hovering_.begin(), hovering_.end(), id) != hovering_.end();
    });
}

VisualState Control::visualState() const {
    if (!IsInteractable()) {
        return VisualState::Disabled;
    }
    if (IsPressed()) {
        return VisualState::Pressed;
    }
    return IsHovered() ? VisualState::Highlighted : VisualState::Normal;
}

Color Control::tint() const {
    switch (visualState()) {
        case VisualState::Highlighted:
            return colors_.highlighted;
        case VisualState::Pressed:
            return colors_.pressed;
        case VisualState::Disabled:
            return colors_.disabled;
        case VisualState::Normal:
            break;
    }
    return colors_.normal;
}

void Control::OnPointerDown(PointerEventData& data) {
    if (data.button != 0) {
        return;
    }
    // Recorded even when not interactable, so a control enabled for interaction during the hold
    // shows as pressed.
    AddOnce(pressing_, data.pointerId);
    if (!IsInteractable()) {
        return;
    }
    EventSystem* system = data.eventSystem.get();
    if (system == nullptr) {
        system = EventSystem::Current(world());
    }
    if (system != nullptr) {
        system->SetSelectedObject(&sceneObject());
    }
}

void Control::OnPointerUp(PointerEventData& data) {
    std::erase(pressing_, data.pointerId);
}

void Control::OnPointerEnter(PointerEventData& data) {
    AddOnce(hovering_, data.pointerId);
}

void Control::OnPointerExit(PointerEventData& data) {
    std::erase(hovering_, data.pointerId);
}

void Control::OnEnable() {
    detail::Controls().Add(*this);
}

void Control::OnDisable() {
    detail::Controls().Remove(*this);
    // A disabled component receives no Up or Exit, so ids kept here would outlive their pointers.
    ResetPointers();
}

void Control::ResetPointers() {
    hovering_.clear();
    pressing_.clear();
}

std::vector<Control*> Control::ControlsIn(const World& world) {
    return detail::Controls().In(world);
}

}  // namespace Engine::UI
