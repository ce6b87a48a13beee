#pragma once

#include <vector>

#include "engine/Object.h"
#include "presentation/activation/ActivationControllerBase.h"

namespace UniActivation {

// Switches its children together and hides its own object only once every child has reported
// the end of its deactivation (their hide animations are over).
class ActivationControllerHub : public ActivationControllerBase {
public:
    bool controlObjectActivation = true;
    std::vector<Engine::Ref<ActivationControllerBase>> controllers;

    int ActivatedChildrenCount() const { return activatedChildrenCount; }
    // Counts a child's deactivation end; at 0 or below the hub's own end follows.
    void ChildDeactivationEnded();

protected:
    void OnAwake() override;
    void OnSetFirstActiveState() override;
    void OnActiveChange() override;
    void OnDeactivationEnd() override;

private:
    int CountChildren() const;

    int activatedChildrenCount = 0;
};

}  // namespace UniActivation
