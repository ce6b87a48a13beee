#include "app/RenderQueueOverride.h"

#include "engine/SceneObject.h"
#include "render/Renderer.h"

namespace UniApplication {

namespace {

void Keep(Engine::Material* material, int renderQueue) {
    // Setting the queue bumps the material's version: only when it differs.
    if (material != nullptr && material->renderQueue() != renderQueue) {
        material->SetRenderQueue(renderQueue);
    }
}

}  // namespace

void RenderQueueOverride::OnFrame() {
    Engine::Renderer* renderer = sceneObject().GetComponent<Engine::Renderer>();
    if (renderer == nullptr) {
        return;
    }
    // The renderer's own copy is made on first use, so only when it is asked for.
    Keep(useSharedMaterial ? renderer->sharedMaterial() : renderer->material(), renderQueue);
}

void RenderQueueOverride_Material::OnFrame() {
    Keep(material.get(), renderQueue);
}

}  // namespace UniApplication
