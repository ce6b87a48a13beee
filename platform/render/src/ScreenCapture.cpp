/*
 * Forwards screenshot requests to the current world's RenderSystem, either returning a texture at
 * once or handing over a callback.
 */
#include "render/ScreenCapture.h"

#include "engine/World.h"
#include "render/RenderSystem.h"

namespace Engine::ScreenCapture {

Texture2D& CaptureScreenshotAsTexture() {
    return RenderSystem::Of(World::Current()).CaptureScreen();
}

void CaptureAtEndOfFrame(std::function<void(Texture2D&)> done) {
    RenderSystem::Of(World::Current()).CaptureAtEndOfFrame(std::move(done));
}

}  // namespace Engine::ScreenCapture
