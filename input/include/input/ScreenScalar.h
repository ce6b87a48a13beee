#pragma once

#include <cstdint>

#include "engine/Geometry.h"

namespace Engine {
class Camera;
}

namespace UniButton {

enum class EScreenScalarUnit : std::int32_t {
    Pixel = 0,
    ScreenPercent = 1,
    ScreenHeightPercent = 2,
    ScreenWidthPercent = 3,
    ScreenMaxDimensionPercent = 4,
    ScreenMinDimensionPercent = 5,
};

enum class EScreenScalarUseOrientation : std::int32_t { Height = 0, Width = 1 };

enum class EScreenDocking : std::int32_t {
    BottomLeft = 0,
    BottomRight = 1,
    TopLeft = 2,
    TopRight = 3,
    Center = 4,
};

// Lengths on screen in units relative to a reference rectangle (a camera's pixel rectangle).
namespace ScreenScalarUtility {

inline constexpr float mc_fPercentInspectorUnit = 0.01f;

// Pixels for `value` in `unit`; 0 for a unit outside the enumeration.
float GetScreenDistanceInPixel(float value, EScreenScalarUnit unit,
                               EScreenScalarUseOrientation orientation,
                               const Engine::Rect& reference);
float GetScreenDistanceInPixel(float value, EScreenScalarUnit unit,
                               EScreenScalarUseOrientation orientation,
                               const Engine::Camera& camera);
bool IsUnitInPercent(EScreenScalarUnit unit);
constexpr float ConvertPercentFromDecimalToInspectorUnit(float value) {
    return value * mc_fPercentInspectorUnit;
}

}  // namespace ScreenScalarUtility

// Placing offsets and rectangles against a side, a corner or the centre of a reference rectangle.
namespace ScreenDockingUtility {

bool LeftDocking(EScreenDocking docking);
bool RightDocking(EScreenDocking docking);
bool BottomDocking(EScreenDocking docking);
bool TopDocking(EScreenDocking docking);
bool CenterDocking(EScreenDocking docking);

// The coordinate `offset` pixels in from the docked side (from the centre for Center); 0 for a
// docking or orientation outside the enumerations.
float ComputeDockedScreenPoint(float offset, EScreenScalarUseOrientation orientation,
                               EScreenDocking docking, const Engine::Rect& reference);
float GetScreenPointCoordinateInPixel(float value, EScreenScalarUnit unit,
                                      EScreenScalarUseOrientation orientation,
                                      EScreenDocking docking, const Engine::Camera& camera);
// The local rectangle (pixels, its position counted in from the docked sides) on the reference.
// A positive centre offset moves it left and down of the centre.
Engine::Rect ComputeDockedScreenRectangle(const Engine::Rect& local, EScreenDocking docking,
                                          const Engine::Rect& reference);

}  // namespace ScreenDockingUtility

// A rectangle placed on screen in relative units and docked to a side, a corner or the centre.
struct ScreenRectangle {
    Engine::Rect rectangle{0.f, 0.f, 10.f, 10.f};
    EScreenScalarUnit t = EScreenScalarUnit::ScreenPercent;
    EScreenDocking docking = EScreenDocking::BottomLeft;

    Engine::Rect GetLocalScreenRectangleInPixel(const Engine::Rect& reference) const;
    Engine::Rect GetScreenRectangleInPixel(const Engine::Rect& reference) const;
    Engine::Rect GetScreenRectangleInPixel(const Engine::Camera& camera) const;
    bool Contains(const Engine::Vector2& screenPoint, const Engine::Rect& reference) const;
};

}  // namespace UniButton
