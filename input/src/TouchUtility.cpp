/*
 * Converts between pixels and centimetres by the screen's DPI and wraps the engine's touch
 * queries.
 */
#include "input/TouchUtility.h"

#include "render/Screen.h"

namespace UniButton::TouchUtility {

float DPI() {
    const float reported = Engine::Screen::dpi();
    // Some devices report no density; the fallback also keeps PixelToCentimeter from dividing by
    // zero.
    return reported > 0.f ? reported : defaultDPI;
}

float PixelToCentimeter() {
    return inchToCentimeters / DPI();
}

float CentimetersToPixel() {
    return DPI() / inchToCentimeters;
}

bool MultiTouchEnabled() {
    return Engine::Input::MultiTouchEnabled() && !deactivateMultiTouch;
}

// A touch's index can differ from its finger ID, so the current touches are searched; a finger no
// longer down gives nullopt.
std::optional<Engine::Touch> TryGetTouchByFingerId(int fingerId) {
    const int count = Engine::Input::TouchCount();
    for (int i = 0; i < count; ++i) {
        const Engine::Touch touch = Engine::Input::GetTouch(i);
        if (touch.fingerId == fingerId) {
            return touch;
        }
    }
    return std::nullopt;
}

}  // namespace UniButton::TouchUtility
