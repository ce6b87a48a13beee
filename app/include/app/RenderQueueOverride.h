#pragma once

#include "engine/Component.h"
#include "engine/Object.h"
#include "render/Material.h"

namespace UniApplication {

// Keeps the render queue of its renderer's material (the shared one, or the renderer's own
// copy) at `renderQueue`: queues above the alpha-test range draw after the opaque ones, back to
// front.
class RenderQueueOverride : public Engine::Component {
public:
    int renderQueue = Engine::RenderQueue::kTransparent;
    bool useSharedMaterial = true;

    void OnFrame() override;
};

// The same for one configured material.
class RenderQueueOverride_Material : public Engine::Component {
public:
    int renderQueue = Engine::RenderQueue::kTransparent;
    Engine::Ref<Engine::Material> material;

    void OnFrame() override;
};

}  // namespace UniApplication
