/*
 * Draws a texture as a flat quad centred on the object by giving the base renderer a material, a
 * property block and a mesh. Sprite and colour changes go through Apply(), while the quad is built
 * on demand in renderMesh() and kept for reuse. The quad is an asset created for this renderer,
 * which destroys it when it is destroyed itself.
 */
#include "render/SpriteRenderer.h"

#include <cmath>
#include <vector>

#include "engine/World.h"
#include "render/Material.h"
#include "render/MaterialPropertyBlock.h"
#include "render/Mesh.h"
#include "render/RenderSystem.h"
#include "render/Texture2D.h"

namespace Engine {

void SpriteRenderer::SetSprite(Texture2D* sprite) {
    sprite_ = sprite;
    Apply();
}

void SpriteRenderer::SetColor(const Color& color) {
    color_ = color;
    Apply();
}

void SpriteRenderer::OnCreate() {
    // A material assigned earlier is kept; the system's sprite material is just the default.
    if (sharedMaterial() == nullptr) {
        SetSharedMaterial(&RenderSystem::Of(world()).spriteMaterial());
    }
    Apply();
}

void SpriteRenderer::OnDestroyed() {
    if (Mesh* quad = quad_.get()) {
        world().Destroy(*quad);
    }
}

void SpriteRenderer::Apply() {
    // Starting from an empty block means that clearing the sprite also drops its old texture, and
    // that any block set from outside is replaced.
    MaterialPropertyBlock block;
    block.SetColor("_Color", color_);
    if (Texture2D* texture = sprite_.get()) {
        block.SetTexture("_MainTex", texture);
    }
    SetPropertyBlock(block);
}

Mesh* SpriteRenderer::renderMesh() const {
    const Texture2D* texture = sprite_.get();
    if (texture == nullptr || texture->height() <= 0 || !std::isfinite(unitsHigh) ||
        unitsHigh <= 0.0f) {
        return nullptr;
    }
    // A 200x100 texture with unitsHigh 1 has aspect 2, so h is 0.5, w is 1 and the quad measures 2
    // by 1.
    const float aspect =
        static_cast<float>(texture->width()) / static_cast<float>(texture->height());
    Mesh* quad = quad_.get();
    if (quad != nullptr && aspect == quadAspect_ && unitsHigh == quadHeight_) {
        return quad;
    }
    // Rebuilt only when the shape changes: a new sprite of the same aspect keeps the quad.
    if (quad == nullptr) {
        quad = &world().CreateAsset<Mesh>();
        quad->SetName(sceneObject().name() + " (Sprite)");
        quad_ = *quad;
    }
    const float h = unitsHigh * 0.5f;
    const float w = h * aspect;
    quad->SetVertices({{-w, -h, 0.f}, {w, -h, 0.f}, {w, h, 0.f}, {-w, h, 0.f}});
    quad->SetNormals(
        {Vector3{0.f, 0.f, -1.f}, {0.f, 0.f, -1.f}, {0.f, 0.f, -1.f}, {0.f, 0.f, -1.f}});
    quad->SetUV({{0.f, 0.f}, {1.f, 0.f}, {1.f, 1.f}, {0.f, 1.f}});
    quad->SetUV2(std::vector<Vector2>(4));
    // Both windings, so the sprite shows from behind as well.
    quad->SetTriangles({0, 2, 1, 0, 3, 2, 0, 1, 2, 0, 2, 3});
    quadAspect_ = aspect;
    quadHeight_ = unitsHigh;
    return quad;
}

}  // namespace Engine
