#pragma once

#include "engine/World.h"
#include "net/Client.h"

// Where the networking kit finds the multiplayer service client: the world's network system.
namespace GameKit::NetworkClient {

// The world's client; null while the world has no network system.
Net::Client* Of(const Engine::World& world);
// The current world's client, or null.
Net::Client* Current();
// The world's client, adding the network system when missing.
Net::Client& Install(Engine::World& world);

}  // namespace GameKit::NetworkClient
