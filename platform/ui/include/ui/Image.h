#pragma once

#include "engine/Object.h"
#include "ui/Element.h"

namespace Engine::UI {

enum class ImageType {
    Simple,  // the whole texture (or colour) over the rectangle
    Filled,  // only fillAmount of it, by fillMethod
};

enum class FillMethod {
    Horizontal,  // from the left (the right when reversed)
    Vertical,    // from the bottom (the top when reversed)
    Radial360,   // clockwise from the top (counter-clockwise when reversed)
};

// A texture tinted by the colour, or a plain colour without texture. The texture is any engine
// object; the drawer casts it to its own texture type.
class Image : public Element {
public:
    Image() : Element(Color::white()) {}
    ElementKind kind() const override { return ElementKind::Image; }

    Object* texture() const { return texture_.get(); }
    void SetTexture(Object* value) { texture_ = value; }
    ImageType type() const { return type_; }
    void SetType(ImageType value) { type_ = value; }
    FillMethod fillMethod() const { return fillMethod_; }
    void SetFillMethod(FillMethod value) { fillMethod_ = value; }
    bool fillReversed() const { return fillReversed_; }
    void SetFillReversed(bool value) { fillReversed_ = value; }
    float fillAmount() const { return fillAmount_; }
    // Clamped to [0, 1]; NaN is refused with an error line.
    void SetFillAmount(float value);
    bool preserveAspect() const { return preserveAspect_; }
    void SetPreserveAspect(bool value) { preserveAspect_ = value; }

private:
    Ref<Object> texture_;
    ImageType type_ = ImageType::Simple;
    FillMethod fillMethod_ = FillMethod::Horizontal;
    bool fillReversed_ = false;
    float fillAmount_ = 1.f;
    bool preserveAspect_ = false;
};

// A texture shown through a UV rectangle (0..1 texture coordinates), e.g. a screen capture.
class RawImage : public Element {
public:
    RawImage() : Element(Color::white()) {}
    ElementKind kind() const override { return ElementKind::RawImage; }

    Object* texture() const { return texture_.get(); }
    void SetTexture(Object* value) { texture_ = value; }
    Rect uvRect() const { return uvRect_; }
    void SetUvRect(Rect value) { uvRect_ = value; }

private:
    Ref<Object> texture_;
    Rect uvRect_{0.f, 0.f, 1.f, 1.f};
};

}  // namespace Engine::UI
