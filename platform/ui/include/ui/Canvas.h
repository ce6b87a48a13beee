#pragma once

#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Geometry.h"
#include "engine/SceneObject.h"
#include "engine/World.h"

namespace Engine::UI {

enum class CanvasScaleMode {
    ConstantPixelSize,    // scaleFactor as set
    ScaleWithScreenSize,  // from the screen size against a reference resolution
};

// A screen-space overlay that holds UI elements. Canvases draw in ascending sort order (ties in
// hierarchy order) and elements inside one in hierarchy order, children over their parents and
// later siblings over earlier ones. A canvas nested in another is drawn and hit-tested as its
// own canvas with its own sort order; it uses the root canvas's scale factor.
class Canvas : public Component {
public:
    int sortOrder() const { return sortOrder_; }
    void SetSortOrder(int value) { sortOrder_ = value; }

    CanvasScaleMode scaleMode() const { return scaleMode_; }
    void SetScaleMode(CanvasScaleMode mode) { scaleMode_ = mode; }
    // Pixels per canvas unit in effect (the root canvas's for a nested one).
    float scaleFactor() const;
    // For ConstantPixelSize; must be positive and finite.
    void SetScaleFactor(float value);
    Vector2 referenceResolution() const { return referenceResolution_; }
    // For ScaleWithScreenSize; both sides must be positive.
    void SetReferenceResolution(Vector2 value);
    // 0 follows the width, 1 the height, in between a logarithmic blend. Clamped to [0, 1].
    float matchWidthOrHeight() const { return match_; }
    void SetMatchWidthOrHeight(float value);

    bool isRootCanvas() const;
    Canvas* rootCanvas() const;
    // Pixels: the screen for a root canvas, its UIRect's rectangle for a nested one.
    Rect screenRect() const;

    void OnEnable() override;
    void OnDisable() override;

    // Active, enabled canvases of `world` in draw order (bottom first).
    static std::vector<Canvas*> CanvasesInDrawOrder(const World& world);

private:
    int sortOrder_ = 0;
    CanvasScaleMode scaleMode_ = CanvasScaleMode::ConstantPixelSize;
    float scaleFactor_ = 1.f;
    Vector2 referenceResolution_{1280.f, 720.f};
    float match_ = 0.f;
};

// A new root object with a Canvas and a UIRect in the active scene.
SceneObject& CreateCanvasObject(World& world, std::string name = "Canvas", int sortOrder = 0);

}  // namespace Engine::UI
