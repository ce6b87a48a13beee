#pragma once

#include <optional>

#include "engine/Input.h"

namespace UniButton {

// The platform's touches and screen density, for the touch controllers.
namespace TouchUtility {

inline bool deactivateMultiTouch = false;
inline constexpr float defaultDPI = 326.f;
inline constexpr float inchToCentimeters = 2.54f;

// The density the platform reports when above 0, else defaultDPI.
float DPI();
float PixelToCentimeter();
float CentimetersToPixel();
bool MultiTouchEnabled();
// The first touch of this frame with that finger id.
std::optional<Engine::Touch> TryGetTouchByFingerId(int fingerId);

}  // namespace TouchUtility

}  // namespace UniButton
