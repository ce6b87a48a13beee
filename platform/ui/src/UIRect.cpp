/*
 * Computes where UI rectangles lie on the screen from anchors, pivot, anchored position and size
 * delta. The setters store these values after a finiteness check, and rect() derives the result on
 * each call: it asks ContentRectOf for the parent's area, which recurses upwards to a root canvas
 * or the screen, then applies ComputeRect. A change to an ancestor therefore shows in the next
 * query. Stored positions and sizes are in canvas units, while rect() returns them multiplied by
 * the canvas scale factor.
 */
#include "ui/UIRect.h"

#include <cmath>

#include "engine/Log.h"
#include "engine/Transform.h"
#include "engine/World.h"
#include "ui/Canvas.h"
#include "ui/Screen.h"

namespace Engine::UI {

// On failure the setters keep the old value. A single NaN would otherwise spread into the rects of
// all descendants.
bool UIRect::Accept(Vector2 value, const char* what) const {
    if (std::isfinite(value.x) && std::isfinite(value.y)) {
        return true;
    }
    Log::Error(std::string("UIRect '") + Name() + "': " + what + " must be finite, ignored");
    return false;
}

void UIRect::SetAnchorMin(Vector2 value) {
    if (Accept(value, "anchorMin")) {
        anchorMin_ = value;
    }
}

void UIRect::SetAnchorMax(Vector2 value) {
    if (Accept(value, "anchorMax")) {
        anchorMax_ = value;
    }
}

void UIRect::SetAnchors(Vector2 min, Vector2 max) {
    // The two corners are checked separately, so one can be applied while the other is rejected.
    SetAnchorMin(min);
    SetAnchorMax(max);
}

void UIRect::SetPivot(Vector2 value) {
    if (Accept(value, "pivot")) {
        pivot_ = value;
    }
}

void UIRect::SetAnchoredPosition(Vector2 value) {
    if (Accept(value, "anchoredPosition")) {
        anchoredPosition_ = value;
    }
}

void UIRect::SetSizeDelta(Vector2 value) {
    if (Accept(value, "sizeDelta")) {
        sizeDelta_ = value;
    }
}

Vector2 UIRect::offsetMin() const {
    // Distance of the lower-left corner from the minimum anchor. Position 10, size delta 100 and
    // pivot 0.5 give -40 here and 60 from offsetMax.
    return anchoredPosition_ - Vector2::Scale(sizeDelta_, pivot_);
}

Vector2 UIRect::offsetMax() const {
    return anchoredPosition_ + Vector2::Scale(sizeDelta_, Vector2::one() - pivot_);
}

void UIRect::SetOffsetMin(Vector2 value) {
    if (!Accept(value, "offsetMin")) {
        return;
    }
    // Keep the upper-right corner where it is.
    const Vector2 offset = value - offsetMin();
    // From offsets -40 and 60 with pivot 0.5, setting the minimum to -20 gives offset 20, size
    // delta 80 and position 20, so the maximum stays at 60.
    sizeDelta_ -= offset;
    anchoredPosition_ += Vector2::Scale(offset, Vector2::one() - pivot_);
}

void UIRect::SetOffsetMax(Vector2 value) {
    if (!Accept(value, "offsetMax")) {
        return;
    }
    const Vector2 offset = value - offsetMax();
    sizeDelta_ += offset;
    // Moving by the pivot's share of the growth cancels the larger size in offsetMin, so the
    // lower-left corner stays put.
    anchoredPosition_ += Vector2::Scale(offset, pivot_);
}

// Fills the parent exactly. The pivot can keep its value, since it has no effect on the rect when
// position and size delta are zero.
void UIRect::Stretch() {
    anchorMin_ = Vector2::zero();
    anchorMax_ = Vector2::one();
    anchoredPosition_ = Vector2::zero();
    sizeDelta_ = Vector2::zero();
}

// For a parent 800 wide at x = 0, both anchors and pivot 0.5, size delta 100, position 10 and
// scale 2: the width is 200, the pivot lands at 420 and the left edge at 320.
Rect UIRect::ComputeRect(const Rect& parent, float scale) const {
    const float x0 = parent.x + parent.width * anchorMin_.x;
    const float x1 = parent.x + parent.width * anchorMax_.x;
    const float y0 = parent.y + parent.height * anchorMin_.y;
    const float y1 = parent.y + parent.height * anchorMax_.y;
    const float width = (x1 - x0) + sizeDelta_.x * scale;
    const float height = (y1 - y0) + sizeDelta_.y * scale;
    // The pivot sits at the anchors' reference point plus the anchored position.
    const float pivotX = x0 + (x1 - x0) * pivot_.x + anchoredPosition_.x * scale;
    const float pivotY = y0 + (y1 - y0) * pivot_.y + anchoredPosition_.y * scale;
    return {pivotX - width * pivot_.x, pivotY - height * pivot_.y, width, height};
}

Rect UIRect::rect() const {
    const SceneObject& self = sceneObject();
    // A root canvas ignores its own anchors and covers the screen; a nested canvas is laid out
    // like any other object.
    if (const Canvas* own = self.GetComponent<Canvas>(); own != nullptr && own->isRootCanvas()) {
        return ScreenRect();
    }
    const Transform* parent = self.transform().parent();
    const Rect parentRect = parent != nullptr ? ContentRectOf(parent->sceneObject()) : ScreenRect();
    return ComputeRect(parentRect, scaleFactor());
}

Vector2 UIRect::size() const {
    return rect().size() / scaleFactor();
}

bool UIRect::Contains(Vector2 screenPoint) const {
    return rect().Contains(screenPoint);
}

Vector2 UIRect::ScreenToLocal(Vector2 screenPoint) const {
    const Rect r = rect();
    // Local coordinates start at the pivot and are in canvas units, so the scale is divided out;
    // LocalToScreen reverses both steps.
    const Vector2 pivotPoint{r.x + r.width * pivot_.x, r.y + r.height * pivot_.y};
    return (screenPoint - pivotPoint) / scaleFactor();
}

Vector2 UIRect::LocalToScreen(Vector2 localPoint) const {
    const Rect r = rect();
    const Vector2 pivotPoint{r.x + r.width * pivot_.x, r.y + r.height * pivot_.y};
    return pivotPoint + localPoint * scaleFactor();
}

Canvas* UIRect::canvas() const {
    return sceneObject().GetComponentInParent<Canvas>(true);
}

float UIRect::scaleFactor() const {
    const Canvas* c = canvas();
    return c != nullptr ? c->scaleFactor() : 1.f;
}

Rect ContentRectOf(const SceneObject& object) {
    if (const UIRect* rect = object.GetComponent<UIRect>()) {
        return rect->rect();
    }
    if (const Canvas* canvas = object.GetComponent<Canvas>()) {
        return canvas->screenRect();
    }
    // An object with neither component passes its parent's area through, so plain grouping objects
    // do not disturb the layout below them.
    if (const Transform* parent = object.transform().parent()) {
        return ContentRectOf(parent->sceneObject());
    }
    return ScreenRect();
}

SceneObject& CreateUIObject(SceneObject& parent, std::string name) {
    SceneObject& object = parent.world().CreateObject(std::move(name), &parent.transform());
    object.AddComponent<UIRect>();
    return object;
}

}  // namespace Engine::UI
