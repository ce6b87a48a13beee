#pragma once

#include <functional>

namespace Engine {

class Texture2D;

// Captures of the current world's screen; see RenderSystem::CaptureScreen.
namespace ScreenCapture {

// The frame rendered last (call it after rendering, e.g. from a routine past WaitEndOfFrame).
// A new texture asset that the caller owns.
Texture2D& CaptureScreenshotAsTexture();
// `done` receives the capture once the current frame has rendered.
void CaptureAtEndOfFrame(std::function<void(Texture2D&)> done);

}  // namespace ScreenCapture
}  // namespace Engine
