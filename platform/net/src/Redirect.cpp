/*
 * Decides whether a redirect may be followed and builds the marker that names the servers
 * involved. RedirectRefusal() returns the reason for a refusal, or an empty string to accept.
 */
#include "net/Redirect.h"

#include <algorithm>

namespace Net {

// Checks form only and resolves nothing. Colons and slashes are not in the permitted set, so a
// host cannot bring along a port or path.
bool IsRedirectHost(std::string_view host) {
    if (host.empty() || host.size() > Protocol::kMaxHostBytes || host.front() == '-' ||
        host.front() == '.') {
        return false;
    }
    return std::all_of(host.begin(), host.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '.' || c == '-';
    });
}

bool IsServerId(std::string_view id) {
    return !id.empty() && id.size() <= Protocol::kMaxNameBytes &&
           std::all_of(id.begin(), id.end(), [](char c) {
               return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '_' || c == '-';
           });
}

std::string RedirectRefusal(const Protocol::Redirect& m, Protocol::Operation pending, int hops) {
    if (m.operation != pending) {
        return "refused a redirect for another kind of request";
    }
    // This limit ends a loop of servers that redirect to one another.
    if (hops >= kMaxRedirects) {
        return "refused a redirect: the request was redirected too often";
    }
    if (!IsServerId(m.serverId) || !IsServerId(m.fromServer) || !IsRedirectHost(m.host) ||
        m.port == 0) {
        return "refused a redirect to an invalid address or server";
    }
    return "";
}

Protocol::Redirected RedirectedMarker(const Protocol::Redirect& m) {
    return Protocol::Redirected{m.fromServer, m.serverId};
}

}  // namespace Net
