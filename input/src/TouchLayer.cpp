/*
 * Keeps an ordered list of touch layer names in which a layer's ID is its position, with a map for
 * the way back from name to ID. The static calls work on one shared instance, and even a lookup
 * creates it when none is registered. Each change to the list is followed by Rebuild, which keeps
 * the map in step.
 */
#include "input/TouchLayer.h"

#include <algorithm>

#include "core/SimpleSingleton.h"
#include "engine/SceneObject.h"
#include "engine/World.h"

namespace UniButton {

using Registry = GameKit::SimpleSingleton<TouchLayer>;

TouchLayer* TouchLayer::InstanceDoNotCreate() {
    return Registry::instance();
}

TouchLayer& TouchLayer::Instance() {
    if (TouchLayer* instance = Registry::instance()) {
        return *instance;
    }
    Engine::World& world = Engine::World::Current();
    TouchLayer& created = world.CreateObject("TouchLayer").AddComponent<TouchLayer>();
    // Called directly so that the new layer is registered before anyone uses it; the registered_
    // check lets OnCreate run again without registering twice.
    created.OnCreate();
    return created;
}

void TouchLayer::OnCreate() {
    if (registered_) {
        return;
    }
    registered_ = Registry::Register(*this, true);
}

void TouchLayer::OnDestroyed() {
    Registry::Unregister(*this);
}

// IDs are not stable across changes: removing A from A, B, C moves B from 1 to 0 and C from 2 to
// 1. If a name occurs twice, the later position wins.
void TouchLayer::Rebuild() {
    touchLayerIDByName_.clear();
    for (std::size_t i = 0; i < touchLayerNames_.size(); ++i) {
        touchLayerIDByName_[touchLayerNames_[i]] = static_cast<int>(i);
    }
}

// An unknown name gives -1, which TouchLayerIDToName turns into an empty string.
int TouchLayer::TouchLayerNameToID(const std::string& name) {
    const TouchLayer& layers = Instance();
    const auto it = layers.touchLayerIDByName_.find(name);
    return it != layers.touchLayerIDByName_.end() ? it->second : -1;
}

std::string TouchLayer::TouchLayerIDToName(int id) {
    const TouchLayer& layers = Instance();
    if (id < 0 || id >= static_cast<int>(layers.touchLayerNames_.size())) {
        return {};
    }
    return layers.touchLayerNames_[static_cast<std::size_t>(id)];
}

void TouchLayer::AddLayerOnTop(const std::string& name) {
    TouchLayer& layers = Instance();
    // An existing name is moved, not duplicated: adding A to A, B, C gives B, C, A, so A's ID
    // becomes 2.
    std::erase(layers.touchLayerNames_, name);
    layers.touchLayerNames_.push_back(name);
    layers.Rebuild();
}

void TouchLayer::RemoveLayer(const std::string& name) {
    TouchLayer& layers = Instance();
    std::erase(layers.touchLayerNames_, name);
    layers.Rebuild();
}

}  // namespace UniButton
