#pragma once

#include <string>

#include "engine/World.h"

// The game's side of the publisher SDK: the persistent ads and privacy facades over it, and the
// screen on which its sponsored breaks, interstitial cards and privacy settings appear.
namespace Content::AdsScreens {

// Starts the SDK afresh for a run: `viewer` is an --ads value (accept, decline, unavailable) or
// empty, which leaves the choice to the player in a window and makes no advertisement
// available headless. False for any other value.
bool StartSdk(const std::string& viewer);

// The persistent ads manager with its SDK caller, the privacy manager with its caller, and the
// SDK's clock; the interstitial pacing follows the remote configuration.
void CreateAdsServices(Engine::World& world);

// A modal canvas that shows what the SDK has on screen: the sponsored break with its countdown
// and Close, an interstitial card, the privacy settings. One per scene.
void CreateBreakScreen(Engine::World& world);

}  // namespace Content::AdsScreens
