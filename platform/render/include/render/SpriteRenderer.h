#pragma once

#include "engine/Geometry.h"
#include "engine/Object.h"
#include "render/Renderer.h"

namespace Engine {

class Mesh;
class Texture2D;

// Draws a texture on a quad in its object's XY plane, centred, `unitsHigh` tall and as wide as
// the texture's aspect, tinted by its colour, with the transparent ones. The texture and colour
// are this renderer's own overrides, so sprite renderers share one material.
class SpriteRenderer : public Renderer {
public:
    // The shader the shared sprite material uses.
    static constexpr const char* kShaderName = "Unlit/Transparent";

    float unitsHigh = 1.0f;

    Texture2D* sprite() const { return sprite_.get(); }
    // None shows nothing.
    void SetSprite(Texture2D* sprite);
    Color color() const { return color_; }
    void SetColor(const Color& color);

    Mesh* renderMesh() const override;

    void OnCreate() override;
    void OnDestroyed() override;

private:
    void Apply();

    Ref<Texture2D> sprite_;
    Color color_ = Color::white();
    // Made on the first draw that needs it.
    mutable Ref<Mesh> quad_;
    mutable float quadAspect_ = 0.0f;
    mutable float quadHeight_ = 0.0f;
};

}  // namespace Engine
