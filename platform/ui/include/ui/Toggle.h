#pragma once

#include <memory>
#include <vector>

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Object.h"
#include "ui/Control.h"

namespace Engine::UI {

class Toggle;

// At most one of its active toggles is on. Without allowSwitchOff the one that is on cannot be
// clicked off; the group never switches a toggle on by itself.
class ToggleGroup : public Component {
public:
    bool allowSwitchOff() const { return allowSwitchOff_; }
    void SetAllowSwitchOff(bool value) { allowSwitchOff_ = value; }

    bool AnyTogglesOn() const;
    std::vector<Toggle*> ActiveToggles() const;  // the ones that are on
    std::vector<Toggle*> toggles() const;        // all registered (active, enabled) toggles
    void SetAllTogglesOff();

    // Used by Toggle.
    void Register(Toggle& toggle);
    void Unregister(Toggle& toggle);
    // Switches off every other toggle that is on.
    void NotifyToggleOn(Toggle& toggle, bool notify = true);

private:
    std::vector<Ref<Toggle>> toggles_;
    bool allowSwitchOff_ = false;
};

// An on/off control; a click flips it. The checkmark element is drawn only while on.
class Toggle : public Control, public IPointerClickHandler {
public:
    Toggle() : onValueChanged_(std::make_shared<Event<bool>>()) {}

    bool isOn() const { return isOn_; }
    // Notifies onValueChanged when the value changes (the group may keep it on).
    void SetIsOn(bool value);
    void SetIsOnWithoutNotify(bool value);
    Event<bool>& onValueChanged() { return *onValueChanged_; }

    ToggleGroup* group() const { return group_.get(); }
    void SetGroup(ToggleGroup* group);
    Element* checkmark() const { return checkmark_.get(); }
    void SetCheckmark(Element* element) { checkmark_ = element; }

    void OnPointerClick(PointerEventData& data) override;
    void OnEnable() override;
    void OnDisable() override;

private:
    void Set(bool value, bool notify);

    bool isOn_ = false;
    Ref<ToggleGroup> group_;
    Ref<Element> checkmark_;
    std::shared_ptr<Event<bool>> onValueChanged_;
};

}  // namespace Engine::UI
