#pragma once

#include <optional>

#include "engine/Geometry.h"
#include "engine/Object.h"
#include "input/ScreenScalar.h"
#include "input/ShapeComponents.h"
#include "input/Shapes2D.h"
#include "input/TouchZoneBase.h"

namespace Engine::UI {
class UIRect;
}

namespace UniButton {

// A docked rectangle in screen units of the camera's pixel rectangle.
class TouchZone_ScreenRectangle : public TouchZoneBase {
public:
    std::optional<ScreenRectangle> screenRectangle = ScreenRectangle{};
    Engine::Color color = Engine::Color::green();

    bool _ContainsScreenPoint(const Engine::Vector2& screenPoint,
                              const Engine::Camera& camera) const override;
};

class TouchZone_Circle : public TouchZoneBase {
public:
    Circle2DWithTransform circle;

    bool _ContainsScreenPoint(const Engine::Vector2& screenPoint,
                              const Engine::Camera& camera) const override;
};

// A rectangle in the plane of the zone's own transform.
class TouchZone_TransformedRectangle : public TouchZoneBase {
public:
    Rectangle rectangle;
    Engine::Color color = Engine::Color::green();

    bool _ContainsScreenPoint(const Engine::Vector2& screenPoint,
                              const Engine::Camera& camera) const override;
};

class TouchZone_RectangleShape : public TouchZoneBase {
public:
    Engine::Ref<RectangleShape> rectangleShape;
    bool invertZone = false;

    bool _ContainsScreenPoint(const Engine::Vector2& screenPoint,
                              const Engine::Camera& camera) const override;
    // The point on the shape's plane under the screen point, and whether the ray hit it.
    bool Project(const Engine::Vector2& screenPoint, Engine::Vector3& hit) const;
};

class TouchZone_TransformedPolygon : public TouchZoneBase {
public:
    Polygon2DWithTransform polygon;

    bool _ContainsScreenPoint(const Engine::Vector2& screenPoint,
                              const Engine::Camera& camera) const override;
};

// A UI rectangle, in the UI's screen pixels.
class TouchZone_RectTransform : public TouchZoneBase {
public:
    Engine::Ref<Engine::UI::UIRect> rectTransform;
    bool invertZone = false;

    bool _ContainsScreenPoint(const Engine::Vector2& screenPoint,
                              const Engine::Camera& camera) const override;
};

}  // namespace UniButton
