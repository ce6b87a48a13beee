#pragma once

#include <cstdint>

#include "engine/Geometry.h"

// How the tile shader ("Volteka/HexTile") reads a tile's texel of the tile data texture. The
// shader does the same arithmetic on the GPU; these functions are its reference, for tests and
// for game code that needs to know where a tile is drawn.
//
// Channels, as bytes: R phase code (0 rest, 25 dropping, 51 waiting, 76 rising: 0.1 / 0.2 / 0.3
// stored as floor(v * 256)), G colour progress, B progress within the phase, A always 0. A texel
// with A at 255 is the built-in white stand-in that is bound while no tile data exists: tiles
// then show at rest in their idle colour.
namespace Gl::TileShading {

enum class Phase : std::uint8_t { Rest, Dropping, Waiting, Rising };

// Material properties of the tile shader and their defaults.
inline constexpr const char* kIdleColor = "_IdleColor";
inline constexpr const char* kMarkedColor = "_MarkedColor";
inline constexpr const char* kDropDepth = "_DropDepth";
inline constexpr const char* kDropFade = "_DropFade";
inline constexpr const char* kEdgeDarken = "_EdgeDarken";
inline constexpr const char* kEdgeWidth = "_EdgeWidth";
inline constexpr const char* kDataTexture = "_HexGridInstancing";

inline constexpr Engine::Color kDefaultIdleColor{0.30f, 0.58f, 0.82f, 1.f};
inline constexpr Engine::Color kDefaultMarkedColor{0.98f, 0.42f, 0.16f, 1.f};
// World units a fully dropped tile sits below its place (the ground collider drops as far).
inline constexpr float kDefaultDropDepth = 5.f;
// Share of its brightness a fully dropped tile loses, so open holes read dark.
inline constexpr float kDefaultDropFade = 0.7f;
// The rim of each top face is darkened by this share over this fraction of centre-to-edge.
inline constexpr float kDefaultEdgeDarken = 0.35f;
inline constexpr float kDefaultEdgeWidth = 0.07f;

// Nearest known code; anything far from every code is at rest.
Phase PhaseOf(std::uint8_t r);
// 0..1 from a progress byte.
float Progress(std::uint8_t b);
// 0..1 from the colour byte; the largest stored value (0.99 -> 253) is fully marked.
float ColourProgress(std::uint8_t g);
bool HasData(std::uint8_t a);

// Fraction of the drop depth the tile is lowered by: it falls with growing speed, holds at the
// bottom and eases back up.
float Lowered(Phase phase, float progress);

struct Look {
    float lowered = 0.f;  // fraction of the drop depth
    float colourMix = 0.f;
};
Look LookOf(Engine::Color32 texel);

}  // namespace Gl::TileShading
