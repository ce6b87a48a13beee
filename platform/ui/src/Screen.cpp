/*
 * Keeps one process-wide screen size, the default until SetScreenSize accepts another, and hands
 * it out as a float vector or a rectangle starting at (0, 0). A size with a zero or negative side
 * is logged and leaves the old one in place.
 */
#include "ui/Screen.h"

#include <string>

#include "engine/Log.h"

namespace Engine::UI {

namespace {
struct ScreenState {
    int width = kDefaultScreenWidth;
    int height = kDefaultScreenHeight;
};
ScreenState& State() {
    static ScreenState state;
    return state;
}
}  // namespace

void SetScreenSize(int width, int height) {
    if (width <= 0 || height <= 0) {
        Log::Error("UI::SetScreenSize: refused " + std::to_string(width) + "x" +
                   std::to_string(height) + ", both sides must be positive");
        return;
    }
    State() = {width, height};
}

Vector2 ScreenSize() {
    return {static_cast<float>(State().width), static_cast<float>(State().height)};
}

Rect ScreenRect() {
    const Vector2 size = ScreenSize();
    return {0.f, 0.f, size.x, size.y};
}

}  // namespace Engine::UI
