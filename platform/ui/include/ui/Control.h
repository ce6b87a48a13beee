#pragma once

#include <vector>

#include "engine/Component.h"
#include "engine/Geometry.h"
#include "engine/Object.h"
#include "engine/World.h"
#include "ui/Element.h"
#include "ui/EventHandlers.h"

namespace Engine::UI {

enum class VisualState { Normal, Highlighted, Pressed, Disabled };

// Tints of the target element per visual state (multiplied with the element's colour).
struct ControlColors {
    Color normal{1.f, 1.f, 1.f, 1.f};
    Color highlighted{0.96f, 0.96f, 0.96f, 1.f};
    Color pressed{0.78f, 0.78f, 0.78f, 1.f};
    Color disabled{0.78f, 0.78f, 0.78f, 0.5f};
    // The outline drawn around the control while keyboard or gamepad focus is on it.
    Color focus{1.f, 0.8f, 0.15f, 1.f};
};

// Base of the interactive elements (buttons, toggles, input fields): the interactable flag,
// hover and press tracking per pointer, the visual state and its tint.
class Control : public Component,
                public IPointerDownHandler,
                public IPointerUpHandler,
                public IPointerEnterHandler,
                public IPointerExitHandler,
                public ISelectHandler,
                public IDeselectHandler {
public:
    bool interactable() const { return interactable_; }
    void SetInteractable(bool value) { interactable_ = value; }
    // Active and enabled, its own flag set and every enclosing canvas group interactable.
    bool IsInteractable() const;

    // The one its screen's first navigation press selects (see DefaultSelection).
    bool isFirstSelection() const { return firstSelection_; }
    void SetFirstSelection(bool value) { firstSelection_ = value; }

    const ControlColors& colors() const { return colors_; }
    void SetColors(const ControlColors& value) { colors_ = value; }
    // The element that shows the state; the element on this object unless set.
    Element* targetElement() const;
    void SetTargetElement(Element* element);

    VisualState visualState() const;
    Color tint() const;
    bool IsHovered() const { return !hovering_.empty(); }
    // Some pointer that went down on it is still over it.
    bool IsPressed() const;

    void OnPointerDown(PointerEventData& data) override;
    void OnPointerUp(PointerEventData& data) override;
    void OnPointerEnter(PointerEventData& data) override;
    void OnPointerExit(PointerEventData& data) override;
    void OnSelect(PointerEventData& data) override { (void)data; }
    void OnDeselect(PointerEventData& data) override { (void)data; }
    void OnEnable() override;
    void OnDisable() override;

    // Forgets every pointer without calling anything (the event system went away).
    void ResetPointers();

    // Active, enabled controls of `world`.
    static std::vector<Control*> ControlsIn(const World& world);

private:
    bool interactable_ = true;
    bool firstSelection_ = false;
    ControlColors colors_;
    Ref<Element> target_;
    bool targetSet_ = false;
    std::vector<int> hovering_;
    std::vector<int> pressing_;
};

}  // namespace Engine::UI
