/*
 * Turns the value left on a block into a colour. The value becomes a fraction of a configured
 * range, which blends either two colours or two hues in HSV before conversion back to RGB.
 */
#include "progression/shop/BlockColorManager.h"

#include <algorithm>
#include <cmath>

#include "core/SimpleSingleton.h"
#include "framework/SimpleSingletonLookup.h"

using Registry = GameKit::SimpleSingleton<BlockColorManager>;

Hsv RgbToHsv(const Engine::Color& c) {
    const float max = std::max({c.r, c.g, c.b});
    const float min = std::min({c.r, c.g, c.b});
    const float delta = max - min;
    Hsv out;
    out.v = max;
    out.s = max > 0.f ? delta / max : 0.f;
    // Greys have no hue; leaving here keeps it at 0 and avoids dividing by zero.
    if (delta <= 0.f) {
        return out;
    }
    float h = 0.f;
    if (max == c.r) {
        h = (c.g - c.b) / delta;
    } else if (max == c.g) {
        h = 2.f + (c.b - c.r) / delta;
    } else {
        h = 4.f + (c.r - c.g) / delta;
    }
    h /= 6.f;
    // Wraps negative hues: (1, 0, 0.5) gives -0.5 / 6, about -0.083, which becomes 0.917.
    out.h = h < 0.f ? h + 1.f : h;
    return out;
}

Engine::Color HsvToRgb(const Hsv& hsv, float alpha) {
    const float h = (hsv.h - std::floor(hsv.h)) * 6.f;
    const float s = std::clamp(hsv.s, 0.f, 1.f);
    const float v = std::clamp(hsv.v, 0.f, 1.f);
    // The remainder catches a tiny negative hue that rounds up to a full turn, giving 6 and so
    // sector 0. Hue 0.25 gives h 1.5, sector 1 and f 0.5, which at full saturation and brightness
    // is (0.5, 1, 0).
    const int sector = static_cast<int>(std::floor(h)) % 6;
    const float f = h - std::floor(h);
    const float p = v * (1.f - s);
    const float q = v * (1.f - s * f);
    const float t = v * (1.f - s * (1.f - f));
    switch (sector) {
        case 0:
            return {v, t, p, alpha};
        case 1:
            return {q, v, p, alpha};
        case 2:
            return {p, v, t, alpha};
        case 3:
            return {p, q, v, alpha};
        case 4:
            return {t, p, v, alpha};
        default:
            return {v, p, q, alpha};
    }
}

BlockColorManager* BlockColorManager::Instance() {
    return GameFramework::FindSimpleSingleton<BlockColorManager>();
}

void BlockColorManager::OnCreate() {
    if (created_) {
        return;
    }
    created_ = true;
    Registry::Register(*this, true);
}

void BlockColorManager::OnDestroyed() {
    Registry::Unregister(*this);
}

Engine::Color BlockColorManager::GetBlockColor(int blockValue, bool inverse) const {
    float t = 0.f;
    if (blockValueEnd != blockValueBegin) {
        t = static_cast<float>(blockValue - blockValueBegin) /
            static_cast<float>(blockValueEnd - blockValueBegin);
    }
    // Values outside the range take the nearest end colour: with a range of 1 to 50, a value of 99
    // gives 2 and is held at 1.
    t = std::clamp(t, 0.f, 1.f);
    const auto lerp = [](float x, float y, float f) { return x + (y - x) * f; };
    if (useColor) {
        const Engine::Color& from = inverse ? end : begin;
        const Engine::Color& to = inverse ? begin : end;
        const Hsv x = RgbToHsv(from);
        const Hsv y = RgbToHsv(to);
        // Hue is blended straight, not the short way round: from 0.9 to 0.1 it passes through 0.5.
        return HsvToRgb({lerp(x.h, y.h, t), lerp(x.s, y.s, t), lerp(x.v, y.v, t)},
                        lerp(from.a, to.a, t));
    }
    // Hue is in degrees and the other two are out of 255; inverse has no effect in this mode.
    return HsvToRgb({lerp(hBegin, hEnd, t) / 360.f, s / 255.f, b / 255.f}, a);
}
