/*
 * Holds a light's settings as plain values that setters store unchecked, without clamping or a
 * version bump. Position and direction are not kept here; they belong to the transform, and
 * LightData carries them to the backend.
 */
#pragma once

#include <cstdint>

#include "engine/Component.h"
#include "engine/Geometry.h"

namespace Engine {

enum class LightType : std::uint8_t { Directional, Point, Spot };
enum class LightShadows : std::uint8_t { None, Hard, Soft };

// A light source; a directional light shines along its transform's forward axis.
class Light : public Component {
public:
    // The render system tracks enabled lights by raw pointer, so a subclass overriding either hook
    // must still call the base one.
    void OnEnable() override;
    void OnDisable() override;

    LightType type() const { return type_; }
    void SetType(LightType type) { type_ = type; }
    Color color() const { return color_; }
    void SetColor(const Color& color) { color_ = color; }
    float intensity() const { return intensity_; }
    void SetIntensity(float intensity) { intensity_ = intensity; }
    float range() const { return range_; }
    void SetRange(float range) { range_ = range; }
    float spotAngle() const { return spotAngle_; }
    void SetSpotAngle(float degrees) { spotAngle_ = degrees; }
    LightShadows shadows() const { return shadows_; }
    void SetShadows(LightShadows shadows) { shadows_ = shadows; }

private:
    // Type, colour, intensity, range and spot angle start with the same values as in LightData.
    LightType type_ = LightType::Directional;
    Color color_ = Color::white();
    float intensity_ = 1.0f;
    float range_ = 10.0f;
    float spotAngle_ = 30.0f;
    LightShadows shadows_ = LightShadows::None;
};

}  // namespace Engine
