/*
 * Decides whether a screen point lies in a touch zone. ContainsScreenPoint picks the camera and
 * hands the test to the zone's own _ContainsScreenPoint, which works on the screen directly or
 * through the camera on a shape in the scene. Without a camera every zone counts as not hit.
 */
#include "input/TouchZones.h"

#include "engine/SceneObject.h"
#include "render/Camera.h"
#include "ui/UIRect.h"

namespace UniButton {

// An assigned camera wins over the main one; the result can still be null, so callers check it.
Engine::Camera* TouchZoneBase::GetCamera() const {
    if (Engine::Camera* camera = cameraComponent.get()) {
        return camera;
    }
    return Engine::Camera::main();
}

bool TouchZoneBase::ContainsScreenPoint(const Engine::Vector2& screenPoint) const {
    const Engine::Camera* camera = GetCamera();
    return camera != nullptr && _ContainsScreenPoint(screenPoint, *camera);
}

bool RectangleShape::Contains(const Engine::Camera& camera,
                              const Engine::Vector2& screenPoint) const {
    return rectangle.Contains(transform(), camera, screenPoint);
}

void PolygonShape::OnCreate() {
    // A transform that is already set is kept; only an empty one falls back to this object's own.
    if (polygon.polygonXYPlaneTransform.IsEmpty()) {
        polygon.polygonXYPlaneTransform = &transform();
    }
}

bool TouchZone_ScreenRectangle::_ContainsScreenPoint(const Engine::Vector2& screenPoint,
                                                     const Engine::Camera& camera) const {
    // An unset rectangle contains nothing; a set one is tested against the camera's pixel
    // rectangle, not the whole screen.
    return screenRectangle && screenRectangle->Contains(screenPoint, camera.pixelRect());
}

bool TouchZone_Circle::_ContainsScreenPoint(const Engine::Vector2& screenPoint,
                                            const Engine::Camera& camera) const {
    return circle.Contains(screenPoint, camera);
}

bool TouchZone_TransformedRectangle::_ContainsScreenPoint(const Engine::Vector2& screenPoint,
                                                          const Engine::Camera& camera) const {
    return rectangle.Contains(transform(), camera, screenPoint);
}

// Projects the point onto the shape's plane and tests it in local space, so the shape's position
// and rotation are taken into account.
bool TouchZone_RectangleShape::_ContainsScreenPoint(const Engine::Vector2& screenPoint,
                                                    const Engine::Camera& camera) const {
    const RectangleShape* shape = rectangleShape.get();
    if (shape == nullptr) {
        return false;
    }
    Engine::Vector3 local;
    if (!Space2DUtility::ProjectScreenPointOn2DObjectInLocalSpace(shape->transform(), camera,
                                                                  screenPoint, local)) {
        // Off the plane is outside, inverted or not.
        return false;
    }
    // The comparison flips the answer when invertZone is set: a point inside gives true != true,
    // so false, and a point outside gives true.
    return shape->rectangle.ContainsLocal({local.x, local.y}) != invertZone;
}

// Gives the world position on the shape's plane, without testing the rectangle's bounds or
// applying invertZone, so a point outside the zone can still succeed. When the shape or camera is
// missing, hit is set to zero and the result is false.
bool TouchZone_RectangleShape::Project(const Engine::Vector2& screenPoint,
                                       Engine::Vector3& hit) const {
    const RectangleShape* shape = rectangleShape.get();
    const Engine::Camera* camera = GetCamera();
    if (shape == nullptr || camera == nullptr) {
        hit = Engine::Vector3::zero();
        return false;
    }
    return Space2DUtility::ProjectScreenPointOn2DObjectInWorldSpace(shape->transform(), *camera,
                                                                    screenPoint, hit);
}

bool TouchZone_TransformedPolygon::_ContainsScreenPoint(const Engine::Vector2& screenPoint,
                                                        const Engine::Camera& camera) const {
    return polygon.ContainsAsConvex(screenPoint, camera);
}

// The test needs no camera, yet ContainsScreenPoint still requires one before it gets here. A
// missing rect is never hit, even when the zone is inverted.
bool TouchZone_RectTransform::_ContainsScreenPoint(const Engine::Vector2& screenPoint,
                                                   const Engine::Camera& camera) const {
    (void)camera;
    const Engine::UI::UIRect* rect = rectTransform.get();
    if (rect == nullptr) {
        return false;
    }
    return rect->Contains(screenPoint) != invertZone;
}

}  // namespace UniButton
