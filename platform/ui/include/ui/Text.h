#pragma once

#include <string>
#include <utility>

#include "ui/Element.h"

namespace Engine::UI {

// clang-format off
enum class TextAlignment {
    UpperLeft, UpperCenter, UpperRight,
    MiddleLeft, MiddleCenter, MiddleRight,
    LowerLeft, LowerCenter, LowerRight,
};
// clang-format on

enum class FontStyle { Normal, Bold, Italic, BoldItalic };

// A UTF-8 text drawn in its rectangle. Font size is in canvas units (the drawer multiplies by
// the canvas scale factor); an empty font name means the drawer's default font.
class Text : public Element {
public:
    Text() : Element(Color{0.2f, 0.2f, 0.2f, 1.f}) {}
    ElementKind kind() const override { return ElementKind::Text; }

    const std::string& text() const { return text_; }
    void SetText(std::string value) { text_ = std::move(value); }
    int fontSize() const { return fontSize_; }
    // 1 or more; anything else is refused with an error line.
    void SetFontSize(int value);
    const std::string& fontName() const { return fontName_; }
    void SetFontName(std::string value) { fontName_ = std::move(value); }
    FontStyle fontStyle() const { return fontStyle_; }
    void SetFontStyle(FontStyle value) { fontStyle_ = value; }
    TextAlignment alignment() const { return alignment_; }
    void SetAlignment(TextAlignment value) { alignment_ = value; }
    // Wraps at the rectangle's width when set; otherwise one line per newline.
    bool wrap() const { return wrap_; }
    void SetWrap(bool value) { wrap_ = value; }

private:
    std::string text_;
    int fontSize_ = 14;
    std::string fontName_;
    FontStyle fontStyle_ = FontStyle::Normal;
    TextAlignment alignment_ = TextAlignment::UpperLeft;
    bool wrap_ = true;
};

}  // namespace Engine::UI
