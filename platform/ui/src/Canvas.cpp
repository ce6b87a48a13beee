/*
 * Works out how large canvases are, which rectangle they cover and in what order they draw. Scale
 * comes from the outermost canvas, so nested canvases share one factor, while sort order is taken
 * from each canvas itself. Enabling and disabling keep a registry current, and the draw-order
 * query filters and sorts what that registry holds for one world.
 */
#include "ui/Canvas.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "Registry.h"
#include "engine/Log.h"
#include "engine/Mathf.h"
#include "engine/Transform.h"
#include "ui/Screen.h"
#include "ui/UIRect.h"

namespace Engine::UI {

namespace {

// Scene rank, then sibling indices from the root down: sorts like a pre-order walk, parents
// before their children.
std::vector<int> HierarchyPath(const SceneObject& object) {
    std::vector<int> path;
    for (const Transform* t = &object.transform(); t != nullptr; t = t->parent()) {
        path.push_back(t->GetSiblingIndex());
    }
    const World& world = object.world();
    const auto& order = world.sceneOrder();
    const int handle = object.scene().handle();
    // Ranks follow the scene order, then the persistent scene, then a scene found in neither: with
    // two ordered scenes these are 0 and 1, then 2, then 3.
    int rank = static_cast<int>(order.size()) + 1;
    if (const auto it = std::find(order.begin(), order.end(), handle); it != order.end()) {
        rank = static_cast<int>(it - order.begin());
    } else if (handle == world.persistentSceneHandle()) {
        rank = static_cast<int>(order.size());
    }
    // The rank goes in last because the path was gathered from leaf to root; reversing puts it
    // first, so scenes are compared before siblings.
    path.push_back(rank);
    std::reverse(path.begin(), path.end());
    return path;
}

}  // namespace

float Canvas::scaleFactor() const {
    const Canvas* root = rootCanvas();
    if (root != nullptr && root != this) {
        // Recurses one step at most, since the outermost canvas finds itself as root.
        return root->scaleFactor();
    }
    if (scaleMode_ == CanvasScaleMode::ConstantPixelSize) {
        return scaleFactor_;
    }
    const Vector2 screen = ScreenSize();
    // Blending logarithms makes doubling and halving cancel out. With a 1280x720 screen, a 640x720
    // reference and match 0.5, the logs are 1 and 0, the blend is 0.5 and the scale about 1.41.
    // The setters keep both reference sides positive, which the division and logarithm need.
    const float logWidth = std::log2(screen.x / referenceResolution_.x);
    const float logHeight = std::log2(screen.y / referenceResolution_.y);
    return std::exp2(Mathf::LerpUnclamped(logWidth, logHeight, match_));
}

void Canvas::SetScaleFactor(float value) {
    if (!std::isfinite(value) || value <= 0.f) {
        Log::Error("Canvas '" + Name() + "': scale factor " + std::to_string(value) +
                   " refused, it must be positive");
        return;
    }
    scaleFactor_ = value;
}

void Canvas::SetReferenceResolution(Vector2 value) {
    if (!std::isfinite(value.x) || !std::isfinite(value.y) || value.x <= 0.f || value.y <= 0.f) {
        Log::Error("Canvas '" + Name() + "': reference resolution refused, both sides must be " +
                   "positive");
        return;
    }
    referenceResolution_ = value;
}

void Canvas::SetMatchWidthOrHeight(float value) {
    if (std::isnan(value)) {
        Log::Error("Canvas '" + Name() + "': match NaN refused");
        return;
    }
    // Infinities need no refusal, as clamping turns them into 0 or 1.
    match_ = Mathf::Clamp01(value);
}

bool Canvas::isRootCanvas() const {
    for (const Transform* t = transform().parent(); t != nullptr; t = t->parent()) {
        if (t->sceneObject().GetComponent<Canvas>() != nullptr) {
            return false;
        }
    }
    return true;
}

Canvas* Canvas::rootCanvas() const {
    Canvas* root = sceneObject().GetComponent<Canvas>();
    for (const Transform* t = transform().parent(); t != nullptr; t = t->parent()) {
        if (Canvas* c = t->sceneObject().GetComponent<Canvas>()) {
            // No early exit: each canvas further up replaces the last, leaving the outermost.
            root = c;
        }
    }
    return root;
}

Rect Canvas::screenRect() const {
    if (isRootCanvas()) {
        return ScreenRect();
    }
    if (const UIRect* rect = sceneObject().GetComponent<UIRect>()) {
        return rect->rect();
    }
    // The parent exists here, because a canvas without one counts as root and returned above.
    return ContentRectOf(transform().parent()->sceneObject());
}

void Canvas::OnEnable() {
    detail::Canvases().Add(*this);
}

void Canvas::OnDisable() {
    detail::Canvases().Remove(*this);
}

std::vector<Canvas*> Canvas::CanvasesInDrawOrder(const World& world) {
    struct Keyed {
        Canvas* canvas;
        int sortOrder;
        std::vector<int> path;
    };
    std::vector<Keyed> keyed;
    for (Canvas* c : detail::Canvases().In(world)) {
        if (c->isActiveAndEnabled()) {
            // Paths are built once per canvas, so the comparisons need no hierarchy walks.
            keyed.push_back({c, c->sortOrder(), HierarchyPath(c->sceneObject())});
        }
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        if (a.sortOrder != b.sortOrder) {
            return a.sortOrder < b.sortOrder;
        }
        // Vectors compare element by element and a prefix sorts first: {0, 1} comes before {0, 1,
        // 0}, which comes before {0, 2}.
        return a.path < b.path;
    });
    std::vector<Canvas*> out;
    out.reserve(keyed.size());
    for (const Keyed& k : keyed) {
        out.push_back(k.canvas);
    }
    return out;
}

SceneObject& CreateCanvasObject(World& world, std::string name, int sortOrder) {
    SceneObject& object = world.CreateObject(std::move(name));
    object.AddComponent<Canvas>().SetSortOrder(sortOrder);
    object.AddComponent<UIRect>();
    return object;
}

}  // namespace Engine::UI
