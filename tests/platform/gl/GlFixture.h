/*
 * Opens a GL window and backend around a test world, offers short calls for building a scene, and
 * reads back single pixels of the result. A test adds cameras, lights and meshes, runs frames
 * through the base fixture, then compares Pixel with an expected colour through Near. The window
 * has to exist before the backend, and the render system draws through the backend, so teardown
 * takes that chain apart from the other end.
 */
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/Log.h"
#include "engine/Transform.h"
#include "gl/GlBackend.h"
#include "render/Camera.h"
#include "render/Light.h"
#include "render/Material.h"
#include "render/MeshFilter.h"
#include "render/RenderSystem.h"
#include "render/Renderer.h"
#include "testing/WorldFixture.h"
#include "ui/Screen.h"
#include "window/SdlWindow.h"

namespace GlTesting {

// A world drawn by the GL backend into a small hidden window (SDL's offscreen driver unless the
// environment picks another). Every test is skipped where no GL 3.3 context can be made.
class GlTest : public Testing::WorldTest {
protected:
    static constexpr int kWidth = 320;
    static constexpr int kHeight = 240;

    void SetUp() override {
        // The final 0 keeps a driver already set in the environment. This comes before Open
        // because SDL reads the variable when its video part starts.
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        Window::WindowOptions options;
        options.width = kWidth;
        options.height = kHeight;
        options.hidden = true;
        options.vSync = 0;
        window = Window::SdlWindow::Open(options);
        if (!window) {
            // The skip returns from SetUp at once, yet googletest still runs TearDown, which
            // therefore has to cope with a null window and backend.
            GTEST_SKIP() << "no OpenGL 3.3 context here";
        }
        backend = Gl::GlBackend::Create();
        ASSERT_NE(backend, nullptr);
        render.display().SetWindowSize(kWidth, kHeight);
        backend->SetScreenSize(kWidth, kHeight);
        render.SetBackend(backend);
        // With black ambient, a lit surface takes its colour only from lights the test adds,
        // unless the test sets an ambient of its own.
        render.SetAmbientLight(Engine::Color::black());
    }

    void TearDown() override {
        // The render system lets go first and the window goes last, since GL objects have to be
        // deleted while their context still exists.
        render.SetBackend(nullptr);
        backend.reset();
        window.reset();
        // This size is set without naming a world, so it is put back for whichever test runs next
        // in the process.
        Engine::UI::SetScreenSize(Engine::UI::kDefaultScreenWidth,
                                  Engine::UI::kDefaultScreenHeight);
    }

    // The composed frame's pixel (origin bottom-left, screen pixels).
    Engine::Color32 Pixel(int x, int y) {
        std::vector<std::uint8_t> rgba;
        int w = 0;
        int h = 0;
        if (!backend->ReadScreen(rgba, w, h) || x < 0 || y < 0 || x >= w || y >= h) {
            ADD_FAILURE() << "no pixel at " << x << ", " << y;
            return {};
        }
        // Four bytes per pixel, row by row: with w = 320, pixel (160, 120) starts at (120 * 320 +
        // 160) * 4 = 154240.
        const std::size_t at = (static_cast<std::size_t>(y) * static_cast<std::size_t>(w) +
                                static_cast<std::size_t>(x)) *
                               4;
        return {rgba[at], rgba[at + 1], rgba[at + 2], rgba[at + 3]};
    }
    // Takes the result of WorldToScreenPoint directly. Fractions are cut off, so x = 160.9 reads
    // column 160, and z is ignored.
    Engine::Color32 Pixel(const Engine::Vector3& screenPoint) {
        return Pixel(static_cast<int>(screenPoint.x), static_cast<int>(screenPoint.y));
    }

    Engine::Camera& MakeCamera(const Engine::Vector3& position, const Engine::Vector3& lookAt,
                               const Engine::Color& background = {0.f, 0.f, 0.f, 1.f}) {
        auto& object = world.CreateObject("Camera");
        object.SetTag("MainCamera");
        object.transform().SetPosition(position);
        object.transform().SetRotation(Engine::Quaternion::LookRotation(lookAt - position));
        auto& camera = object.AddComponent<Engine::Camera>();
        camera.SetClearFlags(Engine::CameraClearFlags::SolidColor);
        camera.SetBackgroundColor(background);
        return camera;
    }

    // White, shining straight down: a face looking up shows its colour exactly.
    Engine::Light& MakeSun() {
        auto& object = world.CreateObject("Sun");
        object.transform().SetRotation(Engine::Quaternion::Euler(90.f, 0.f, 0.f));
        return object.AddComponent<Engine::Light>();
    }

    // Mesh and material are shared by address, so several calls can pass the same pair and a later
    // change to either shows in all of them.
    Engine::MeshRenderer& Drawn(Engine::Mesh& mesh, Engine::Material& material,
                                const Engine::Vector3& position,
                                Engine::Transform* parent = nullptr) {
        auto& object = world.CreateObject(mesh.Name(), parent);
        object.transform().SetPosition(position);
        object.AddComponent<Engine::MeshFilter>().SetSharedMesh(&mesh);
        auto& renderer = object.AddComponent<Engine::MeshRenderer>();
        renderer.SetSharedMaterial(&material);
        return renderer;
    }

    Engine::Material& NewMaterial(const std::string& shader, const Engine::Color& color) {
        auto& m = world.CreateAsset<Engine::Material>(shader);
        m.SetColor(color);
        return m;
    }

    bool NoErrors() const { return capture_->sink().Lines(Engine::LogType::Error).empty(); }

    Engine::RenderSystem& render = Engine::RenderSystem::Of(world);
    std::unique_ptr<Window::SdlWindow> window;
    // Declared after the window so that it is destroyed before it, the same order TearDown uses.
    std::shared_ptr<Gl::GlBackend> backend;
};

// Channels within `tolerance` steps of each other (alpha ignored).
inline ::testing::AssertionResult Near(Engine::Color32 actual, Engine::Color expected,
                                       int tolerance = 3) {
    const Engine::Color32 e = Engine::Color32::FromColor(expected);
    // A difference equal to the tolerance still passes: an expected 0.6 becomes 153, so 150 to 156
    // are accepted by default.
    const auto off = [tolerance](int a, int b) { return std::abs(a - b) > tolerance; };
    if (off(actual.r, e.r) || off(actual.g, e.g) || off(actual.b, e.b)) {
        return ::testing::AssertionFailure()
               << "got (" << int(actual.r) << ", " << int(actual.g) << ", " << int(actual.b)
               << "), expected (" << int(e.r) << ", " << int(e.g) << ", " << int(e.b) << ")";
    }
    return ::testing::AssertionSuccess();
}

}  // namespace GlTesting
