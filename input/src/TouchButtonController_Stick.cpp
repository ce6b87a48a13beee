/*
 * Turns the drag of a held touch into a stick vector. UpdateStick reads the controller's button
 * and the touch's movement from its start in centimetres, then divides by the drag length or
 * amplitudeMax, whichever is larger, so the result is no longer than 1. A missing controller, a
 * missing button or a released button resets the stick to zero.
 */
#include "input/TouchButtonController_Stick.h"

#include <algorithm>

#include "input/Button.h"
#include "input/TouchButtonController.h"
#include "input/TouchUtility.h"

namespace UniButton {

TouchButtonController_Stick::TouchButtonController_Stick(TouchButtonController* controller)
    : touchButtonController(controller) {}

void TouchButtonController_Stick::OnCreate() {
    if (const TouchButtonController* controller = touchButtonController.get()) {
        button_ = controller->controlledButton;
    }
}

void TouchButtonController_Stick::UpdateStick() {
    TouchButtonController* controller = touchButtonController.get();
    // The controller may have had no button yet in OnCreate, so an empty reference is filled here.
    if (button_.IsEmpty() && controller != nullptr) {
        button_ = controller->controlledButton;
    }
    const Button* button = button_.get();
    if (controller == nullptr || button == nullptr || !button->Pressed()) {
        stick_ = {};
        return;
    }
    Engine::Vector3 movement = controller->TouchMovementFromStart_Centimeter();
    Engine::Vector2 m{movement.x, movement.y};
    // The start point is dragged along to stay amplitudeMax behind the finger, so a change of
    // direction shows at once. With amplitudeMax 1 and a 3 cm drag, the start moves to 1 cm from
    // the touch and the movement is read again.
    if (keepTightStick && m.Magnitude() >= amplitudeMax) {
        const Engine::Vector2 direction = m.Normalized();
        controller->SetStartTouchPosition(controller->CurrentTouchPosition() -
                                          direction * amplitudeMax *
                                              TouchUtility::CentimetersToPixel());
        movement = controller->TouchMovementFromStart_Centimeter();
        m = {movement.x, movement.y};
    }
    const float length = m.Magnitude();
    if (length != 0.f) {
        // With amplitudeMax 2, a 1 cm drag gives length 0.5 and a 5 cm drag gives 1.
        m = m / std::max(length, amplitudeMax);
    }
    stick_ = m;
}

}  // namespace UniButton
