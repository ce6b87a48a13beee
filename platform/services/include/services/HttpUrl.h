#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Services {

// A plain-HTTP address: "http://HOST[:PORT]/PATH". Only what a configuration fetch needs, and
// strict about it: no user info, no fragment, host names of letters, digits, '.' and '-' (or an
// IPv4 address), a path of printable ASCII without spaces.
struct HttpUrl {
    std::string host;
    std::uint16_t port = 80;
    std::string path = "/";  // with the query, if any

    // Nothing, with the reason in `error`, for anything else (other schemes included).
    static std::optional<HttpUrl> Parse(std::string_view text, std::string& error);
    // The configuration endpoint that sits next to a game server: its HTTP side listens on the
    // UDP port + 1. Nothing when the host is unusable or the port has no successor.
    static std::optional<HttpUrl> ForGameServer(std::string_view host, int udpPort);

    std::string ToString() const;
};

// "HOST:PORT" as given on a command line. Nothing for a missing or non-numeric port, a port
// outside 1-65535 or an unusable host.
struct HostPort {
    std::string host;
    std::uint16_t port = 0;
    static std::optional<HostPort> Parse(std::string_view text, std::string& error);
};

}  // namespace Services
