#pragma once

#include <optional>
#include <string_view>

#include "engine/World.h"

// The player's display choices: how far below the window the game renders and whether the frame
// rate shows. Both are persisted settings, applied at once when set (a menu row calls the
// setters); the command line may override them for one run without storing anything.
namespace App {

inline constexpr std::string_view kRenderScaleKey = "RenderScale";
inline constexpr std::string_view kShowFpsKey = "ShowFps";
inline constexpr float kMinRenderScale = 0.5f;
inline constexpr float kMaxRenderScale = 1.0f;
inline constexpr float kDefaultRenderScale = 1.0f;

// The render scale in use: this run's override, else the stored one (default 1), within
// 0.5..1. A stored value that is not a number in range reads as the default.
float RenderScale();
// Stores the scale (clamped to 0.5..1), drops this run's override and applies it to the running
// screen resolution at once.
void SetRenderScale(float scale);
bool ShowFps();
// Stores the choice, drops this run's override; frame-rate texts follow on their next frame.
void SetShowFps(bool show);

// This run only (--render-scale, --show-fps); nothing is stored.
void OverrideRenderScale(float scale);
void OverrideShowFps(bool show);
void ClearOverrides();

// Puts the persistent screen-resolution component into `world` with the render scale as its
// percent (once per world; later calls only reapply).
void InstallScreenResolution(Engine::World& world);

// A frame-rate text in the bottom right corner of `canvas` (a HUD of 1280 x 720 reference),
// shown while ShowFps() holds, measured with the wall clock.
void AddFrameInfo(Engine::SceneObject& canvas);

}  // namespace App
