/*
 * Implements an object's layer, active flag and ownership of its components. Attach takes
 * components over and links them back to the object, and the destructor drops them in reverse
 * order. Changes that affect activity are passed to the world, which does the follow-up work.
 */
#include "engine/SceneObject.h"

#include "engine/Log.h"
#include "engine/Transform.h"
#include "engine/World.h"

namespace Engine {

SceneObject::SceneObject(World& world, std::string name) : world_(&world), name_(std::move(name)) {
    // Most objects hold a transform and up to three components: one allocation for them.
    components_.reserve(4);
}

SceneObject::~SceneObject() {
    // Components die before the object so that their references read dead first.
    while (!components_.empty()) {
        components_.pop_back();
    }
}

void SceneObject::SetLayer(int layer) {
    // An out-of-range layer is logged and clamped: 40 becomes 31 and -3 becomes 0.
    if (layer < 0 || layer > 31) {
        Log::Error("SetLayer: layer " + std::to_string(layer) + " out of range 0-31");
        layer = layer < 0 ? 0 : 31;
    }
    layer_ = layer;
}

// One inactive ancestor is enough for false. While transform_ is null the loop does not run and
// the result is true.
bool SceneObject::activeInHierarchy() const {
    for (const Transform* t = transform_; t != nullptr; t = t->parent()) {
        if (!t->sceneObject().activeSelf_) {
            return false;
        }
    }
    return true;
}

void SceneObject::SetActive(bool active) {
    if (activeSelf_ == active) {
        return;
    }
    activeSelf_ = active;
    world_->Sync(*this);
}

Scene SceneObject::scene() const {
    return Scene(sceneHandle_);
}

void SceneObject::Attach(std::unique_ptr<Component> component, std::uint32_t handlers,
                         std::uint32_t kinds) {
    kinds_ |= kinds;
    Component& c = *component;
    c.sceneObject_ = this;
    c.handlers_ = handlers;
    components_.push_back(std::move(component));
    // Before the transform is set, the component is stored without being synced.
    if (transform_ != nullptr) {
        world_->SyncComponent(c);
    }
}

}  // namespace Engine
