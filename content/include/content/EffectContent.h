#pragma once

namespace Engine {
class World;
}

// The cars' visual effects: pooled templates of drawn particles, made in code.
namespace Content {

// Grey-brown puffs thrown behind the wheels while drifting.
inline constexpr const char* kDustEffect = "Effect_Dust";
// Bright sparks on a bump.
inline constexpr const char* kBurstEffect = "Effect_Burst";
// A ring of dust where a car lands.
inline constexpr const char* kLandingPuffEffect = "Effect_LandingPuff";
// A gold flash and shower on a win.
inline constexpr const char* kWinFlashEffect = "Effect_WinFlash";

// Registers the effect templates (again is fine).
void RegisterEffectTemplates(Engine::World& world);

}  // namespace Content
