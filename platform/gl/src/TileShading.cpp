/*
 * Decodes a tile's state texel into how far the tile is lowered and how far its colour has
 * changed, with the same arithmetic as the tile vertex shader; the two must be changed together.
 */
#include "gl/TileShading.h"

#include <algorithm>
#include <cstdlib>

namespace Gl::TileShading {

Phase PhaseOf(std::uint8_t r) {
    // Codes sit about 25 apart; a texel within 12 of one takes it.
    struct Code {
        int value;
        Phase phase;
    };
    // The windows are 13 to 37, 39 to 63 and 64 to 88, so 38 or 100 means Rest.
    constexpr Code kCodes[] = {{25, Phase::Dropping}, {51, Phase::Waiting}, {76, Phase::Rising}};
    for (const Code& code : kCodes) {
        if (std::abs(static_cast<int>(r) - code.value) <= 12) {
            return code.phase;
        }
    }
    return Phase::Rest;
}

float Progress(std::uint8_t b) {
    // Dividing by 256 keeps the result just below 1: 255 gives about 0.996.
    return static_cast<float>(b) / 256.f;
}

float ColourProgress(std::uint8_t g) {
    return std::min(static_cast<float>(g) / 253.f, 1.f);
}

bool HasData(std::uint8_t a) {
    return a < 128;
}

// At progress 0.5 both a dropping and a rising tile are lowered by 0.25.
float Lowered(Phase phase, float progress) {
    const float p = std::clamp(progress, 0.f, 1.f);
    switch (phase) {
        case Phase::Dropping:
            return p * p;
        case Phase::Waiting:
            return 1.f;
        case Phase::Rising:
            return (1.f - p) * (1.f - p);
        case Phase::Rest:
            break;
    }
    return 0.f;
}

Look LookOf(Engine::Color32 texel) {
    // Without data the other channels are ignored and a default Look is returned.
    if (!HasData(texel.a)) {
        return {};
    }
    return {Lowered(PhaseOf(texel.r), Progress(texel.b)), ColourProgress(texel.g)};
}

}  // namespace Gl::TileShading
