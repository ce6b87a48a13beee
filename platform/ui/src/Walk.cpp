/*
 * Flattens the active UI hierarchy into a list of elements with their rect, clip, scale and group
 * state. WalkElements takes the canvases in draw order and Visit descends from each one, parents
 * before children, so later entries lie on top. Context is passed by value: what an object adds
 * reaches its own subtree but not its siblings. For a nested canvas, InheritedContext first
 * collects the groups and masks of its ancestors.
 */
#include "Walk.h"

#include <algorithm>

#include "engine/Transform.h"
#include "ui/Canvas.h"
#include "ui/CanvasGroup.h"
#include "ui/Element.h"
#include "ui/UIRect.h"

namespace Engine::UI::detail {

namespace {

struct Context {
    Canvas* canvas = nullptr;
    float scale = 1.f;
    bool clipped = false;
    // Meaningful only while clipped is true.
    Rect clip;
    GroupState groups;
};

bool HasMask(const SceneObject& object) {
    const RectMask* mask = object.GetComponent<RectMask>();
    return mask != nullptr && mask->isActiveAndEnabled();
}

void Visit(const SceneObject& object, const Rect& layout, bool isCanvasObject, Context context,
           std::vector<WalkEntry>& out) {
    // Returning here also leaves out the whole subtree.
    if (!object.activeSelf()) {
        return;
    }
    Rect rect = layout;
    // A canvas object keeps the screen rect passed in; its own UIRect is not applied on top.
    if (!isCanvasObject) {
        // A nested canvas is walked on its own, in its own sort position.
        if (object.GetComponent<Canvas>() != nullptr) {
            return;
        }
        if (const UIRect* uiRect = object.GetComponent<UIRect>()) {
            rect = uiRect->ComputeRect(layout, context.scale);
        }
    }
    context.groups = ApplyGroups(context.groups, object);
    // Done before the elements are collected, so a mask clips its own object's elements as well as
    // its children, and nested masks narrow the area further.
    if (HasMask(object)) {
        context.clip = context.clipped ? Intersect(context.clip, rect) : rect;
        context.clipped = true;
    }
    for (Element* element : object.GetComponents<Element>()) {
        if (!element->isActiveAndEnabled()) {
            continue;
        }
        WalkEntry entry;
        entry.element = element;
        entry.canvas = context.canvas;
        entry.sortOrder = context.canvas->sortOrder();
        entry.scaleFactor = context.scale;
        entry.rect = rect;
        entry.clipped = context.clipped;
        entry.clip = context.clip;
        entry.groups = context.groups;
        out.push_back(std::move(entry));
    }
    for (const Transform* child : object.transform().children()) {
        Visit(child->sceneObject(), rect, false, context, out);
    }
}

// Groups and masks above a nested canvas still apply to it.
Context InheritedContext(Canvas& canvas) {
    Context context;
    context.canvas = &canvas;
    context.scale = canvas.scaleFactor();
    const Transform* parent = canvas.transform().parent();
    if (parent == nullptr) {
        return context;
    }
    // Starts at the parent because Visit applies the canvas object's own groups and mask;
    // including them here would apply them twice.
    context.groups = GroupStateOf(parent->sceneObject());
    for (const Transform* t = parent; t != nullptr; t = t->parent()) {
        const SceneObject& o = t->sceneObject();
        if (HasMask(o)) {
            const Rect r = ContentRectOf(o);
            context.clip = context.clipped ? Intersect(context.clip, r) : r;
            context.clipped = true;
        }
    }
    return context;
}

}  // namespace

Rect Intersect(const Rect& a, const Rect& b) {
    const float x0 = std::max(a.xMin(), b.xMin());
    const float y0 = std::max(a.yMin(), b.yMin());
    // The lower bound keeps disjoint rects from giving a negative size: 0..10 and 20..30 yield
    // 20..20, an empty rect.
    const float x1 = std::max(x0, std::min(a.xMax(), b.xMax()));
    const float y1 = std::max(y0, std::min(a.yMax(), b.yMax()));
    return Rect::MinMaxRect(x0, y0, x1, y1);
}

std::vector<WalkEntry> WalkElements(const World& world) {
    std::vector<WalkEntry> out;
    for (Canvas* canvas : Canvas::CanvasesInDrawOrder(world)) {
        Visit(canvas->sceneObject(), canvas->screenRect(), true, InheritedContext(*canvas), out);
    }
    return out;
}

}  // namespace Engine::UI::detail
