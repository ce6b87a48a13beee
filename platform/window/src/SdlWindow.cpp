#include "window/SdlWindow.h"

#include <SDL.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/Log.h"

namespace Window {

namespace {

// SDL's drivers that show something on a screen: all but the ones that draw into memory or
// nowhere, which only an explicit choice gets.
std::string DisplayDrivers() {
    std::string list;
    for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
        const std::string name = SDL_GetVideoDriver(i);
        if (name == "offscreen" || name == "dummy" || name == "evdev") {
            continue;
        }
        // Without a runtime folder there is no compositor to reach, only a complaint on stderr.
        if (name == "wayland" && std::getenv("XDG_RUNTIME_DIR") == nullptr) {
            continue;
        }
        list += (list.empty() ? "" : ",") + name;
    }
    return list;
}

std::string DisplayName() {
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        if (const char* value = std::getenv(variable); value != nullptr && *value != '\0') {
            return value;
        }
    }
    return "(neither DISPLAY nor WAYLAND_DISPLAY is set)";
}

}  // namespace

std::unique_ptr<SdlWindow> SdlWindow::Open(const WindowOptions& options) {
    const char* chosen = std::getenv("SDL_VIDEODRIVER");
    const bool driverChosen = chosen != nullptr && *chosen != '\0';
    if (options.offscreen) {
        // An explicit choice in the environment wins (e.g. x11 under Xvfb).
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    } else {
        // Left to itself SDL falls back to its offscreen driver when the display does not answer,
        // and the game would play in a window nobody sees.
        SDL_SetHint(SDL_HINT_VIDEODRIVER, DisplayDrivers().c_str());
    }
    // Touches stay touches: no mouse events made up from fingers, nor fingers from the mouse.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        const bool memoryOnly =
            options.offscreen || (driverChosen && (std::string_view(chosen) == "offscreen" ||
                                                   std::string_view(chosen) == "dummy"));
        if (memoryOnly) {
            Engine::Log::Error(std::string("Window: no video driver: ") + SDL_GetError());
        } else {
            Engine::Log::Error("Window: cannot open the display " + DisplayName() + ": " +
                               SDL_GetError() +
                               " (SDL_VIDEODRIVER=offscreen draws without a display)");
        }
        return nullptr;
    }
    std::unique_ptr<SdlWindow> window(new SdlWindow());
    window->driver_ = SDL_GetCurrentVideoDriver() != nullptr ? SDL_GetCurrentVideoDriver() : "";

    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    // Frames are composed offscreen; the window itself needs colour only.
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);

    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI;
    if (options.resizable) {
        flags |= SDL_WINDOW_RESIZABLE;
    }
    if (options.hidden) {
        flags |= SDL_WINDOW_HIDDEN;
    }
    if (options.fullScreen) {
        flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    }
    const int width = options.width > 0 ? options.width : 1280;
    const int height = options.height > 0 ? options.height : 720;
    window->window_ = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED,
                                       SDL_WINDOWPOS_CENTERED, width, height, flags);
    if (window->window_ == nullptr) {
        Engine::Log::Error(std::string("Window: cannot open a window: ") + SDL_GetError());
        return nullptr;
    }
    window->context_ = SDL_GL_CreateContext(window->window_);
    if (window->context_ == nullptr) {
        Engine::Log::Error(std::string("Window: no OpenGL 3.3 core context: ") + SDL_GetError());
        return nullptr;
    }
    SDL_GL_MakeCurrent(window->window_, static_cast<SDL_GLContext>(window->context_));
    window->SetVSync(options.vSync);
    return window;
}

SdlWindow::~SdlWindow() {
    if (context_ != nullptr) {
        SDL_GL_MakeCurrent(window_, nullptr);
        SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
    }
    if (window_ != nullptr) {
        SDL_DestroyWindow(window_);
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

Engine::Vector2Int SdlWindow::size() const {
    int w = 0;
    int h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    return {w, h};
}

Engine::Vector2Int SdlWindow::drawableSize() const {
    int w = 0;
    int h = 0;
    SDL_GL_GetDrawableSize(window_, &w, &h);
    return {w, h};
}

float SdlWindow::displayDpi() const {
    const int display = SDL_GetWindowDisplayIndex(window_);
    float diagonal = 0.f;
    if (display < 0 || SDL_GetDisplayDPI(display, &diagonal, nullptr, nullptr) != 0) {
        return 0.f;
    }
    // Window coordinates are display pixels scaled down on high-density screens.
    const Engine::Vector2Int points = size();
    const Engine::Vector2Int pixels = drawableSize();
    if (points.x > 0 && pixels.x > 0) {
        diagonal *= static_cast<float>(points.x) / static_cast<float>(pixels.x);
    }
    return std::isfinite(diagonal) && diagonal > 0.f ? diagonal : 0.f;
}

std::uint32_t SdlWindow::id() const {
    return SDL_GetWindowID(window_);
}

void SdlWindow::Swap() {
    SDL_GL_SwapWindow(window_);
}

bool SdlWindow::SetVSync(int interval) {
    if (SDL_GL_SetSwapInterval(interval) != 0) {
        return false;
    }
    vSync_ = interval;
    return true;
}

void SdlWindow::SetTitle(const std::string& title) {
    SDL_SetWindowTitle(window_, title.c_str());
}

}  // namespace Window
