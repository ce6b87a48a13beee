#pragma once

#include "engine/Object.h"
#include "progression/skins/SkinItemApplicator.h"
#include "render/Material.h"
#include "render/Renderer.h"

namespace UniSkin {

// The colour of a material itself, seen by every renderer that shares it.
class SkinItemApplicator_SharedMaterialColor : public SkinItemApplicator_ColorBase {
public:
    Engine::Ref<Engine::Material> material;

    Engine::Color CurrentColor() const override;
    void OnColorChange(const Engine::Color& color) override;
};

// The colour of the renderer's own material copy (made on first use).
class SkinItemApplicator_RendererMaterialColor : public SkinItemApplicator_ColorBase {
public:
    Engine::Ref<Engine::Renderer> rendererComponent;

    Engine::Color CurrentColor() const override;
    void OnColorChange(const Engine::Color& color) override;
};

}  // namespace UniSkin
