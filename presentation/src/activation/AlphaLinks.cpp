/*
 * Copies transparency from UI elements to other targets in the late frame step. Each link reads
 * its source alpha and writes it to a canvas group or, through SetAll, to the materials of a list
 * of renderers. Dead references are skipped.
 */
#include "presentation/activation/AlphaLinks.h"

#include "render/Material.h"

namespace GameFramework::SimpleGame {

void SetRendererMaterialAlpha(Engine::Renderer& renderer, float alpha) {
    if (Engine::Material* material = renderer.material()) {
        Engine::Color color = material->color();
        // Writes only on a real change, so an unchanged alpha costs no SetColor; red, green and
        // blue are kept.
        if (color.a != alpha) {
            color.a = alpha;
            material->SetColor(color);
        }
    }
}

namespace {
void SetAll(const std::vector<Engine::Ref<Engine::Renderer>>& renderers, float alpha) {
    for (const auto& ref : renderers) {
        if (Engine::Renderer* renderer = ref.get()) {
            SetRendererMaterialAlpha(*renderer, alpha);
        }
    }
}
}  // namespace

void LinkCanvasGroupAlphaToRendererMaterialAlpha::OnLateFrame() {
    if (const Engine::UI::CanvasGroup* group = canvasGroupFrom.get()) {
        SetAll(renderers, group->alpha());
    }
}

void LinkCanvasRendererAlphaToCanvasGroupAlpha::OnLateFrame() {
    const Engine::UI::Element* from = canvasFrom.get();
    Engine::UI::CanvasGroup* to = canvasGroupTo.get();
    if (from != nullptr && to != nullptr) {
        // Scales the distance from opaque: alpha 0.75 with scale 2 gives 1 - 0.25 * 2 = 0.5, while
        // alpha 1 stays 1.
        to->SetAlpha(1.f - (1.f - from->color().a) * scale);
    }
}

void LinkCanvasRendererAlphaToRendererMaterialAlpha::OnLateFrame() {
    if (const Engine::UI::Element* from = canvasRendererFrom.get()) {
        const float inherited = Engine::UI::CanvasGroup::EffectiveAlpha(from->sceneObject());
        // The groups' alpha is multiplied by the element's own, so 0.5 and 0.5 give 0.25.
        SetAll(renderers, inherited * from->color().a);
    }
}

}  // namespace GameFramework::SimpleGame
