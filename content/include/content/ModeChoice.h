#pragma once

#include <optional>
#include <string>
#include <string_view>

// The game mode a player picked in the window, for the run to start again in it.
namespace Content::ModeChoice {

// The settings key that keeps the mode between runs (what --mode stores).
inline constexpr std::string_view kModeKey = "_Game.Mode";

// "classic" or "battle-royale" once the player picked the other mode; taken once.
std::optional<std::string> TakeRequestedMode();

}  // namespace Content::ModeChoice
