/*
 * Looks up an element's rect and canvas through its scene object, and guards the setters of Text
 * and Image.
 */
#include <cmath>
#include <string>

#include "engine/Log.h"
#include "engine/Mathf.h"
#include "ui/Canvas.h"
#include "ui/Element.h"
#include "ui/Image.h"
#include "ui/Text.h"
#include "ui/UIRect.h"

namespace Engine::UI {

UIRect* Element::uiRect() const {
    return sceneObject().GetComponent<UIRect>();
}

Rect Element::screenRect() const {
    return ContentRectOf(sceneObject());
}

Canvas* Element::canvas() const {
    return sceneObject().GetComponentInParent<Canvas>(true);
}

void Text::SetFontSize(int value) {
    // A refused size leaves the previous one in force.
    if (value < 1) {
        Log::Error("Text '" + Name() + "': font size " + std::to_string(value) + " refused");
        return;
    }
    fontSize_ = value;
}

void Image::SetFillAmount(float value) {
    // NaN is caught before clamping, because comparisons with it are false and cannot bring it
    // into range.
    if (std::isnan(value)) {
        Log::Error("Image '" + Name() + "': fill amount NaN refused");
        return;
    }
    fillAmount_ = Mathf::Clamp01(value);
}

}  // namespace Engine::UI
