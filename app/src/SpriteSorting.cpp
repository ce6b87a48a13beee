/*
 * Gives renderers their draw order, either as a fixed layer and order set once at creation or as
 * an order worked out from depth each frame. Depth sorters chain: the nearest one among the
 * ancestors, looked up once at creation, supplies the base for those below it.
 */
#include "app/SpriteSorting.h"

#include <cmath>

#include "app/UniTime.h"
#include "engine/SceneObject.h"
#include "engine/Transform.h"
#include "render/Renderer.h"

namespace UniApplication {

namespace {

// Negated, so a smaller z gets a higher order.
int Depth(float z) {
    return static_cast<int>(
        std::lround(-z * static_cast<float>(SpriteDepthSorting::depthPrecision)));
}

}  // namespace

void SortingLayer::OnCreate() {
    if (UniTime::UniTime::Paused()) {
        return;
    }
    if (Engine::Renderer* renderer = sceneObject().GetComponent<Engine::Renderer>()) {
        renderer->SetSortingLayerName(sortingLayerName);
        renderer->SetSortingOrder(orderInLayer);
    }
}

void SpriteDepthSorting::OnCreate() {
    SpriteDepthSorting* found = nullptr;
    for (Engine::Transform* t = transform().parent(); t != nullptr && found == nullptr;
         t = t->parent()) {
        found = t->sceneObject().GetComponent<SpriteDepthSorting>();
    }
    parent_ = Engine::Ref<SpriteDepthSorting>(found);
}

// Recurses up the chain: a parent at 20, a local depth of 3 and an offset of 1 give 24.
int SpriteDepthSorting::SortingDepth() const {
    // A parent that went away leaves this one sorting on its own.
    if (const SpriteDepthSorting* parent = parent_.get()) {
        const int local = useLocalZPosition ? Depth(transform().localPosition().z) : 0;
        return parent->SortingDepth() + local + sortingDepthOffset;
    }
    return Depth(transform().position().z) + sortingDepthOffset;
}

void SpriteDepthSorting::OnFrame() {
    if (Engine::Renderer* renderer = sceneObject().GetComponent<Engine::Renderer>()) {
        renderer->SetSortingOrder(SortingDepth());
    }
}

}  // namespace UniApplication
