/*
 * Renders the main camera to the screen at the end of a frame and keeps the picture as a texture
 * shared by reference count. A fresh capture starts at 0, Grab takes a reference with the texture,
 * and releasing the last one destroys it, while Dispose destroys it whatever the count.
 */
#include "engine/World.h"
#include "network/LoadingScreen.h"
#include "render/Camera.h"
#include "render/RenderSystem.h"

namespace GameKit {

Engine::Texture2D* ScreenCaptureTexture::Grab() {
    Engine::Texture2D* texture = _texture.get();
    if (texture == nullptr) {
        return nullptr;
    }
    ++_refCount;
    return texture;
}

void ScreenCaptureTexture::AddRef() {
    ++_refCount;
}

void ScreenCaptureTexture::RemoveRef() {
    --_refCount;
    // Clamped, so a surplus release cannot push the count below zero.
    if (_refCount <= 0) {
        _refCount = 0;
        DestroyTexture();
    }
}

void ScreenCaptureTexture::Dispose() {
    _refCount = 0;
    DestroyTexture();
}

void ScreenCaptureTexture::DestroyTexture() {
    if (Engine::Texture2D* texture = _texture.get()) {
        _texture.Reset();
        if (Engine::World* world = Engine::World::CurrentOrNull()) {
            world->Destroy(*texture);
        }
    }
    _texture.Reset();
}

Engine::Routine ScreenCaptureTexture::Capture() {
    if (Engine::Camera::main() == nullptr) {
        co_return;
    }
    co_await Engine::WaitEndOfFrame{};
    // Looked up again because the camera may have changed or gone during the wait.
    Engine::Camera* camera = Engine::Camera::main();
    if (camera == nullptr) {
        co_return;
    }
    Engine::RenderSystem& render = Engine::RenderSystem::Of(camera->world());
    render.ClearScreen(Engine::Color(0.f, 0.f, 0.f, 1.f));
    Engine::Texture2D* target = camera->targetTexture();
    const bool force = camera->forceIntoRenderTexture();
    // Drawn straight to the screen, which is what CaptureScreen reads; both camera settings are
    // put back afterwards.
    camera->SetTargetTexture(nullptr);
    camera->SetForceIntoRenderTexture(false);
    camera->Render();
    DestroyTexture();
    _texture = &render.CaptureScreen();
    // Whoever held the old picture now holds a dead reference and will never release it.
    _refCount = 0;
    camera->SetTargetTexture(target);
    camera->SetForceIntoRenderTexture(force);
}

}  // namespace GameKit
