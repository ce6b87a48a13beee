/*
 * Switches two-state controls and lets a group turn the others off when one goes on. Clicks and
 * setters both go through Toggle::Set, which checks that the group permits switching off, stores
 * the state, has the group switch off the others and then raises its own event. Toggles register
 * with their group when enabled and leave it when disabled. Listeners may destroy toggles or the
 * group, so the loops that change toggles run over copied Refs and check that the group still
 * exists.
 */
#include "ui/Toggle.h"

#include <algorithm>

namespace Engine::UI {

bool ToggleGroup::AnyTogglesOn() const {
    return !ActiveToggles().empty();
}

std::vector<Toggle*> ToggleGroup::ActiveToggles() const {
    std::vector<Toggle*> out;
    for (Toggle* t : toggles()) {
        if (t->isOn()) {
            out.push_back(t);
        }
    }
    return out;
}

std::vector<Toggle*> ToggleGroup::toggles() const {
    std::vector<Toggle*> out;
    for (const auto& ref : toggles_) {
        if (Toggle* t = ref.get()) {
            out.push_back(t);
        }
    }
    return out;
}

void ToggleGroup::SetAllTogglesOff() {
    const Ref<ToggleGroup> self(this);
    const bool allow = allowSwitchOff_;
    // Without this, Set would refuse to switch off the last toggle that is on. The former setting
    // returns after the loop.
    allowSwitchOff_ = true;
    for (const Ref<Toggle>& ref : std::vector<Ref<Toggle>>(toggles_)) {
        if (Toggle* t = ref.get()) {
            t->SetIsOn(false);
        }
        if (!self) {
            return;
        }
    }
    allowSwitchOff_ = allow;
}

void ToggleGroup::Register(Toggle& toggle) {
    std::erase_if(toggles_, [](const Ref<Toggle>& ref) { return !ref; });
    // Registering again keeps the single entry and its place in the list.
    if (std::find(toggles_.begin(), toggles_.end(), Ref<Toggle>(toggle)) == toggles_.end()) {
        toggles_.emplace_back(toggle);
    }
    // The latest toggle that is on wins.
    if (toggle.isOn()) {
        NotifyToggleOn(toggle);
    }
}

void ToggleGroup::Unregister(Toggle& toggle) {
    std::erase_if(toggles_, [&](const Ref<Toggle>& ref) { return !ref || ref.get() == &toggle; });
}

void ToggleGroup::NotifyToggleOn(Toggle& toggle, bool notify) {
    const Ref<ToggleGroup> self(this);
    for (const Ref<Toggle>& ref : std::vector<Ref<Toggle>>(toggles_)) {
        Toggle* other = ref.get();
        if (other == nullptr || other == &toggle || !other->isOn()) {
            continue;
        }
        if (notify) {
            other->SetIsOn(false);
        } else {
            other->SetIsOnWithoutNotify(false);
        }
        if (!self) {
            return;
        }
    }
}

void Toggle::SetIsOn(bool value) {
    Set(value, true);
}

void Toggle::SetIsOnWithoutNotify(bool value) {
    Set(value, false);
}

void Toggle::Set(bool value, bool notify) {
    if (isOn_ == value) {
        return;
    }
    // A disabled toggle changes without regard to its group; if it is on when enabled, Register
    // then switches off the others.
    ToggleGroup* g = isActiveAndEnabled() ? group_.get() : nullptr;
    if (g != nullptr && !value && !g->allowSwitchOff()) {
        const auto on = g->ActiveToggles();
        const bool otherOn =
            std::any_of(on.begin(), on.end(), [this](Toggle* t) { return t != this; });
        if (!otherOn) {
            return;  // the group keeps one on
        }
    }
    // Stored before the group is told: when the group must keep one on, the others may switch off
    // only because this toggle already counts as on. With A on and B being set, A finds B in
    // ActiveToggles and gives way.
    isOn_ = value;
    const Ref<Toggle> self(this);
    if (g != nullptr && value) {
        g->NotifyToggleOn(*this, notify);
        if (!self) {
            return;
        }
    }
    // Events of the toggles that were switched off have already been raised by now, so listeners
    // hear "off" before "on".
    if (notify) {
        const auto event = onValueChanged_;
        event->Invoke(value);
    }
}

void Toggle::SetGroup(ToggleGroup* group) {
    if (group_.get() == group) {
        return;
    }
    // Leaves the old group first, so that a toggle is not listed in two groups at once.
    if (ToggleGroup* old = group_.get()) {
        old->Unregister(*this);
    }
    group_ = group;
    if (group != nullptr && isActiveAndEnabled()) {
        group->Register(*this);
    }
}

void Toggle::OnPointerClick(PointerEventData& data) {
    if (data.button != 0 || !IsInteractable()) {
        return;
    }
    SetIsOn(!isOn_);
}

void Toggle::OnEnable() {
    Control::OnEnable();
    if (ToggleGroup* g = group_.get()) {
        g->Register(*this);
    }
}

void Toggle::OnDisable() {
    Control::OnDisable();
    if (ToggleGroup* g = group_.get()) {
        g->Unregister(*this);
    }
}

}  // namespace Engine::UI
