/*
 * Marks the tile whose collider this marker's trigger touches, handing over the transform whose
 * distance the tile then watches.
 */
#include "arena/TileMarker.h"

#include "arena/TileController.h"
#include "engine/SceneObject.h"
#include "physics/Collider.h"

Engine::Transform* TileMarker::instigator() const {
    Engine::Transform* set = _instigator.get();
    // The marker's own transform stands in, so a tile is never marked without an instigator.
    return set != nullptr ? set : &transform();
}

void TileMarker::SetTag(std::string tag) {
    _tag = std::move(tag);
    _compareTag = !_tag.empty();
}

void TileMarker::OnCreate() {
    _compareTag = !_tag.empty();
}

void TileMarker::OnTriggerEnter(Engine::Collider& other) {
    if (!enabled()) {
        return;
    }
    if (_compareTag && !other.sceneObject().CompareTag(_tag)) {
        return;
    }
    // The TileController is looked up on the collider's direct parent, not further up.
    const Engine::Transform* parent = other.transform().parent();
    if (parent == nullptr) {
        return;
    }
    if (auto* tile = parent->sceneObject().GetComponent<TileController>()) {
        // Only the first car to touch an idle tile becomes its instigator.
        tile->Mark(instigator());
    }
}
