#pragma once

#include "engine/Component.h"
#include "engine/Geometry.h"
#include "input/Shapes2D.h"

namespace UniButton {

// A rectangle in the plane of its own transform.
class RectangleShape : public Engine::Component {
public:
    Rectangle rectangle;
    Engine::Color color = Engine::Color::green();

    bool Contains(const Engine::Camera& camera, const Engine::Vector2& screenPoint) const;
};

// A polygon in the plane of a transform (its own unless another is set).
class PolygonShape : public Engine::Component {
public:
    Polygon2DWithTransform polygon;
    Engine::Color color = Engine::Color::green();

    void OnCreate() override;
};

}  // namespace UniButton
