#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/Geometry.h"
#include "engine/World.h"
#include "render/DrawList.h"
#include "render/MaterialPropertyBlock.h"
#include "render/RenderBackend.h"
#include "render/Screen.h"
#include "render/StaticMeshBatch.h"

namespace Engine {

class Camera;
class Light;
class Renderer;
class Texture2D;

// Rendering of one world: it knows the enabled cameras, renderers and lights, owns the static
// batches, the global shader values and the display settings, and after every frame builds one
// draw list per enabled camera and hands it to the backend when one is installed.
//
// Create it early (the application does right after making the world): components added later
// find it, and a world system must not be added while the world is stepping its systems.
class RenderSystem : public WorldSystem {
public:
    // About nine tiles across: a 100-map makes 120 cells, of which a chase camera draws about
    // twenty.
    static constexpr float kDefaultStaticBatchCellSize = 24.f;

    explicit RenderSystem(World& world);
    ~RenderSystem() override;
    RenderSystem(const RenderSystem&) = delete;
    RenderSystem& operator=(const RenderSystem&) = delete;

    // The world's render system, added on first use; creating it installs the static batcher.
    static RenderSystem& Of(World& world);
    static RenderSystem* Find(const World& world);

    World& world() const { return world_; }

    void Render() override;
    void ObjectDestroyed(Object& object) override;

    void SetBackend(std::shared_ptr<IRenderBackend> backend) { backend_ = std::move(backend); }
    IRenderBackend* backend() const { return backend_.get(); }

    // Draw lists of the last frame, in drawing order, plus cameras rendered by hand since. They
    // are dropped as soon as anything they point at is destroyed.
    const std::vector<DrawList>& drawLists() const { return drawLists_; }
    // Draw calls of the last frame (kept when the lists are dropped).
    int drawCalls() const { return drawCalls_; }
    std::int64_t framesRendered() const { return framesRendered_; }

    // Draws one camera now and appends its list.
    void RenderCamera(Camera& camera);
    // Clears the screen's colour and depth.
    void ClearScreen(const Color& color);

    // Combines the meshes under `root` (the engine's StaticBatch call lands here).
    void CombineStatic(SceneObject& root);
    const std::vector<std::unique_ptr<StaticMeshBatch>>& staticBatches() const { return batches_; }
    std::uint32_t maxBatchVertices() const { return maxBatchVertices_; }
    // Clamped to 1024..16M.
    void SetMaxBatchVertices(std::uint32_t count);
    // Static batches are sorted into cells, cubes of this size (world units in the root's
    // space), so that a camera draws only the cells it sees, still in one call per batch; 0 keeps
    // a batch whole. Applies to later batching.
    float staticBatchCellSize() const { return staticBatchCellSize_; }
    void SetStaticBatchCellSize(float size);

    // What `camera` would draw now, without drawing it (draw lists for tests and tools).
    DrawList BuildDrawList(Camera& camera);

    // Leaves out what lies outside a camera's view volume (on by default).
    bool frustumCulling() const { return frustumCulling_; }
    void SetFrustumCulling(bool value) { frustumCulling_ = value; }

    MaterialPropertyBlock& globals() { return globals_; }
    const MaterialPropertyBlock& globals() const { return globals_; }
    DisplaySettings& display() { return display_; }
    const DisplaySettings& display() const { return display_; }
    Color ambientLight() const { return ambient_; }
    void SetAmbientLight(const Color& color) { ambient_ = color; }

    // Built-in 4x4 textures, made on first use (again if destroyed).
    // The material sprite renderers share (their textures and colours are overrides).
    Material& spriteMaterial();
    Texture2D& whiteTexture();
    Texture2D& blackTexture();

    // The last rendered frame as a new RGBA8 texture of the render size (opaque). Headless it
    // holds the colours the cameras cleared their viewports to, black elsewhere. The caller owns
    // the texture.
    Texture2D& CaptureScreen();
    // `done` receives such a capture right after this frame has rendered.
    void CaptureAtEndOfFrame(std::function<void(Texture2D&)> done);

    // Enabled cameras in the order they were enabled.
    const std::vector<Camera*>& cameras() const { return cameras_; }
    Camera* mainCamera() const;
    // Enabled renderers on active objects.
    std::size_t rendererCount() const { return renderers_.size(); }

private:
    friend class Renderer;
    friend class Camera;
    friend class Light;
    struct Clear {
        Rect pixels;
        Color color;
    };

    void Register(Renderer& renderer);
    void Unregister(Renderer& renderer);
    void Register(Camera& camera);
    void Unregister(Camera& camera);
    void Register(Light& light);
    void Unregister(Light& light);

    void DrawCamera(Camera& camera);
    void BuildDrawList(Camera& camera, DrawList& list);
    void RemoveBatchIf(const std::function<bool(const StaticMeshBatch&)>& doomed);
    void ReleaseMovedFromBatches();
    void Invalidate() { drawLists_.clear(); }

    World& world_;
    std::shared_ptr<IRenderBackend> backend_;
    std::vector<Renderer*> renderers_;
    std::vector<Camera*> cameras_;
    std::vector<Light*> lights_;
    std::vector<std::unique_ptr<StaticMeshBatch>> batches_;
    std::uint32_t nextBatchId_ = 1;
    std::uint32_t maxBatchVertices_ = 1u << 18;
    float staticBatchCellSize_ = kDefaultStaticBatchCellSize;
    bool frustumCulling_ = true;
    MaterialPropertyBlock globals_;
    DisplaySettings display_;
    Color ambient_{0.2f, 0.2f, 0.2f, 1.0f};
    Ref<Texture2D> white_;
    Ref<Texture2D> black_;
    Ref<Material> sprite_;
    std::vector<DrawList> drawLists_;
    std::vector<Clear> clears_;
    std::vector<std::function<void(Texture2D&)>> pendingCaptures_;
    int drawCalls_ = 0;
    std::int64_t framesRendered_ = 0;
};

}  // namespace Engine
