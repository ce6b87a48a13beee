/*
 * Turns a camera's settings and its object's pose into matrices, and converts points between
 * world, viewport (0..1) and screen pixels. The conversions build on pixelRect(), which gives the
 * aspect, which in turn feeds projectionMatrix(). Nothing is cached, so a moved object or a
 * resized display shows up in the next call. Cameras register with their world's RenderSystem
 * while enabled, and the static lookups read from it.
 */
#include "render/Camera.h"

#include <algorithm>

#include "engine/Mathf.h"
#include "engine/SceneObject.h"
#include "engine/Transform.h"
#include "engine/World.h"
#include "render/RenderSystem.h"
#include "render/Texture2D.h"

namespace Engine {

namespace {
const DisplaySettings& DisplayOf(const World& world) {
    // Static because the function hands out a reference; a world without a render system reads
    // these default sizes.
    static const DisplaySettings defaults;
    const RenderSystem* system = RenderSystem::Find(world);
    return system != nullptr ? system->display() : defaults;
}
}  // namespace

void Camera::OnEnable() {
    RenderSystem::Of(world()).Register(*this);
}

void Camera::OnDisable() {
    // Uses Find, which can be null, so disabling a camera in a world without a render system does
    // nothing.
    if (RenderSystem* system = RenderSystem::Find(world())) {
        system->Unregister(*this);
    }
}

Camera* Camera::Main(World& world) {
    const RenderSystem* system = RenderSystem::Find(world);
    return system != nullptr ? system->mainCamera() : nullptr;
}

Camera* Camera::main() {
    World* world = World::CurrentOrNull();
    return world != nullptr ? Main(*world) : nullptr;
}

// The caller gets its own vector, so cameras may be enabled or disabled while it is walked.
std::vector<Camera*> Camera::allCameras() {
    World* world = World::CurrentOrNull();
    const RenderSystem* system = world != nullptr ? RenderSystem::Find(*world) : nullptr;
    return system != nullptr ? system->cameras() : std::vector<Camera*>{};
}

void Camera::SetFieldOfView(float degrees) {
    // std::clamp would pass NaN through, as its comparisons are all false.
    if (degrees == degrees) {  // NaN keeps the old value
        fieldOfView_ = std::clamp(degrees, 1e-3f, 179.0f);
    }
}

Rect Camera::pixelRect() const {
    float width = 0.0f;
    float height = 0.0f;
    if (const Texture2D* target = target_.get()) {
        width = static_cast<float>(target->width());
        height = static_cast<float>(target->height());
    } else {
        const DisplaySettings& display = DisplayOf(world());
        width = static_cast<float>(display.width());
        height = static_cast<float>(display.height());
    }
    // The edges are clamped, not the size, so a rect hanging over the border is cut off: x 0.75
    // with width 0.5 on 1280 pixels covers 960 to 1280, 320 wide.
    const float x0 = Mathf::Clamp01(rect_.xMin());
    const float y0 = Mathf::Clamp01(rect_.yMin());
    const float x1 = Mathf::Clamp01(rect_.xMax());
    const float y1 = Mathf::Clamp01(rect_.yMax());
    return Rect::MinMaxRect(x0 * width, y0 * height, x1 * width, y1 * height);
}

int Camera::pixelWidth() const {
    return Mathf::RoundToInt(pixelRect().width);
}

int Camera::pixelHeight() const {
    return Mathf::RoundToInt(pixelRect().height);
}

float Camera::aspect() const {
    const Rect r = pixelRect();
    return r.height > 0.0f ? r.width / r.height : 1.0f;
}

Matrix4x4 Camera::projectionMatrix() const {
    if (orthographic_) {
        // The orthographic size is half the height: 5 at an aspect of 2 shows 10 units high and 20
        // wide.
        const float halfHeight = orthographicSize_;
        const float halfWidth = halfHeight * aspect();
        return Matrix4x4::Ortho(-halfWidth, halfWidth, -halfHeight, halfHeight, near_, far_);
    }
    return Matrix4x4::Perspective(fieldOfView_, aspect(), near_, far_);
}

Matrix4x4 Camera::cameraToWorldMatrix() const {
    // Scale is fixed at one, so a scaled object does not distort the view and
    // worldToCameraMatrix() stays the exact inverse.
    return Matrix4x4::TRS(transform().position(), transform().rotation(), Vector3::one());
}

Matrix4x4 Camera::worldToCameraMatrix() const {
    return Matrix4x4::Rotate(Quaternion::Inverse(transform().rotation())) *
           Matrix4x4::Translate(-transform().position());
}

Vector3 Camera::ProjectToViewport(const Vector3& world) const {
    const Vector3 view = worldToCameraMatrix().MultiplyPoint3x4(world);
    const Vector4 clip = projectionMatrix() * Vector4(view, 1.0f);
    // A point in the camera's own plane has w 0 under perspective; dividing by 1 avoids
    // infinities. The returned z is view-space depth, not clip depth, and ScreenToWorldPoint()
    // expects the same.
    const float w = clip.w != 0.0f ? clip.w : 1.0f;
    return {(clip.x / w + 1.0f) * 0.5f, (clip.y / w + 1.0f) * 0.5f, view.z};
}

Vector3 Camera::WorldToViewportPoint(const Vector3& world) const {
    return ProjectToViewport(world);
}

Vector3 Camera::WorldToScreenPoint(const Vector3& world) const {
    const Vector3 v = ProjectToViewport(world);
    const Rect r = pixelRect();
    return {r.x + v.x * r.width, r.y + v.y * r.height, v.z};
}

Vector3 Camera::ViewportToNdc(const Vector3& viewport) const {
    return {viewport.x * 2.0f - 1.0f, viewport.y * 2.0f - 1.0f, 0.0f};
}

namespace {
Vector3 ScreenToViewport(const Rect& r, const Vector3& screen) {
    return {r.width != 0.0f ? (screen.x - r.x) / r.width : 0.0f,
            r.height != 0.0f ? (screen.y - r.y) / r.height : 0.0f, screen.z};
}
}  // namespace

Vector3 Camera::ScreenToWorldPoint(const Vector3& screen) const {
    const Vector3 ndc = ViewportToNdc(ScreenToViewport(pixelRect(), screen));
    const Matrix4x4 inverse = projectionMatrix().Inverse();
    const Vector3 nearView = inverse.MultiplyPoint({ndc.x, ndc.y, -1.0f});
    const Vector3 farView = inverse.MultiplyPoint({ndc.x, ndc.y, 1.0f});
    // Finds the wanted depth on the line between the unprojected near and far points: with near 1,
    // far 101 and screen.z 11, t is 0.1. The lerp is unclamped, so depths outside near..far
    // extrapolate.
    const float span = farView.z - nearView.z;
    const float t = span != 0.0f ? (screen.z - nearView.z) / span : 0.0f;
    return cameraToWorldMatrix().MultiplyPoint3x4(Vector3::LerpUnclamped(nearView, farView, t));
}

// The ray starts on the near plane, not at the camera's position, and the point's z is ignored.
Ray Camera::ViewportPointToRay(const Vector3& viewport) const {
    const Vector3 ndc = ViewportToNdc(viewport);
    const Matrix4x4 inverse = (projectionMatrix() * worldToCameraMatrix()).Inverse();
    const Vector3 nearPoint = inverse.MultiplyPoint({ndc.x, ndc.y, -1.0f});
    const Vector3 farPoint = inverse.MultiplyPoint({ndc.x, ndc.y, 1.0f});
    return Ray(nearPoint, farPoint - nearPoint);
}

Ray Camera::ScreenPointToRay(const Vector3& screen) const {
    return ViewportPointToRay(ScreenToViewport(pixelRect(), screen));
}

void Camera::Render() {
    RenderSystem::Of(world()).RenderCamera(*this);
}

}  // namespace Engine
