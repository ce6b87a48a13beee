#pragma once

#include "engine/Geometry.h"
#include "engine/Vector.h"

// The screen that root canvases cover. The window sets it; headless runs keep the default.
namespace Engine::UI {

inline constexpr int kDefaultScreenWidth = 1280;
inline constexpr int kDefaultScreenHeight = 720;

// Pixels. A non-positive size is refused with an error line.
void SetScreenSize(int width, int height);
Vector2 ScreenSize();
// (0, 0, width, height): origin at the bottom-left.
Rect ScreenRect();

}  // namespace Engine::UI
