/*
 * Parses a HOST:PORT text into a Redis endpoint, or gives a reason and no value.
 */
#include "server/fleet/FleetConfig.h"

#include <charconv>

#include "server/fleet/DirectoryRecords.h"

namespace Server::Fleet {

std::optional<RedisEndpoint> ParseRedisAddress(std::string_view text, std::string& error) {
    // Split at the last colon: in "a:b:6379" the host is "a:b", which IsHostName then refuses.
    const auto colon = text.rfind(':');
    if (colon == std::string_view::npos || colon == 0) {
        error = "expected HOST:PORT";
        return std::nullopt;
    }
    const std::string_view host = text.substr(0, colon);
    const std::string_view port = text.substr(colon + 1);
    int value = 0;
    const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
    // from_chars stops at the first non-digit, so "6379x" is caught by the end test and an empty
    // port by ec.
    if (ec != std::errc() || end != port.data() + port.size() || value < 1 || value > 65535) {
        error = "the port is not 1-65535";
        return std::nullopt;
    }
    if (!IsHostName(host)) {
        error = "the host is not a host name or IPv4 address";
        return std::nullopt;
    }
    RedisEndpoint endpoint;
    endpoint.host = std::string(host);
    endpoint.port = static_cast<std::uint16_t>(value);
    return endpoint;
}

}  // namespace Server::Fleet
