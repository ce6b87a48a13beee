/*
 * Derives the drawing size from the window size and either a render scale or a fixed resolution.
 * The free functions forward to the display settings held by the current world's RenderSystem.
 * Reads fall back to default settings when there is no world or system, while writes ask
 * RenderSystem::Of for one.
 */
#include "render/Screen.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/Log.h"
#include "engine/World.h"
#include "render/RenderSystem.h"

namespace Engine {

int DisplaySettings::width() const {
    if (resolution_) {
        return resolution_->x;
    }
    // A window 1280 wide at scale 0.5 gives 640. Rounding a tiny product could give 0, so the
    // result is held at 1 or more.
    return std::max(1, static_cast<int>(std::lround(windowWidth_ * renderScale_)));
}

int DisplaySettings::height() const {
    if (resolution_) {
        return resolution_->y;
    }
    return std::max(1, static_cast<int>(std::lround(windowHeight_ * renderScale_)));
}

void DisplaySettings::SetWindowSize(int width, int height) {
    // A size below 1 is refused and the previous one stays; one that is too large is capped
    // instead.
    if (width < 1 || height < 1) {
        Log::Warning("Screen: window size " + std::to_string(width) + "x" + std::to_string(height) +
                     " ignored");
        return;
    }
    windowWidth_ = std::min(width, kMaxSize);
    windowHeight_ = std::min(height, kMaxSize);
}

float DisplaySettings::renderScale() const {
    // A fixed resolution is reported as the ratio of heights: 540 lines in a 1080 window give 0.5.
    if (resolution_) {
        return static_cast<float>(resolution_->y) / static_cast<float>(windowHeight_);
    }
    return renderScale_;
}

void DisplaySettings::SetRenderScale(float scale) {
    // Tested before the clamp, because std::clamp would let NaN through into the computed sizes.
    if (!std::isfinite(scale)) {
        Log::Warning("Screen: render scale is not a number");
        return;
    }
    renderScale_ = std::clamp(scale, kMinRenderScale, 1.0f);
    // The later call wins: setting a scale cancels a fixed resolution, which would otherwise take
    // precedence in width() and height().
    resolution_.reset();
}

void DisplaySettings::SetResolution(int width, int height, bool fullScreen) {
    resolution_ = Vector2Int{std::clamp(width, 1, kMaxSize), std::clamp(height, 1, kMaxSize)};
    fullScreen_ = fullScreen;
}

void DisplaySettings::SetDpi(float dpi) {
    if (std::isfinite(dpi) && dpi > 0.0f) {
        dpi_ = dpi;
    }
}

void DisplaySettings::SetVSyncCount(int count) {
    vSyncCount_ = std::clamp(count, 0, 4);
}

namespace {
const DisplaySettings& Read() {
    static const DisplaySettings defaults;
    World* world = World::CurrentOrNull();
    RenderSystem* system = world != nullptr ? RenderSystem::Find(*world) : nullptr;
    return system != nullptr ? system->display() : defaults;
}
DisplaySettings& Write() {
    return RenderSystem::Of(World::Current()).display();
}
}  // namespace

namespace Screen {
int width() {
    return Read().width();
}
int height() {
    return Read().height();
}
int windowWidth() {
    return Read().windowWidth();
}
int windowHeight() {
    return Read().windowHeight();
}
void SetWindowSize(int width, int height) {
    Write().SetWindowSize(width, height);
}
float renderScale() {
    return Read().renderScale();
}
void SetRenderScale(float scale) {
    Write().SetRenderScale(scale);
}
void SetResolution(int width, int height, bool fullScreen) {
    Write().SetResolution(width, height, fullScreen);
}
bool fullScreen() {
    return Read().fullScreen();
}
void SetFullScreen(bool value) {
    Write().SetFullScreen(value);
}
float dpi() {
    return Read().dpi();
}
int sleepTimeout() {
    return Read().sleepTimeout();
}
void SetSleepTimeout(int value) {
    Write().SetSleepTimeout(value);
}
}  // namespace Screen

namespace QualitySettings {
int vSyncCount() {
    return Read().vSyncCount();
}
void SetVSyncCount(int count) {
    Write().SetVSyncCount(count);
}
}  // namespace QualitySettings

}  // namespace Engine
