#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/Log.h"
#include "gl/GlBackend.h"
#include "testing/WorldFixture.h"
#include "ui/UI.h"
#include "window/WindowedSession.h"

namespace GlTesting {

// A composed frame read back, rows from the bottom.
struct Shot {
    std::vector<std::uint8_t> rgba;
    int width = 0;
    int height = 0;
    Engine::Color32 At(int x, int y) const {
        const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                               static_cast<std::size_t>(x)) *
                              4;
        return {rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
    }
};

// A world shown through a whole windowed session (window, GL backend, UI drawer, input feeder)
// on a small hidden window, with one root canvas. Skipped where no GL context can be made.
class SessionTest : public Testing::WorldTest {
protected:
    static constexpr int kWidth = 320;
    static constexpr int kHeight = 240;

    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        Window::SessionOptions options;
        options.window.width = kWidth;
        options.window.height = kHeight;
        options.window.hidden = true;
        options.window.vSync = 0;
        options.window.offscreen = true;
        options.audio = false;
        Customise(options);
        session = Window::WindowedSession::Open(world, options);
        if (!session) {
            GTEST_SKIP() << "no OpenGL 3.3 context here";
        }
        canvas = &Engine::UI::CreateCanvasObject(world);
    }
    virtual void Customise(Window::SessionOptions& options) { (void)options; }

    void TearDown() override {
        session.reset();
        Engine::UI::SetScreenSize(Engine::UI::kDefaultScreenWidth,
                                  Engine::UI::kDefaultScreenHeight);
    }

    void Show(int frames = 1) {
        for (int i = 0; i < frames; ++i) {
            session->Frame(0.02f);
        }
    }

    // An object with a UIRect whose lower-left corner is at (x, y) screen pixels.
    Engine::SceneObject& Place(Engine::SceneObject& parent, const std::string& name, float x,
                               float y, float width, float height) {
        Engine::SceneObject& object = Engine::UI::CreateUIObject(parent, name);
        auto& rect = *object.GetComponent<Engine::UI::UIRect>();
        rect.SetAnchors({0, 0}, {0, 0});
        rect.SetPivot({0, 0});
        rect.SetAnchoredPosition({x, y});
        rect.SetSizeDelta({width, height});
        return object;
    }
    Engine::UI::Image& Box(float x, float y, float width, float height,
                           const Engine::Color& color) {
        auto& image = Place(*canvas, "Box", x, y, width, height).AddComponent<Engine::UI::Image>();
        image.SetColor(color);
        return image;
    }

    Shot Read() {
        Shot s;
        EXPECT_TRUE(session->backend().ReadScreen(s.rgba, s.width, s.height));
        return s;
    }

    std::unique_ptr<Window::WindowedSession> session;
    Engine::SceneObject* canvas = nullptr;
};

}  // namespace GlTesting
