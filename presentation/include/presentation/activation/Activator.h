#pragma once

#include <vector>

#include "engine/Component.h"
#include "presentation/activation/ActivationGroup.h"

namespace UniActivation {

// Shows the group at the selected index and hides the others. With animateIndex the index
// follows floor(animatedIndex), which an animation drives.
class Activator : public Engine::Component {
public:
    bool animateIndex = false;
    float animatedIndex = 0.f;
    std::vector<ActivationGroup> activationGroups;

    // The stored index; it may lie outside the groups (then every group is off).
    int SelectedIndex() const { return selectedIndex; }
    // Nothing happens when `index`, clamped to the groups, is the stored index.
    void SetSelectedIndex(int index);
    // The non-selected groups switch off at once, without delays or animations.
    void SetFirstActiveState(int index);
    // Activates one group and leaves the others as they are.
    void ForceActive(int index);
    // Every group off, then the selected one on again.
    void ForceReset();
    // Applies the animated index now.
    void ForceUpdate() { UpdateAnimatedIndex(); }

    int GroupCount() const { return static_cast<int>(activationGroups.size()); }
    // Where an index would land among the groups (-1 without groups).
    int Clamp(int index) const;

    // The index to start with, set before the activator is created.
    void SetInitialIndex(int index) { selectedIndex = index; }

    void OnCreate() override;
    void OnFirstFrame() override { UpdateAnimatedIndex(); }
    void OnLateFrame() override { UpdateAnimatedIndex(); }

private:
    void UpdateActivation(int index, bool setFirstState);
    void UpdateAnimatedIndex();

    int selectedIndex = 0;
};

}  // namespace UniActivation
