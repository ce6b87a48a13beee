#pragma once

#include <vector>

#include "engine/Geometry.h"
#include "engine/Object.h"
#include "engine/SceneObject.h"
#include "engine/World.h"

namespace Engine::UI {
class Canvas;
class Element;
}  // namespace Engine::UI

namespace Engine::UI::detail {

// What the canvas groups above an object leave it.
struct GroupState {
    float alpha = 1.f;
    bool interactable = true;
    bool blocksRaycasts = true;
};

// Applies the enabled canvas groups on `object` itself.
GroupState ApplyGroups(GroupState inherited, const SceneObject& object);
// The state from the root down to and including `object`.
GroupState GroupStateOf(const SceneObject& object);

// One enabled element of an active canvas with everything derived from its ancestors.
struct WalkEntry {
    Ref<Element> element;
    Ref<Canvas> canvas;
    int sortOrder = 0;
    float scaleFactor = 1.f;
    Rect rect;
    bool clipped = false;
    Rect clip;
    GroupState groups;
};

// Every enabled element of the world's active canvases in draw order, bottom first. No handler
// runs meanwhile.
std::vector<WalkEntry> WalkElements(const World& world);

Rect Intersect(const Rect& a, const Rect& b);

}  // namespace Engine::UI::detail
