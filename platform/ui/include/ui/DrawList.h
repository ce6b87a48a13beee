#pragma once

#include <vector>

#include "engine/Geometry.h"
#include "engine/Object.h"
#include "engine/World.h"
#include "ui/Canvas.h"
#include "ui/Control.h"
#include "ui/Element.h"

namespace Engine::UI {

enum class DrawKind {
    Image,
    RawImage,
    Text,
    Caret,  // of a focused input field: after its text element, same rectangle
};

// One thing to draw. Colours are final: the element's colour times its control's tint, with
// the alpha also multiplied by the inherited canvas-group alpha.
struct DrawItem {
    DrawKind kind = DrawKind::Image;
    Ref<Element> element;  // for a caret, the field's text element
    Ref<Canvas> canvas;
    int sortOrder = 0;
    float scaleFactor = 1.f;  // multiply font sizes by it
    Rect rect;                // screen pixels, origin bottom-left
    bool clipped = false;     // only the part inside clipRect shows
    Rect clipRect;
    float alpha = 1.f;  // inherited canvas-group alpha
    Color color;
    VisualState state = VisualState::Normal;  // of the control that tints it
    int caretIndex = -1;                      // caret: characters before it
    // The target element of the control that has the keyboard and gamepad focus (the event
    // system's selected control): the drawer outlines its rect in focusColor.
    bool focused = false;
    Color focusColor;

    template <class T>
    T* As() const {
        return dynamic_cast<T*>(element.get());
    }
};

// Every visible element of the world's active canvases, bottom first. Elements whose final alpha
// is 0 and checkmarks of toggles that are off are left out. The current event system's selected
// control, while selectable, marks its target element's item as focused.
std::vector<DrawItem> CollectDrawList(const World& world);

}  // namespace Engine::UI
