#pragma once

// Following a fleet's Redirect, shared by every client that speaks the protocol: which redirects
// may be followed and what the new connection says before it asks again.

#include <string>
#include <string_view>

#include "net/Protocol.h"

namespace Net {

// A request follows at most this many redirects: a fleet needs one.
constexpr int kMaxRedirects = 2;

// A host name or IPv4 address as a Redirect may name it.
bool IsRedirectHost(std::string_view host);
// A fleet server's id: 1-kMaxNameBytes of A-Za-z0-9_-.
bool IsServerId(std::string_view id);

// Why `m`, received while `pending` waits for its answer after `hops` redirects already followed,
// must not be followed; empty when it may.
std::string RedirectRefusal(const Protocol::Redirect& m, Protocol::Operation pending, int hops);

// Sent right after the Hello on the connection a redirect opened, before the request again.
Protocol::Redirected RedirectedMarker(const Protocol::Redirect& m);

}  // namespace Net
