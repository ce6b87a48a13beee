/*
 * Renders at a fraction of the window's height, keeping its aspect, and scales constant-pixel root
 * canvases by the same ratio. The instance that wins registration sets the size at creation, sets
 * it again when the window changes, and adjusts the canvases in late frames. SetPercent may be
 * called before or after that first sizing. Destruction gives the canvases their own factors back.
 */
#include "app/SetScreenResolution.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/SimpleSingleton.h"
#include "engine/SceneObject.h"
#include "engine/Transform.h"
#include "engine/World.h"
#include "render/RenderSystem.h"

namespace UniApplication {

namespace {
using Singleton = GameKit::SimpleSingleton<SetScreenResolution>;
}  // namespace

SetScreenResolution* SetScreenResolution::instance() {
    return Singleton::instance();
}

float SetScreenResolution::DownScalingPercent() {
    const SetScreenResolution* current = instance();
    return current != nullptr ? current->EffectiveScreenScaleDown() : 1.f;
}

// Taken from the real heights and not from percent, since limits and truncation can make the two
// differ. A 1080 window rendered at 540 gives 0.5.
float SetScreenResolution::EffectiveScreenScaleDown() const {
    if (!screenResolutionChanged || !(oldScreenHeight > 0.f)) {
        return 1.f;
    }
    const auto* render = Engine::RenderSystem::Find(world());
    if (render == nullptr) {
        return 1.f;
    }
    return static_cast<float>(render->display().height()) / oldScreenHeight;
}

void SetScreenResolution::SetPercent(float value) {
    percent = value;
    // Before the first Apply the value is just stored, and OnCreate uses it.
    if (screenResolutionChanged) {
        Apply();
    }
}

Engine::Vector2Int SetScreenResolution::ScaledSize(int width, int height, float percent,
                                                   int minHeight, int maxHeight) {
    // Handled apart because the width is later divided by the height; a zero or negative side
    // becomes 1.
    if (width < 1 || height < 1) {
        return {std::max(width, 1), std::max(height, 1)};
    }
    // A hair over the product before truncating: 0.7 is stored as 0.69999999, and 1000 x 0.7
    // must still give 700.
    const double product = static_cast<double>(height) * static_cast<double>(percent);
    // A percent that is not finite falls back to the full height, still subject to the limits
    // below.
    const auto scaled =
        std::isfinite(product) ? static_cast<std::int64_t>(product + 1e-4) : std::int64_t{height};
    // std::clamp needs its bounds in order, so the two limits are sorted first.
    std::int64_t newHeight = std::clamp<std::int64_t>(scaled, std::min(minHeight, maxHeight),
                                                      std::max(minHeight, maxHeight));
    // More pixels than the screen has would only cost time: a small window renders as it is.
    newHeight = std::clamp<std::int64_t>(newHeight, 1, height);
    // Width over height times the new height, truncated; whole numbers keep it exact.
    const std::int64_t newWidth = std::max<std::int64_t>(1, width * newHeight / height);
    return {static_cast<int>(newWidth), static_cast<int>(newHeight)};
}

void SetScreenResolution::OnCreate() {
    // A refused duplicate keeps registered_ false, which stops its later callbacks from touching
    // the display or the canvases.
    if (!Singleton::Register(*this, true)) {
        return;
    }
    registered_ = true;
    if (sceneObject().transform().parent() == nullptr) {
        world().DontDestroyOnLoad(sceneObject());
    }
    Apply();
}

void SetScreenResolution::OnFrame() {
    if (!registered_) {
        return;
    }
    const Engine::DisplaySettings& display = Engine::RenderSystem::Of(world()).display();
    // Compared with the window size last handled, not with the render size, which differs from it
    // whenever the scale is below 1 and would cause a new Apply each frame.
    if (display.windowWidth() != appliedFor_.x || display.windowHeight() != appliedFor_.y) {
        Apply();
    }
}

void SetScreenResolution::OnLateFrame() {
    if (registered_) {
        ScaleCanvases(EffectiveScreenScaleDown());
    }
}

void SetScreenResolution::OnDestroyed() {
    if (registered_) {
        ScaleCanvases(1.f);
    }
    Singleton::Unregister(*this);
}

void SetScreenResolution::ScaleCanvases(float scale) {
    if (!(scale > 0.f) || !std::isfinite(scale)) {
        return;
    }
    std::erase_if(canvases_, [](const auto& entry) { return !entry.second.canvas.IsLive(); });
    for (Engine::UI::Canvas* canvas : Engine::UI::Canvas::CanvasesInDrawOrder(world())) {
        // Canvases nested in another, or using another scale mode, are left as they are.
        if (!canvas->isRootCanvas() ||
            canvas->scaleMode() != Engine::UI::CanvasScaleMode::ConstantPixelSize) {
            continue;
        }
        const float current = canvas->scaleFactor();
        auto [it, added] = canvases_.try_emplace(
            canvas->GetInstanceId(), CanvasScale{Engine::Ref<Engine::UI::Canvas>(canvas), current});
        // A factor of 2 at scale 0.5 is set to 1. If 3 is found next time, 3 becomes the canvas's
        // own factor and 1.5 is set. Starting from the own factor keeps repeated calls from
        // compounding.
        if (!added && current != it->second.set) {
            it->second.own = current;  // someone else set a factor since: that is its own now
        }
        const float wanted = it->second.own * scale;
        if (current != wanted) {
            canvas->SetScaleFactor(wanted);
        }
        it->second.set = wanted;
    }
}

void SetScreenResolution::Apply() {
    Engine::DisplaySettings& display = Engine::RenderSystem::Of(world()).display();
    // The desktop's screen is the window: scaling from it, not from the last render size, lets
    // the change be made again without compounding.
    const int width = display.windowWidth();
    const int height = display.windowHeight();
    oldScreenHeight = static_cast<float>(height);
    screenResolutionChanged = true;
    const Engine::Vector2Int size =
        ScaledSize(width, height, percent, minScreenHeight, maxScreenHeight);
    display.SetResolution(size.x, size.y, display.fullScreen());
    appliedFor_ = {width, height};
}

}  // namespace UniApplication
