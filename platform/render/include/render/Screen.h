#pragma once

#include <optional>

#include "engine/Vector.h"

namespace Engine {

// The size the game renders at. The window reports its size; the game either scales rendering
// below it (a render scale of 0.25..1) or asks for an exact resolution. Cameras, screen points
// and captures use the render size.
class DisplaySettings {
public:
    static constexpr int kDefaultWidth = 1280;
    static constexpr int kDefaultHeight = 720;
    static constexpr float kMinRenderScale = 0.25f;
    static constexpr int kMaxSize = 16384;
    static constexpr int kNeverSleep = -1;
    static constexpr int kSystemSetting = -2;

    int width() const;
    int height() const;

    int windowWidth() const { return windowWidth_; }
    int windowHeight() const { return windowHeight_; }
    // Sizes below 1 are refused with a warning.
    void SetWindowSize(int width, int height);

    // The explicit resolution's height over the window's when one is set.
    float renderScale() const;
    // Clamped to 0.25..1; drops an explicit resolution.
    void SetRenderScale(float scale);
    // Renders at exactly this size from then on (clamped to 1..16384).
    void SetResolution(int width, int height, bool fullScreen);
    bool hasExplicitResolution() const { return resolution_.has_value(); }

    bool fullScreen() const { return fullScreen_; }
    void SetFullScreen(bool value) { fullScreen_ = value; }
    float dpi() const { return dpi_; }
    void SetDpi(float dpi);
    // Seconds before the screen dims, or kNeverSleep / kSystemSetting.
    int sleepTimeout() const { return sleepTimeout_; }
    void SetSleepTimeout(int value) { sleepTimeout_ = value; }
    // Vertical blanks to wait per frame: 0 (off) to 4.
    int vSyncCount() const { return vSyncCount_; }
    void SetVSyncCount(int count);

private:
    int windowWidth_ = kDefaultWidth;
    int windowHeight_ = kDefaultHeight;
    float renderScale_ = 1.0f;
    std::optional<Vector2Int> resolution_;
    bool fullScreen_ = false;
    float dpi_ = 96.0f;
    int sleepTimeout_ = kSystemSetting;
    int vSyncCount_ = 1;
};

// The current world's display settings. Without a render system the getters read defaults.
namespace Screen {
int width();
int height();
int windowWidth();
int windowHeight();
void SetWindowSize(int width, int height);
float renderScale();
void SetRenderScale(float scale);
void SetResolution(int width, int height, bool fullScreen);
bool fullScreen();
void SetFullScreen(bool value);
float dpi();
int sleepTimeout();
void SetSleepTimeout(int value);
}  // namespace Screen

namespace QualitySettings {
int vSyncCount();
void SetVSyncCount(int count);
}  // namespace QualitySettings

}  // namespace Engine
