#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/Vector.h"

struct SDL_Window;

namespace Window {

struct WindowOptions {
    std::string title = "Volteka";
    int width = 1280;
    int height = 720;
    bool resizable = true;
    bool hidden = false;
    bool fullScreen = false;
    // Vertical blanks per swap (0 off); drivers that cannot sync swap at once.
    int vSync = 1;
    // Uses SDL's offscreen video driver (no display needed) unless SDL_VIDEODRIVER says otherwise.
    // Without it, or SDL_VIDEODRIVER=offscreen, a display that does not answer fails Open rather
    // than giving a window nobody sees.
    bool offscreen = false;
};

// An SDL window with an OpenGL 3.3 core context, current on the calling thread from Open() on.
class SdlWindow {
public:
    // Null with an error line ("Window: cannot open the display :0: ...") when the display, the
    // window or the context cannot be had.
    static std::unique_ptr<SdlWindow> Open(const WindowOptions& options = {});
    ~SdlWindow();
    SdlWindow(const SdlWindow&) = delete;
    SdlWindow& operator=(const SdlWindow&) = delete;

    // In window coordinates (the unit of mouse events).
    Engine::Vector2Int size() const;
    // In framebuffer pixels (larger than size() on high-density displays).
    Engine::Vector2Int drawableSize() const;
    std::uint32_t id() const;
    // Pixels per inch of the display the window is on, in window coordinates; 0 when the driver
    // reports none (offscreen, some virtual displays).
    float displayDpi() const;
    const std::string& videoDriver() const { return driver_; }

    void Swap();
    // False when the driver refuses the interval (the old one stays).
    bool SetVSync(int interval);
    int vSync() const { return vSync_; }
    void SetTitle(const std::string& title);

    SDL_Window* native() const { return window_; }

private:
    SdlWindow() = default;

    SDL_Window* window_ = nullptr;
    void* context_ = nullptr;
    std::string driver_;
    int vSync_ = 0;
};

}  // namespace Window
