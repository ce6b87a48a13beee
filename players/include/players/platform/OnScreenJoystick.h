#pragma once

#include <cstdint>

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Geometry.h"
#include "engine/Input.h"
#include "engine/Vector.h"

namespace Engine {

// A virtual stick over the screen's touches: the first touch that begins inside its area takes
// it until that finger lifts; the horizontal value is the finger's sideways travel from where it
// went down, over the radius, in -1 ... 1.
class OnScreenJoystick : public Component {
public:
    Event<> onPressed;
    Event<> onReleased;

    // Part of the screen, in fractions of its size from the bottom-left; the whole screen by
    // default.
    const Rect& area() const { return area_; }
    void SetArea(const Rect& normalizedArea) { area_ = normalizedArea; }
    // Pixels of travel for a full deflection.
    float radius() const { return radius_; }
    void SetRadius(float pixels) { radius_ = pixels > 1.f ? pixels : 1.f; }

    bool isPressed() const { return finger_ >= 0; }
    float horizontal() const { return horizontal_; }
    // The finger holding the stick, -1 when free.
    int fingerId() const { return finger_; }
    // Where the holding finger went down, in pixels.
    Vector2 origin() const { return origin_; }

    // Reads this frame's touches; later calls in the same frame do nothing, so readers may call
    // it first and never lag a frame behind.
    void Poll();

    void OnFrame() override { Poll(); }
    void OnDisable() override;

private:
    bool InArea(const Vector2& pixel) const;
    void Release();

    Rect area_{0.f, 0.f, 1.f, 1.f};
    float radius_ = 120.f;
    int finger_ = -1;
    Vector2 origin_;
    float horizontal_ = 0.f;
    std::int64_t polledFrame_ = -1;
};

}  // namespace Engine
