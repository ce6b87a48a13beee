/*
 * Keeps one of several activation groups selected by index. Changes of the index end in
 * UpdateActivation, which first activates the chosen group and then deactivates the others,
 * passing them the chosen one so that shared entries stay on.
 */
#include "presentation/activation/Activator.h"

#include <cmath>

namespace UniActivation {

int Activator::Clamp(int index) const {
    // As the engine's clamp: below 0 gives 0, above the last group the last (-1 without groups).
    if (index < 0) {
        return 0;
    }
    const int last = GroupCount() - 1;
    return index > last ? last : index;
}

void Activator::OnCreate() {
    selectedIndex = Clamp(selectedIndex);
    UpdateAnimatedIndex();
}

void Activator::SetSelectedIndex(int index) {
    if (Clamp(index) == selectedIndex) {
        return;
    }
    selectedIndex = index;
    UpdateActivation(index, false);
}

void Activator::SetFirstActiveState(int index) {
    selectedIndex = Clamp(index);
    UpdateActivation(selectedIndex, true);
}

// Adds a group to what is active without changing selectedIndex or switching the others off.
void Activator::ForceActive(int index) {
    if (index >= 0 && index < GroupCount()) {
        activationGroups[static_cast<std::size_t>(index)].Activate(true, nullptr, false);
    }
}

void Activator::ForceReset() {
    // Copies: a group's change may reconfigure this activator.
    const auto groups = activationGroups;
    for (const ActivationGroup& group : groups) {
        // No selected group is passed, so shared entries go off too before UpdateActivation brings
        // the selection back.
        group.Activate(false, nullptr, false);
    }
    UpdateActivation(selectedIndex, false);
}

void Activator::UpdateActivation(int index, bool setFirstState) {
    const auto groups = activationGroups;
    const int count = static_cast<int>(groups.size());
    // Read before the group is activated, because that may run code which changes selectedIndex.
    const int stored = selectedIndex;
    const ActivationGroup* selected = nullptr;
    if (index >= 0 && index < count) {
        // Points into the local copy, so it stays valid while the other groups are switched.
        selected = &groups[static_cast<std::size_t>(index)];
        selected->Activate(true, nullptr, false);
    }
    for (int i = 0; i < count; ++i) {
        if (i != stored) {
            groups[static_cast<std::size_t>(i)].Activate(false, selected, setFirstState);
        }
    }
}

void Activator::UpdateAnimatedIndex() {
    if (animateIndex) {
        // Rounds down, so 1.9 stays on 1 until the value reaches 2.
        SetSelectedIndex(static_cast<int>(std::floor(animatedIndex)));
    }
}

}  // namespace UniActivation
