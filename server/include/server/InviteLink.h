#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace Server {

// Invite links as the game builds them: PREFIX + "join/" + ROOM + "/end", PREFIX being the
// server's public web address + "/volteka/link/". The short form is PUBLIC + "/l/" + CODE.

constexpr std::string_view kInvitePath = "/volteka/link/";
constexpr std::size_t kLinkCodeLength = 12;
// A POST body holds one link of at most a few hundred bytes; anything much larger is not one.
constexpr std::size_t kMaxLinkRequestBytes = 4096;

// An http:// or https:// address with a host, no query, fragment or user part, trailing "/"
// removed. Nothing, with `error` saying why, for anything else.
std::optional<std::string> NormalizePublicUrl(std::string_view url, std::string& error);
// The default public address for a bind host and port: "http://host:port" (IPv6 in brackets).
std::string DefaultPublicUrl(std::string_view bindHost, int port);
// True for a public address whose host is on loopback, where plain http is expected.
bool IsLoopbackUrl(std::string_view publicUrl);

// Room names as the server makes them (URL-safe base64), up to the protocol's name bound: they
// go into a path and a page unencoded.
bool IsInviteRoomName(std::string_view name);

// The long link for a room.
std::string InviteLink(std::string_view prefix, std::string_view room);
// The room of a long link that is exactly prefix + "join/" + ROOM + "/end", or nothing with
// `error` naming the part that is wrong.
std::optional<std::string> InviteRoom(std::string_view link, std::string_view prefix,
                                      std::string& error);

// The link of a POST /links body: a JSON object whose only key is "link", a string.
std::optional<std::string> DecodeLinkRequest(std::string_view body, std::string& error);

// kLinkCodeLength characters of [0-9A-Za-z] from the system's secure source (71 bits).
std::string NewLinkCode();
bool IsLinkCode(std::string_view code);

std::string HtmlEscape(std::string_view text);
// Every byte outside the unreserved set [A-Za-z0-9-._~] as %XX.
std::string PercentEncode(std::string_view text);
// The address the page's button opens the game with.
std::string AppOpenAddress(std::string_view link);

// The page behind a short link: title, room, an "Open Volteka" button to the app address, and
// how to join by hand. Self-contained, no script.
std::string InvitePage(std::string_view room, std::string_view link);
std::string ExpiredInvitePage();

}  // namespace Server
