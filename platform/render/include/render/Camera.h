#pragma once

#include <cstdint>
#include <vector>

#include "engine/Component.h"
#include "engine/Geometry.h"
#include "engine/Matrix4x4.h"
#include "engine/Vector.h"
#include "render/Texture2D.h"

namespace Engine {

class World;

enum class CameraClearFlags : std::uint8_t { Skybox, SolidColor, Depth, Nothing };

// Renders the layers in its culling mask from its transform's pose: it looks down its forward
// axis with its up axis up. Screen points are in pixels from the bottom-left of the render area
// (or of the target texture), with z the distance in front of the camera.
class Camera : public Component {
public:
    void OnEnable() override;
    void OnDisable() override;

    // The first enabled camera tagged "MainCamera" (in the order they were enabled), or none.
    static Camera* main();
    static Camera* Main(World& world);
    // Enabled cameras, in the order they were enabled.
    static std::vector<Camera*> allCameras();

    // Vertical, in degrees; kept within (0, 179].
    float fieldOfView() const { return fieldOfView_; }
    void SetFieldOfView(float degrees);
    float nearClipPlane() const { return near_; }
    void SetNearClipPlane(float distance) { near_ = distance; }
    float farClipPlane() const { return far_; }
    void SetFarClipPlane(float distance) { far_ = distance; }
    bool orthographic() const { return orthographic_; }
    void SetOrthographic(bool value) { orthographic_ = value; }
    // Half the view's height in world units, for orthographic cameras.
    float orthographicSize() const { return orthographicSize_; }
    void SetOrthographicSize(float size) { orthographicSize_ = size; }

    CameraClearFlags clearFlags() const { return clearFlags_; }
    void SetClearFlags(CameraClearFlags flags) { clearFlags_ = flags; }
    Color backgroundColor() const { return background_; }
    void SetBackgroundColor(const Color& color) { background_ = color; }
    std::uint32_t cullingMask() const { return cullingMask_; }
    void SetCullingMask(std::uint32_t mask) { cullingMask_ = mask; }
    // Cameras draw in ascending depth; later ones draw over earlier ones.
    float depth() const { return depth_; }
    void SetDepth(float depth) { depth_ = depth; }
    // Normalised viewport (0..1 of the target), clipped to it.
    Rect rect() const { return rect_; }
    void SetRect(const Rect& rect) { rect_ = rect; }

    // Draws into this texture instead of the screen; none for the screen.
    Texture2D* targetTexture() const { return target_.get(); }
    void SetTargetTexture(Texture2D* texture) { target_ = texture; }
    bool forceIntoRenderTexture() const { return forceIntoRenderTexture_; }
    void SetForceIntoRenderTexture(bool value) { forceIntoRenderTexture_ = value; }

    // The viewport in pixels of the target (the screen's render size or the target texture).
    Rect pixelRect() const;
    int pixelWidth() const;
    int pixelHeight() const;
    float aspect() const;

    Matrix4x4 projectionMatrix() const;
    // World to view space: the camera at the origin looking down +z; scale is ignored.
    Matrix4x4 worldToCameraMatrix() const;
    Matrix4x4 cameraToWorldMatrix() const;

    Vector3 WorldToScreenPoint(const Vector3& world) const;
    // 0..1 across the viewport, z the distance in front of the camera.
    Vector3 WorldToViewportPoint(const Vector3& world) const;
    // z is the distance in front of the camera.
    Vector3 ScreenToWorldPoint(const Vector3& screen) const;
    // From the near plane through the screen point (z ignored).
    Ray ScreenPointToRay(const Vector3& screen) const;
    Ray ViewportPointToRay(const Vector3& viewport) const;

    // Draws this camera once, now, as the frame does.
    void Render();

private:
    Vector3 ViewportToNdc(const Vector3& viewport) const;
    Vector3 ProjectToViewport(const Vector3& world) const;

    float fieldOfView_ = 60.0f;
    float near_ = 0.3f;
    float far_ = 1000.0f;
    bool orthographic_ = false;
    float orthographicSize_ = 5.0f;
    CameraClearFlags clearFlags_ = CameraClearFlags::Skybox;
    Color background_{0.19f, 0.30f, 0.47f, 1.0f};
    std::uint32_t cullingMask_ = 0xFFFFFFFFu;
    float depth_ = 0.0f;
    Rect rect_{0.0f, 0.0f, 1.0f, 1.0f};
    Ref<Texture2D> target_;
    bool forceIntoRenderTexture_ = false;
};

}  // namespace Engine
