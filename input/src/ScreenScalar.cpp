/*
 * Turns sizes and positions given in pixels or as a share of the screen into pixel values, then
 * places them against an edge, corner or centre of a reference rectangle. The work runs in two
 * steps: GetScreenDistanceInPixel resolves the unit, and the docking functions then add or
 * subtract the result from the reference. ScreenRectangle chains both steps for a whole rectangle
 * and uses the outcome for hit tests. The functions hold no state, and the camera overloads just
 * supply the camera's pixel rectangle as the reference.
 */
#include "input/ScreenScalar.h"

#include "render/Camera.h"

namespace UniButton {

namespace ScreenScalarUtility {

// The orientation matters for ScreenPercent alone; the other percent units name their dimension
// themselves. On a 1920 by 1080 reference, ScreenMaxDimensionPercent scales 1920 and
// ScreenMinDimensionPercent scales 1080, whichever axis the value is meant for. Pixel values pass
// through unscaled.
float GetScreenDistanceInPixel(float value, EScreenScalarUnit unit,
                               EScreenScalarUseOrientation orientation,
                               const Engine::Rect& reference) {
    const float height = reference.height;
    const float width = reference.width;
    const float share = value * mc_fPercentInspectorUnit;
    switch (unit) {
        case EScreenScalarUnit::Pixel:
            return value;
        case EScreenScalarUnit::ScreenPercent:
            switch (orientation) {
                case EScreenScalarUseOrientation::Height:
                    return height * share;
                case EScreenScalarUseOrientation::Width:
                    return width * share;
            }
            return 0.f;
        case EScreenScalarUnit::ScreenHeightPercent:
            return height * share;
        case EScreenScalarUnit::ScreenWidthPercent:
            return width * share;
        case EScreenScalarUnit::ScreenMaxDimensionPercent:
            return (height > width ? height : width) * share;
        case EScreenScalarUnit::ScreenMinDimensionPercent:
            return (height < width ? height : width) * share;
    }
    return 0.f;
}

float GetScreenDistanceInPixel(float value, EScreenScalarUnit unit,
                               EScreenScalarUseOrientation orientation,
                               const Engine::Camera& camera) {
    return GetScreenDistanceInPixel(value, unit, orientation, camera.pixelRect());
}

bool IsUnitInPercent(EScreenScalarUnit unit) {
    const auto value = static_cast<std::int32_t>(unit);
    // Tests the enumerator's numeric value, so renumbering EScreenScalarUnit or adding a percent
    // unit outside 1 to 5 means changing this range too.
    return value >= 1 && value <= 5;
}

}  // namespace ScreenScalarUtility

namespace ScreenDockingUtility {

// The four edge tests overlap at the corners: BottomLeft is both left and bottom. Center satisfies
// none of them, which is why it has a test of its own.
bool LeftDocking(EScreenDocking docking) {
    return docking == EScreenDocking::BottomLeft || docking == EScreenDocking::TopLeft;
}
bool RightDocking(EScreenDocking docking) {
    return docking == EScreenDocking::BottomRight || docking == EScreenDocking::TopRight;
}
bool BottomDocking(EScreenDocking docking) {
    return docking == EScreenDocking::BottomLeft || docking == EScreenDocking::BottomRight;
}
bool TopDocking(EScreenDocking docking) {
    return docking == EScreenDocking::TopLeft || docking == EScreenDocking::TopRight;
}
bool CenterDocking(EScreenDocking docking) {
    return docking == EScreenDocking::Center;
}

// Offsets point inward from the docked edge, so a positive value moves away from it on either
// side: with xMin 0 and xMax 1920, an offset of 100 gives 100 for left docking and 1820 for right
// docking. From the centre a positive offset moves toward higher coordinates. A docking that
// matches no test for the axis gives 0.
float ComputeDockedScreenPoint(float offset, EScreenScalarUseOrientation orientation,
                               EScreenDocking docking, const Engine::Rect& reference) {
    switch (orientation) {
        case EScreenScalarUseOrientation::Width:
            if (LeftDocking(docking)) {
                return reference.xMin() + offset;
            }
            if (RightDocking(docking)) {
                return reference.xMax() - offset;
            }
            if (CenterDocking(docking)) {
                return reference.center().x + offset;
            }
            return 0.f;
        case EScreenScalarUseOrientation::Height:
            if (BottomDocking(docking)) {
                return reference.yMin() + offset;
            }
            if (TopDocking(docking)) {
                return reference.yMax() - offset;
            }
            if (CenterDocking(docking)) {
                return reference.center().y + offset;
            }
            return 0.f;
    }
    return 0.f;
}

float GetScreenPointCoordinateInPixel(float value, EScreenScalarUnit unit,
                                      EScreenScalarUseOrientation orientation,
                                      EScreenDocking docking, const Engine::Camera& camera) {
    // The rectangle is read once so that the distance and the docking are worked out from the same
    // reference.
    const Engine::Rect reference = camera.pixelRect();
    return ComputeDockedScreenPoint(
        ScreenScalarUtility::GetScreenDistanceInPixel(value, unit, orientation, reference),
        orientation, docking, reference);
}

// The size is kept and just the position changes. For right and top docking the far edge of the
// local rectangle is measured from the far edge of the reference, so its x and y become margins:
// with a reference from 0 to 1920, a local x of 10 and a width of 100, out.x is 1920 - 110 = 1810,
// which leaves 10 pixels on the right.
Engine::Rect ComputeDockedScreenRectangle(const Engine::Rect& local, EScreenDocking docking,
                                          const Engine::Rect& reference) {
    Engine::Rect out{0.f, 0.f, local.width, local.height};
    if (LeftDocking(docking)) {
        out.x = reference.xMin() + local.xMin();
    } else if (RightDocking(docking)) {
        out.x = reference.xMax() - local.xMax();
    }
    if (BottomDocking(docking)) {
        out.y = reference.yMin() + local.yMin();
    } else if (TopDocking(docking)) {
        out.y = reference.yMax() - local.yMax();
    }
    if (CenterDocking(docking)) {
        out.x = reference.center().x - local.center().x;
        out.y = reference.center().y - local.center().y;
    }
    return out;
}

}  // namespace ScreenDockingUtility

Engine::Rect ScreenRectangle::GetLocalScreenRectangleInPixel(const Engine::Rect& reference) const {
    using ScreenScalarUtility::GetScreenDistanceInPixel;
    using O = EScreenScalarUseOrientation;
    // x and width resolve along the width, y and height along the height, which makes a difference
    // for ScreenPercent. With ScreenHeightPercent all four scale with the height, so a rectangle
    // of equal width and height stays square on any screen.
    return {GetScreenDistanceInPixel(rectangle.x, t, O::Width, reference),
            GetScreenDistanceInPixel(rectangle.y, t, O::Height, reference),
            GetScreenDistanceInPixel(rectangle.width, t, O::Width, reference),
            GetScreenDistanceInPixel(rectangle.height, t, O::Height, reference)};
}

Engine::Rect ScreenRectangle::GetScreenRectangleInPixel(const Engine::Rect& reference) const {
    // Units must be resolved before docking, because the docking arithmetic mixes the local values
    // with reference pixels.
    return ScreenDockingUtility::ComputeDockedScreenRectangle(
        GetLocalScreenRectangleInPixel(reference), docking, reference);
}

Engine::Rect ScreenRectangle::GetScreenRectangleInPixel(const Engine::Camera& camera) const {
    return GetScreenRectangleInPixel(camera.pixelRect());
}

// The rectangle is worked out again on each call, so a changed reference takes effect at once;
// screenPoint has to be in the same pixel space as that reference.
bool ScreenRectangle::Contains(const Engine::Vector2& screenPoint,
                               const Engine::Rect& reference) const {
    return GetScreenRectangleInPixel(reference).Contains(screenPoint);
}

}  // namespace UniButton
