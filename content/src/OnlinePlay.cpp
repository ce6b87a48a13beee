/*
 * Turns the option texts for online play into typed values, with no value for a text that cannot
 * be used. The server and URL parsers also explain a failure in `error`, which they leave alone on
 * success. ParseConfigUrl needs a parsed server, so ParseServer comes first.
 */
#include "content/OnlinePlay.h"

#include <string_view>

namespace Content {

using PlayMode = GameKit::NetworkManager::PlayMode;

std::optional<OnlineChoice> ParseOnlineChoice(const std::string& text, bool emptyIsOffline) {
    // If empty is not allowed to mean offline, it matches nothing below and is refused.
    if (text.empty() && emptyIsOffline) {
        return OnlineChoice{};
    }
    if (text == "quick") {
        return OnlineChoice{PlayMode::OnlineQuick, {}};
    }
    if (text == "create") {
        return OnlineChoice{PlayMode::OnlineCreatePrivate, {}};
    }
    constexpr std::string_view kJoin = "join:";
    // The size must exceed the prefix, so "join:" alone is refused while "join:ABC" gives the room
    // "ABC".
    if (text.size() > kJoin.size() && text.compare(0, kJoin.size(), kJoin) == 0) {
        return OnlineChoice{PlayMode::OnlineJoin, text.substr(kJoin.size())};
    }
    return std::nullopt;
}

std::optional<Services::HostPort> ParseServer(const std::string& text, std::string& error) {
    if (text.empty()) {
        return Services::HostPort{"127.0.0.1", 5055};
    }
    std::string reason;
    std::optional<Services::HostPort> parsed = Services::HostPort::Parse(text, reason);
    if (!parsed) {
        error = "--server " + text + ": " + reason;
    }
    return parsed;
}

std::optional<Services::HttpUrl> ParseConfigUrl(const std::string& text,
                                                const Services::HostPort& server,
                                                std::string& error) {
    std::string reason;
    std::optional<Services::HttpUrl> url =
        text.empty() ? Services::HttpUrl::ForGameServer(server.host, server.port)
                     : Services::HttpUrl::Parse(text, reason);
    // Only Parse is given `reason`, so an empty one after a derived URL failed selects the fixed
    // text about the port.
    if (!url) {
        error = "--config-url " + (text.empty() ? std::string("(from --server)") : text) + ": " +
                (reason.empty() ? "no HTTP port next to the server's" : reason);
    }
    return url;
}

}  // namespace Content
