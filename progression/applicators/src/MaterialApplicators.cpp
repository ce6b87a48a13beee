/*
 * Reads and writes material colours, either on a shared material directly or on a renderer's own
 * copy.
 */
#include "progression/applicators/MaterialApplicators.h"

namespace UniSkin {

Engine::Color SkinItemApplicator_SharedMaterialColor::CurrentColor() const {
    const Engine::Material* m = material.get();
    return m != nullptr ? m->color() : Engine::Color::white();
}

void SkinItemApplicator_SharedMaterialColor::OnColorChange(const Engine::Color& color) {
    if (Engine::Material* m = material.get()) {
        m->SetColor(color);
    }
}

Engine::Color SkinItemApplicator_RendererMaterialColor::CurrentColor() const {
    const Engine::Renderer* r = rendererComponent.get();
    // Reads the shared material, so merely asking for the colour makes no copy.
    const Engine::Material* m = r != nullptr ? r->sharedMaterial() : nullptr;
    return m != nullptr ? m->color() : Engine::Color::white();
}

void SkinItemApplicator_RendererMaterialColor::OnColorChange(const Engine::Color& color) {
    Engine::Renderer* r = rendererComponent.get();
    // Without a shared material there is nothing to copy, so the colour is dropped.
    if (r == nullptr || r->sharedMaterial() == nullptr) {
        return;
    }
    if (Engine::Material* m = r->material()) {
        m->SetColor(color);
    }
}

}  // namespace UniSkin
