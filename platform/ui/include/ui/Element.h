#pragma once

#include "engine/Component.h"
#include "engine/Geometry.h"

namespace Engine::UI {

class Canvas;
class UIRect;

enum class ElementKind { Text, Image, RawImage };

// Something drawn at a screen rectangle: a text, an image or a raw image. Its rectangle is its
// object's UIRect's, or its parent's layout rectangle when the object has none.
class Element : public Component {
public:
    virtual ElementKind kind() const = 0;

    Color color() const { return color_; }
    void SetColor(Color value) { color_ = value; }
    // Hit by pointers (for the event system) when set.
    bool raycastTarget() const { return raycastTarget_; }
    void SetRaycastTarget(bool value) { raycastTarget_ = value; }

    UIRect* uiRect() const;
    Rect screenRect() const;
    Canvas* canvas() const;

protected:
    explicit Element(Color color) : color_(color) {}

private:
    Color color_;
    bool raycastTarget_ = true;
};

}  // namespace Engine::UI
