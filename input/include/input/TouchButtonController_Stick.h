#pragma once

#include "engine/Component.h"
#include "engine/Object.h"
#include "engine/Vector.h"

namespace UniButton {

class Button;
class TouchButtonController;

// A virtual analogue stick from a controller's drag: the movement from where the touch started,
// over amplitudeMax centimetres, a unit vector beyond it. The controller needs a button.
class TouchButtonController_Stick : public Engine::Component {
public:
    explicit TouchButtonController_Stick(TouchButtonController* controller = nullptr);

    Engine::Ref<TouchButtonController> touchButtonController;
    // Centimetres for a full deflection.
    float amplitudeMax = 2.f;
    // The centre follows the finger at amplitudeMax behind it.
    bool keepTightStick = true;

    Engine::Vector2 Stick() const { return stick_; }
    Button* button() const { return button_.get(); }

    // This frame's stick; the frame handler runs it.
    void UpdateStick();

    void OnCreate() override;
    void OnFrame() override { UpdateStick(); }

private:
    Engine::Ref<Button> button_;
    Engine::Vector2 stick_;
};

}  // namespace UniButton
