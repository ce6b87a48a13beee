/*
 * Splits address text into host, port and path, and refuses what it cannot use before a request is
 * built from it. The text parsers share one host check and one port reader; on failure they return
 * an empty optional and put a message in the caller's error string, which success leaves
 * untouched. Results own copies of their text, so the input view need not outlive the call.
 */
#include "services/HttpUrl.h"

#include <charconv>

namespace Services {

namespace {

constexpr std::size_t kMaxHostBytes = 253;
constexpr std::size_t kMaxPathBytes = 2048;

bool IsHostChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '-';
}

// A colon is not a host character. Callers split at the last colon, so "a:b:80" leaves "a:b" as
// host and is refused, as is a bracketed IPv6 literal.
bool IsUsableHost(std::string_view host) {
    if (host.empty() || host.size() > kMaxHostBytes || host.front() == '.' || host.front() == '-') {
        return false;
    }
    for (char c : host) {
        if (!IsHostChar(c)) {
            return false;
        }
    }
    return true;
}

// Five characters keep the value well inside int. The sign is not refused here: "-1" comes back as
// -1 and fails the callers' check for 1 to 65535.
std::optional<int> ParsePort(std::string_view text) {
    if (text.empty() || text.size() > 5) {
        return std::nullopt;
    }
    int value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end test refuses trailing text: "80x" reads as 80 but stops before the x.
    if (ec != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

std::optional<HttpUrl> HttpUrl::Parse(std::string_view text, std::string& error) {
    constexpr std::string_view kScheme = "http://";
    if (text.size() < kScheme.size() || text.substr(0, kScheme.size()) != kScheme) {
        error = "only http:// addresses are supported";
        return std::nullopt;
    }
    std::string_view rest = text.substr(kScheme.size());
    const std::size_t slash = rest.find('/');
    const std::string_view authority = rest.substr(0, slash);
    const std::string_view path = slash == std::string_view::npos ? "/" : rest.substr(slash);

    HttpUrl url;
    const std::size_t colon = authority.rfind(':');
    const std::string_view host = authority.substr(0, colon);
    if (!IsUsableHost(host)) {
        error = "unusable host name";
        return std::nullopt;
    }
    url.host = std::string(host);
    // Without a colon the port keeps HttpUrl's default; a colon with nothing after it is an error.
    if (colon != std::string_view::npos) {
        const std::optional<int> port = ParsePort(authority.substr(colon + 1));
        if (!port || *port < 1 || *port > 65535) {
            error = "the port must be a number from 1 to 65535";
            return std::nullopt;
        }
        url.port = static_cast<std::uint16_t>(*port);
    }
    if (path.size() > kMaxPathBytes) {
        error = "the path is too long";
        return std::nullopt;
    }
    for (char c : path) {
        const auto u = static_cast<unsigned char>(c);
        // '%' and '?' pass, so escapes and a query are kept as given.
        if (u <= 0x20 || u >= 0x7F || c == '#') {
            error = "the path holds a space, a control character, '#' or non-ASCII text";
            return std::nullopt;
        }
    }
    url.path = std::string(path);
    return url;
}

std::optional<HttpUrl> HttpUrl::ForGameServer(std::string_view host, int udpPort) {
    // The result's port is one above the UDP port and must fit 16 bits: 65534 gives 65535, while
    // 65535 is refused.
    if (!IsUsableHost(host) || udpPort < 1 || udpPort >= 65535) {
        return std::nullopt;
    }
    HttpUrl url;
    url.host = std::string(host);
    url.port = static_cast<std::uint16_t>(udpPort + 1);
    url.path = "/config";
    return url;
}

std::string HttpUrl::ToString() const {
    return "http://" + host + ":" + std::to_string(port) + path;
}

std::optional<HostPort> HostPort::Parse(std::string_view text, std::string& error) {
    const std::size_t colon = text.rfind(':');
    if (colon == std::string_view::npos) {
        error = "expected HOST:PORT";
        return std::nullopt;
    }
    const std::string_view host = text.substr(0, colon);
    if (!IsUsableHost(host)) {
        error = "unusable host name";
        return std::nullopt;
    }
    const std::optional<int> port = ParsePort(text.substr(colon + 1));
    if (!port || *port < 1 || *port > 65535) {
        error = "the port must be a number from 1 to 65535";
        return std::nullopt;
    }
    return HostPort{std::string(host), static_cast<std::uint16_t>(*port)};
}

}  // namespace Services
