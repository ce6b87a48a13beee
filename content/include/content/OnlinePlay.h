#pragma once

#include <optional>
#include <string>

#include "network/NetworkManager.h"
#include "services/HttpUrl.h"

// The command line's words for online play, shared by every run that goes online.
namespace Content {

struct OnlineChoice {
    GameKit::NetworkManager::PlayMode mode = GameKit::NetworkManager::PlayMode::Offline;
    // For a join.
    std::string room;
};

// "quick", "create" or "join:ROOM"; an empty text is offline when `emptyIsOffline`. None for
// anything else.
std::optional<OnlineChoice> ParseOnlineChoice(const std::string& text, bool emptyIsOffline);

// "HOST:PORT" of the game server; empty is volteka-server's default 127.0.0.1:5055. None, with
// `error` naming the option, when it cannot be used.
std::optional<Services::HostPort> ParseServer(const std::string& text, std::string& error);

// The remote configuration's address: `text` when given, else the game server's HTTP side.
std::optional<Services::HttpUrl> ParseConfigUrl(const std::string& text,
                                                const Services::HostPort& server,
                                                std::string& error);

}  // namespace Content
