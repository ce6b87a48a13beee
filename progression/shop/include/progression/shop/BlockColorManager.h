#pragma once

#include "engine/Component.h"
#include "engine/Geometry.h"

// The colour of a locked block from the taps left on it: a blend between two colours in
// hue-saturation-brightness, or a hue range at a fixed saturation and brightness. One per scene;
// a second one warns and removes its own scene object.
class BlockColorManager : public Engine::Component {
public:
    bool useColor = false;
    Engine::Color begin = Engine::Color::white();
    Engine::Color end = Engine::Color::white();
    float a = 1.f;
    float hBegin = 0.f;
    float hEnd = 180.f;
    float s = 210.f;
    float b = 210.f;
    int blockValueBegin = 1;
    int blockValueEnd = 50;

    static BlockColorManager* Instance();
    int BlockValueBegin() const { return blockValueBegin; }
    int BlockValueEnd() const { return blockValueEnd; }
    Engine::Color GetBlockColor(int blockValue, bool inverse) const;

    void OnCreate() override;
    void OnDestroyed() override;

private:
    bool created_ = false;
};

// Standard HSV, every component in [0, 1].
struct Hsv {
    float h = 0.f;
    float s = 0.f;
    float v = 0.f;
};
Hsv RgbToHsv(const Engine::Color& colour);
Engine::Color HsvToRgb(const Hsv& hsv, float alpha);
