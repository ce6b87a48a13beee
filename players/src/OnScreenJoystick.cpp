/*
 * Turns a touch that begins inside a screen area into a horizontal value from -1 to 1. Poll claims
 * one finger and follows it until it ends, is canceled or vanishes, after which Release zeroes the
 * value and reports it. A negative finger_ means that no finger is held.
 */
#include "players/platform/OnScreenJoystick.h"

#include "engine/Mathf.h"
#include "engine/Time.h"
#include "render/Screen.h"

namespace Engine {

bool OnScreenJoystick::InArea(const Vector2& pixel) const {
    const float width = static_cast<float>(Screen::width());
    const float height = static_cast<float>(Screen::height());
    if (width <= 0.f || height <= 0.f) {
        return false;
    }
    const Vector2 normalized{pixel.x / width, pixel.y / height};
    // Inclusive at the far edges so the whole screen really is the whole screen.
    return normalized.x >= area_.xMin() && normalized.x <= area_.xMax() &&
           normalized.y >= area_.yMin() && normalized.y <= area_.yMax();
}

void OnScreenJoystick::Release() {
    // Makes repeated calls harmless, so onReleased fires once per press.
    if (finger_ < 0) {
        return;
    }
    finger_ = -1;
    horizontal_ = 0.f;
    onReleased.Invoke();
}

void OnScreenJoystick::Poll() {
    const std::int64_t frame = Time::frameCount();
    // Several callers may poll in one frame; the touches are processed for the first of them.
    if (frame == polledFrame_) {
        return;
    }
    polledFrame_ = frame;
    const int count = Input::TouchCount();
    bool held = false;
    for (int i = 0; i < count; ++i) {
        const Touch touch = Input::GetTouch(i);
        if (finger_ < 0 && touch.phase == TouchPhase::Began && InArea(touch.position)) {
            finger_ = touch.fingerId;
            origin_ = touch.position;
            horizontal_ = 0.f;
            onPressed.Invoke();
        }
        if (touch.fingerId != finger_) {
            continue;
        }
        if (touch.phase == TouchPhase::Ended || touch.phase == TouchPhase::Canceled) {
            Release();
            continue;
        }
        held = true;
        // Measured from where the finger landed: with radius_ at 100, 50 pixels right gives 0.5
        // and 250 gives 1.
        horizontal_ = Mathf::Clamp((touch.position.x - origin_.x) / radius_, -1.f, 1.f);
    }
    if (!held) {
        // The finger lifted without an end phase reaching us (touches dropped).
        Release();
    }
}

void OnScreenJoystick::OnDisable() {
    Release();
    polledFrame_ = -1;
}

}  // namespace Engine
