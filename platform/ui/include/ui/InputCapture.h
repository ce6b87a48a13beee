#pragma once

#include "engine/Component.h"

namespace Engine::UI {

// While a menu is on screen its keys and buttons drive the menu, not the game: the arrows that
// move the focus must not steer a car. A screen holds this component while it is shown; game input
// reads Captured().
class InputCapture : public Component {
public:
    // Some enabled capture is live, or a text field is being edited.
    static bool Captured();

    void OnEnable() override;
    void OnDisable() override;

private:
    bool counted_ = false;
};

}  // namespace Engine::UI
