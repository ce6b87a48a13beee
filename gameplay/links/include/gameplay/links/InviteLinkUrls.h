#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The texts of invite links, all of them outside input: the long link a room is joined by, the
// app address a web page opens the game with, and the short link a friend is sent.
namespace GameKit::InviteLinkUrls {

// Far longer than any link the game makes; longer ones are refused before any work.
inline constexpr std::size_t kMaxUrlBytes = 2048;
inline constexpr std::string_view kLinkPath = "/volteka/link/";
inline constexpr std::string_view kAppScheme = "volteka://";

// "%XX" decoded (either case of hex digit); '+' stays '+'. None for a '%' without two hex digits
// after it.
std::optional<std::string> PercentDecode(std::string_view text);
// Every byte outside [A-Za-z0-9-._~] as %XX.
std::string PercentEncode(std::string_view text);

// What follows the prefix of a long link, cut at each '/': command, room name, end; missing
// parts are empty, parts after the third are ignored.
struct DynamicLinkParts {
    std::string command;
    std::string roomName;
    std::string end;
};
DynamicLinkParts SplitDynamicLink(std::string_view rest);
// "invalid command", "invalid roomName", "invalid end" for each empty part, run together.
std::string DynamicLinkErrors(const DynamicLinkParts& parts);

// "scheme://host[:port]" of an http or https address. The port is explicit in the result only
// when the address gave it.
struct Origin {
    std::string scheme;
    std::string host;
    std::uint16_t port = 0;  // the scheme's default when none was given

    bool SameAs(const Origin& other) const;
};
// The origin an address starts with; the rest is returned in `rest` (starting at '/', '?' or
// empty). None when it is not http(s) or the host or port cannot be used.
std::optional<Origin> ParseOrigin(std::string_view url, std::string_view* rest = nullptr);

// A link domain from configuration: "http(s)://host[:port]" with nothing after it but an
// optional '/'. Returned without the trailing '/'; none otherwise.
std::optional<std::string> NormalizeDomain(std::string_view text);

// An address handed to the game, sorted out:
// - kind Link: anything that is neither of the others, as given (a long link, or not a link);
// - kind App: "volteka://open?link=..." with `link` the decoded long link;
// - kind Short: "http(s)://host[:port]/l/CODE" with `origin` and `code`.
// `error` says why an app address could not be read (the link is then the address as given).
struct OpenedUrl {
    enum class Kind { Link, App, Short };
    Kind kind = Kind::Link;
    std::string link;
    Origin origin;
    std::string code;
    std::string error;
};
OpenedUrl ParseOpenedUrl(std::string_view url);

// Whether a text typed where a room name goes is meant as a link: it starts with "http://",
// "https://" or "volteka://" (in any case). Room names never do: the server names rooms with
// letters, digits, '_' and '-'.
bool LooksLikeLink(std::string_view text);

// A short code as the link service makes them: 1 to 64 of [0-9A-Za-z].
bool IsLinkCode(std::string_view code);

// For a log line: escaped, and cut to a few hundred bytes.
std::string ForLog(std::string_view url);

}  // namespace GameKit::InviteLinkUrls
