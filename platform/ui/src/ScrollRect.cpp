/*
 * Scrolls a content rectangle within a viewport by changing its anchored position. The target
 * comes from a normalized position set by code, from a drag, or from a newly selected item inside
 * the content. All three hand it to MoveContentTo, which moves the content and raises the change
 * event. Rectangles are compared in scaled units while anchored positions are unscaled, so a shift
 * is divided by scaleFactor() before it is added.
 */
#include "ui/ScrollRect.h"

#include <cmath>

#include "engine/SceneObject.h"
#include "ui/EventSystem.h"

namespace Engine::UI {

namespace {

// Up to this range an axis counts as having nothing to scroll, which also keeps the divisions by
// the range away from zero.
constexpr float kMinScrollRange = 1e-3f;

float Min(const Rect& r, int axis) {
    return axis == 0 ? r.xMin() : r.yMin();
}
float Max(const Rect& r, int axis) {
    return axis == 0 ? r.xMax() : r.yMax();
}
float Size(const Rect& r, int axis) {
    return Max(r, axis) - Min(r, axis);
}

// Pixels to move the content so that it covers the viewport (or, when smaller, stays in it).
float ClampOffset(const Rect& view, const Rect& content, int axis) {
    // With a view from 0 to 100, content from 20 to 220 is larger and leaves a low gap of 20, so
    // it moves by -20. Content from 90 to 110 is smaller and sticks out by 10, so it moves by -10.
    const bool larger = Size(content, axis) >= Size(view, axis);
    const float lowGap = Min(content, axis) - Min(view, axis);
    const float highGap = Max(content, axis) - Max(view, axis);
    if (larger) {
        if (lowGap > 0.f) {
            return -lowGap;
        }
        return highGap < 0.f ? -highGap : 0.f;
    }
    if (lowGap < 0.f) {
        return -lowGap;
    }
    return highGap > 0.f ? -highGap : 0.f;
}

}  // namespace

UIRect* ScrollRect::viewport() const {
    if (UIRect* rect = viewport_.get()) {
        return rect;
    }
    // Without a viewport of its own to use, the rectangle of this object serves as the view.
    return sceneObject().GetComponent<UIRect>();
}

Vector2 ScrollRect::normalizedPosition() const {
    const UIRect* c = content();
    const UIRect* v = viewport();
    if (c == nullptr || v == nullptr) {
        return {};
    }
    const Rect view = v->rect();
    const Rect area = c->rect();
    Vector2 out;
    for (int axis = 0; axis < 2; ++axis) {
        const float range = Size(area, axis) - Size(view, axis);
        // 0 shows the low edge of the content and 1 the high edge, which vertically is the top.
        // With a view of 100 and content of 300 the range is 200; content that starts 50 below the
        // view's minimum gives 50 / 200 = 0.25.
        out[axis] = range > kMinScrollRange ? (Min(view, axis) - Min(area, axis)) / range : 0.f;
    }
    return out;
}

void ScrollRect::SetNormalizedPosition(Vector2 value) {
    UIRect* c = content();
    const UIRect* v = viewport();
    if (c == nullptr || v == nullptr) {
        return;
    }
    const Rect view = v->rect();
    const Rect area = c->rect();
    const float scale = c->scaleFactor();
    Vector2 position = c->anchoredPosition();
    for (int axis = 0; axis < 2; ++axis) {
        const float range = Size(area, axis) - Size(view, axis);
        // An axis without range, or given NaN or infinity, keeps its position. Finite values
        // outside 0 to 1 are not clamped.
        if (range <= kMinScrollRange || !std::isfinite(value[axis])) {
            continue;
        }
        // Reverses the formula of normalizedPosition: with the view at 0, a range of 200 and a
        // value of 0.25, the content must start at -50. If it starts at -10 now, it moves by -40 /
        // scale.
        const float targetMin = Min(view, axis) - value[axis] * range;
        position[axis] += (targetMin - Min(area, axis)) / scale;
    }
    MoveContentTo(position);
}

void ScrollRect::SetHorizontalNormalizedPosition(float value) {
    SetAxisPosition(0, value);
}

void ScrollRect::SetVerticalNormalizedPosition(float value) {
    SetAxisPosition(1, value);
}

void ScrollRect::SetAxisPosition(int axis, float value) {
    // The other axis is read and written back as it is, so only the chosen one moves.
    Vector2 target = normalizedPosition();
    target[axis] = value;
    SetNormalizedPosition(target);
}

void ScrollRect::MoveContentTo(Vector2 anchoredPosition) {
    UIRect* c = content();
    // Setting the position it already has raises no event, so listeners hear only of real moves.
    if (c == nullptr || c->anchoredPosition() == anchoredPosition) {
        return;
    }
    c->SetAnchoredPosition(anchoredPosition);
    const auto event = onValueChanged_;
    event->Invoke(normalizedPosition());
}

void ScrollRect::ScrollToShow(const Rect& item) {
    UIRect* c = content();
    const UIRect* v = viewport();
    if (c == nullptr || v == nullptr) {
        return;
    }
    const Rect view = v->rect();
    const float scale = c->scaleFactor();
    Vector2 position = c->anchoredPosition();
    const bool scrolls[2] = {horizontal_, vertical_};
    for (int axis = 0; axis < 2; ++axis) {
        if (!scrolls[axis]) {
            continue;
        }
        // Stays 0 when the item already fits in view. With a view from 0 to 100, an item from 110
        // to 130 vertically gives 100 - 130 = -30, which brings its top to the view's top. An item
        // wider than the view shows its left edge.
        float shift = 0.f;
        if (axis == 1 && (Max(item, 1) > Max(view, 1) || Size(item, 1) > Size(view, 1))) {
            // The top edge first: a tall item shows its top.
            shift = Max(view, 1) - Max(item, 1);
        } else if (axis == 1 && Min(item, 1) < Min(view, 1)) {
            shift = Min(view, 1) - Min(item, 1);
        } else if (axis == 0 && (Min(item, 0) < Min(view, 0) || Size(item, 0) > Size(view, 0))) {
            shift = Min(view, 0) - Min(item, 0);
        } else if (axis == 0 && Max(item, 0) > Max(view, 0)) {
            shift = Max(view, 0) - Max(item, 0);
        }
        position[axis] += shift / scale;
    }
    MoveContentTo(position);
}

void ScrollRect::OnLateFrame() {
    const EventSystem* events = followSelection_ ? EventSystem::Current() : nullptr;
    SceneObject* selected = events != nullptr ? events->selectedObject() : nullptr;
    // Acts only when the selection changes, so the user can scroll away from the selected item
    // without being pulled back.
    if (selected == followed_.get()) {
        return;
    }
    // Recorded before the checks below, so a selection made during a drag is not scrolled to once
    // the drag ends.
    followed_ = Ref<SceneObject>(selected);
    const UIRect* c = content();
    if (selected == nullptr || c == nullptr || dragging_ ||
        !selected->transform().IsChildOf(c->transform())) {
        return;
    }
    if (const UIRect* rect = selected->GetComponent<UIRect>()) {
        ScrollToShow(rect->rect());
    }
}

void ScrollRect::OnBeginDrag(PointerEventData& data) {
    const UIRect* c = content();
    // While one pointer drags, a second one cannot take over.
    if (data.button != 0 || !isActiveAndEnabled() || c == nullptr || dragging_) {
        return;
    }
    dragging_ = true;
    dragPointer_ = data.pointerId;
    // From the press, so that the content stays under the finger past the drag threshold.
    pointerStart_ = data.pressPosition;
    contentStart_ = c->anchoredPosition();
}

void ScrollRect::OnDrag(PointerEventData& data) {
    UIRect* c = content();
    if (!dragging_ || data.pointerId != dragPointer_ || c == nullptr) {
        return;
    }
    const float scale = c->scaleFactor();
    const Vector2 offset = (data.position - pointerStart_) / scale;
    // Reckoned from the start of the drag and not from the last move, so earlier clamping and
    // rounding do not add up.
    Vector2 position = contentStart_;
    if (horizontal_) {
        position.x += offset.x;
    }
    if (vertical_) {
        position.y += offset.y;
    }
    if (movement_ == ScrollMovement::Clamped) {
        if (const UIRect* v = viewport()) {
            // Works out where the content would land without moving it, so that the clamped
            // position is applied in one move with one event.
            const Vector2 shift = (position - c->anchoredPosition()) * scale;
            Rect moved = c->rect();
            moved.x += shift.x;
            moved.y += shift.y;
            const Rect view = v->rect();
            if (horizontal_) {
                position.x += ClampOffset(view, moved, 0) / scale;
            }
            if (vertical_) {
                position.y += ClampOffset(view, moved, 1) / scale;
            }
        }
    }
    MoveContentTo(position);
}

void ScrollRect::OnEndDrag(PointerEventData& data) {
    // The end of another pointer's drag leaves this one running.
    if (data.pointerId == dragPointer_) {
        dragging_ = false;
    }
}

}  // namespace Engine::UI
