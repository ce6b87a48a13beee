#pragma once

#include <memory>

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Object.h"
#include "engine/Vector.h"
#include "ui/EventHandlers.h"
#include "ui/UIRect.h"

namespace Engine::UI {

enum class ScrollMovement {
    Unrestricted,  // the content follows the pointer anywhere
    Clamped,       // a drag never shows past the content's edges
};

// Scrolls a content rectangle inside a viewport by dragging. The normalised position per axis is
// 0 with the content's left (bottom) edge on the viewport's, 1 with its right (top) edge on the
// viewport's; values outside [0, 1] mean it was moved past an edge.
class ScrollRect : public Component,
                   public IBeginDragHandler,
                   public IDragHandler,
                   public IEndDragHandler {
public:
    ScrollRect() : onValueChanged_(std::make_shared<Event<Vector2>>()) {}

    UIRect* content() const { return content_.get(); }
    void SetContent(UIRect* rect) { content_ = rect; }
    // The UIRect of this object unless set.
    UIRect* viewport() const;
    void SetViewport(UIRect* rect) { viewport_ = rect; }
    bool horizontal() const { return horizontal_; }
    void SetHorizontal(bool value) { horizontal_ = value; }
    bool vertical() const { return vertical_; }
    void SetVertical(bool value) { vertical_ = value; }
    ScrollMovement movementType() const { return movement_; }
    void SetMovementType(ScrollMovement value) { movement_ = value; }

    // 0 on an axis where the content is no larger than the viewport.
    Vector2 normalizedPosition() const;
    // Moves the content; not clamped. An axis without scroll range is left alone.
    void SetNormalizedPosition(Vector2 value);
    float horizontalNormalizedPosition() const { return normalizedPosition().x; }
    float verticalNormalizedPosition() const { return normalizedPosition().y; }
    void SetHorizontalNormalizedPosition(float value);
    void SetVerticalNormalizedPosition(float value);

    // Moves the content the least that brings `item` (a rectangle in screen pixels, of something
    // on the content) wholly into the viewport; an item larger than the viewport shows its top
    // (left) edge. Only the scrolling axes move.
    void ScrollToShow(const Rect& item);
    // Keeps the keyboard or gamepad focus in view: when the selected object lies on the content,
    // the view follows it after every move of the focus (default on).
    bool followSelection() const { return followSelection_; }
    void SetFollowSelection(bool value) { followSelection_ = value; }

    Event<Vector2>& onValueChanged() { return *onValueChanged_; }
    bool isDragging() const { return dragging_; }

    void OnBeginDrag(PointerEventData& data) override;
    void OnDrag(PointerEventData& data) override;
    void OnEndDrag(PointerEventData& data) override;
    void OnDisable() override { dragging_ = false; }
    void OnLateFrame() override;

private:
    void SetAxisPosition(int axis, float value);
    void MoveContentTo(Vector2 anchoredPosition);

    Ref<UIRect> content_;
    Ref<UIRect> viewport_;
    bool horizontal_ = true;
    bool vertical_ = true;
    ScrollMovement movement_ = ScrollMovement::Clamped;
    bool dragging_ = false;
    bool followSelection_ = true;
    Ref<SceneObject> followed_;
    int dragPointer_ = 0;
    Vector2 pointerStart_;
    Vector2 contentStart_;
    // Shared so that a listener that destroys the view finishes its notification safely.
    std::shared_ptr<Event<Vector2>> onValueChanged_;
};

}  // namespace Engine::UI
