#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "players/PlayerController.h"

// How the match directors name a car in their accounts and events logs.
namespace Content {

// "car 1001 (#1)" for a player's car, "car 2 (room)" for an AI car; the view id is the same on
// every client of a room. A car that is no networked object goes by its object's name.
std::string CarLabel(const GameKit::PlayerController& car);

// {"car": view id, "ai", "local", "name", "model"} and, with `withOwner`, the owning actor
// ("owner", 0 for the room's cars).
nlohmann::json CarJson(const GameKit::PlayerController& car, bool withOwner);

}  // namespace Content
