#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/Vector.h"
#include "render/RenderBackend.h"

namespace Engine {
class Texture2D;
}

namespace Gl {

namespace detail {
class ResourceCache;
class ShaderLibrary;
struct Program;
}  // namespace detail

// Draws the render system's lists with OpenGL 3.3 core. Needs a current context for its whole
// life (create it after the window, destroy it before).
//
// A frame renders at the render size into an offscreen frame; when that is smaller than the
// screen it is stretched over it. The overlay (the UI) then draws at the full screen size, and
// the result is copied to the window's framebuffer. The composed frame stays readable until the
// next frame, so captures and screenshots work at any time in between.
class GlBackend final : public Engine::IRenderBackend {
public:
    struct Stats {
        int drawCalls = 0;  // device draw calls issued
        int cameras = 0;
        int meshUploads = 0;
        int textureUploads = 0;
        std::size_t meshes = 0;  // resident on the device
        std::size_t textures = 0;
    };

    // Null with error lines when there is no usable context or a built-in shader fails.
    static std::shared_ptr<GlBackend> Create();
    ~GlBackend() override;
    GlBackend(const GlBackend&) = delete;
    GlBackend& operator=(const GlBackend&) = delete;

    // The window's framebuffer in pixels. Until set, the screen is as large as the render size.
    void SetScreenSize(int width, int height);
    Engine::Vector2Int screenSize() const;
    // The size of the offscreen frame the cameras draw into (the render size of the last frame).
    Engine::Vector2Int renderSize() const { return render_; }
    // Drawn over every composed frame at the screen size, before it reaches the window.
    void SetOverlay(std::function<void(int width, int height)> overlay);

    void BeginFrame(int width, int height) override;
    void Draw(const Engine::DrawList& list) override;
    void EndFrame() override;
    void Clear(const Engine::Color& color) override;
    // The composed frame (overlay included) at the render size.
    bool Capture(Engine::Texture2D& into) override;
    void Released(const Engine::Object& object) override;

    // The composed frame at the screen size, RGBA8 rows from the bottom; false before the first
    // frame.
    bool ReadScreen(std::vector<std::uint8_t>& rgba, int& width, int& height) const;
    // The device texture of `texture` (uploaded when it changed), for drawers of textured quads.
    unsigned TextureName(const Engine::Texture2D& texture);

    // Counts of the last finished frame.
    const Stats& lastFrame() const { return last_; }

private:
    GlBackend();
    bool Init();
    void EnsureFrame(int width, int height);
    unsigned FrameTarget() const;
    void UseCamera(const detail::Program& program, const Engine::DrawList& list);
    void CheckErrors(const char* where);

    struct Framebuffer {
        unsigned fbo = 0;
        unsigned color = 0;
        unsigned depth = 0;
        int width = 0;
        int height = 0;
    };
    static void Resize(Framebuffer& target, int width, int height, bool withDepth);
    static void Delete(Framebuffer& target);

    std::unique_ptr<detail::ShaderLibrary> shaders_;
    std::unique_ptr<detail::ResourceCache> cache_;
    unsigned instances_ = 0;  // per-instance matrices of the list being drawn
    Framebuffer present_;     // the composed frame, screen size
    Framebuffer scene_;       // render size, only while smaller than the screen
    Framebuffer capture_;     // for scaled captures
    Engine::Vector2Int screen_;
    bool screenSet_ = false;
    Engine::Vector2Int render_;
    bool scaled_ = false;
    bool composed_ = false;
    std::function<void(int, int)> overlay_;
    std::vector<const detail::Program*> cameraSet_;
    std::vector<unsigned> reportedErrors_;
    Stats current_;
    Stats last_;
};

}  // namespace Gl
