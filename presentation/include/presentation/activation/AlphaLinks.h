#pragma once

#include <vector>

#include "engine/Component.h"
#include "engine/Object.h"
#include "render/Renderer.h"
#include "ui/CanvasGroup.h"
#include "ui/Element.h"

// A fading UI panel carries world-space renderers and other groups with it. A "canvas renderer"
// here is a UI element: its own alpha is its colour's, its inherited alpha that of the canvas
// groups above it. All three links apply on every late frame step.
namespace GameFramework::SimpleGame {

// Each renderer's own material colour takes the group's alpha (red, green and blue kept).
class LinkCanvasGroupAlphaToRendererMaterialAlpha : public Engine::Component {
public:
    Engine::Ref<Engine::UI::CanvasGroup> canvasGroupFrom;
    std::vector<Engine::Ref<Engine::Renderer>> renderers;

    void OnLateFrame() override;
};

// The group's alpha becomes 1 - (1 - a) * scale, a being the element's own alpha.
class LinkCanvasRendererAlphaToCanvasGroupAlpha : public Engine::Component {
public:
    Engine::Ref<Engine::UI::Element> canvasFrom;
    Engine::Ref<Engine::UI::CanvasGroup> canvasGroupTo;
    float scale = 1.f;

    void OnLateFrame() override;
};

// Each renderer's own material colour takes the element's inherited alpha times its own.
class LinkCanvasRendererAlphaToRendererMaterialAlpha : public Engine::Component {
public:
    Engine::Ref<Engine::UI::Element> canvasRendererFrom;
    std::vector<Engine::Ref<Engine::Renderer>> renderers;

    void OnLateFrame() override;
};

// The alpha of `renderer`'s own material colour.
void SetRendererMaterialAlpha(Engine::Renderer& renderer, float alpha);

}  // namespace GameFramework::SimpleGame
