#pragma once

#include <string>

#include "engine/Component.h"
#include "engine/Geometry.h"
#include "engine/SceneObject.h"
#include "engine/Vector.h"

namespace Engine::UI {

class Canvas;

// Places a UI object inside its parent rectangle: anchors are fractions of the parent, the pivot
// a fraction of this rectangle, anchoredPosition the pivot's offset from the anchor reference
// point and sizeDelta the size beyond the anchors' span, both in canvas units (pixels divided by
// the canvas scale factor). Only the transform hierarchy matters; the transform's pose is not
// read.
class UIRect : public Component {
public:
    Vector2 anchorMin() const { return anchorMin_; }
    Vector2 anchorMax() const { return anchorMax_; }
    Vector2 pivot() const { return pivot_; }
    Vector2 anchoredPosition() const { return anchoredPosition_; }
    Vector2 sizeDelta() const { return sizeDelta_; }
    // Non-finite values are refused with an error line.
    void SetAnchorMin(Vector2 value);
    void SetAnchorMax(Vector2 value);
    void SetAnchors(Vector2 min, Vector2 max);
    void SetPivot(Vector2 value);
    void SetAnchoredPosition(Vector2 value);
    void SetSizeDelta(Vector2 value);

    // Offsets of the lower-left and upper-right corners from their anchors, canvas units.
    Vector2 offsetMin() const;
    Vector2 offsetMax() const;
    void SetOffsetMin(Vector2 value);
    void SetOffsetMax(Vector2 value);
    // Anchors on the parent's corners, zero offsets: covers the parent exactly.
    void Stretch();

    // The rectangle in screen pixels (origin bottom-left). A root canvas's own rect is the
    // screen; any other is placed in the nearest ancestor UIRect or canvas, else the screen.
    Rect rect() const;
    // The rectangle inside the given parent rectangle (pixels) at the given canvas scale.
    Rect ComputeRect(const Rect& parent, float scaleFactor) const;
    // Size in canvas units.
    Vector2 size() const;
    bool Contains(Vector2 screenPoint) const;
    // Canvas units relative to the pivot, and back.
    Vector2 ScreenToLocal(Vector2 screenPoint) const;
    Vector2 LocalToScreen(Vector2 localPoint) const;

    // Nearest canvas on this object or an ancestor; null outside any canvas.
    Canvas* canvas() const;
    // The root canvas's scale factor; 1 outside any canvas.
    float scaleFactor() const;

private:
    bool Accept(Vector2 value, const char* what) const;

    Vector2 anchorMin_{0.5f, 0.5f};
    Vector2 anchorMax_{0.5f, 0.5f};
    Vector2 pivot_{0.5f, 0.5f};
    Vector2 anchoredPosition_{};
    Vector2 sizeDelta_{100.f, 100.f};
};

// The rectangle that children of `object` are laid out in: its own UIRect's, else its canvas's,
// else the nearest such ancestor's, else the screen.
Rect ContentRectOf(const SceneObject& object);

// A new scene object with a UIRect under `parent`.
SceneObject& CreateUIObject(SceneObject& parent, std::string name);

}  // namespace Engine::UI
