/*
 * Holds the text rules behind invite links: checking the server's public address, building full
 * links and taking them apart, decoding the request body, making random codes and writing the HTML
 * pages. The functions keep no state between calls, and those that can refuse input return an
 * empty optional and put the reason into error. InviteLink and InviteRoom are a pair and must
 * change together, as the second accepts just the shape the first writes. InvitePage escapes its
 * values before handing the markup to Page.
 */
#include "server/InviteLink.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <nlohmann/json.hpp>

#include "net/Protocol.h"
#include "net/SecureRandom.h"

namespace Server {

namespace {

constexpr std::string_view kCodeAlphabet =
    "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
constexpr std::size_t kMaxPublicUrlBytes = 256;

// Compares ASCII ranges by hand, so the result does not depend on the locale and bytes above 127
// are refused, whether char is signed or not.
bool IsAlnum(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The characters that RFC 3986 calls unreserved, which stand for themselves anywhere in a URL.
// Both the path check and PercentEncode rely on this set.
bool IsUnreserved(char c) {
    return IsAlnum(c) || c == '-' || c == '.' || c == '_' || c == '~';
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(), [](char p, char t) {
               return p == (t >= 'A' && t <= 'Z' ? static_cast<char>(t - 'A' + 'a') : t);
           });
}

// The host of an address whose scheme was checked: what follows "://" up to the port or path.
std::string_view HostOf(std::string_view url) {
    const std::size_t start = url.find("://");
    if (start == std::string_view::npos) {
        return {};
    }
    std::string_view rest = url.substr(start + 3);
    // Without a '/' find gives npos, and substr then keeps the whole rest.
    rest = rest.substr(0, rest.find('/'));
    // An IPv6 host has colons of its own and must not be cut at the first one: "[::1]:80" gives
    // "[::1]", brackets included.
    if (rest.starts_with('[')) {
        const std::size_t close = rest.find(']');
        return close == std::string_view::npos ? std::string_view{} : rest.substr(0, close + 1);
    }
    return rest.substr(0, rest.find(':'));
}

}  // namespace

std::optional<std::string> NormalizePublicUrl(std::string_view url, std::string& error) {
    std::string_view scheme;
    if (StartsWithNoCase(url, "https://")) {
        scheme = "https://";
    } else if (StartsWithNoCase(url, "http://")) {
        scheme = "http://";
    } else {
        error = "the public address must start with https:// or http://";
        return std::nullopt;
    }
    if (url.size() > kMaxPublicUrlBytes) {
        error =
            "the public address is longer than " + std::to_string(kMaxPublicUrlBytes) + " bytes";
        return std::nullopt;
    }
    std::string_view rest = url.substr(scheme.size());
    // Paths such as "/l/" are appended later and bring their own slash. With nothing but slashes
    // after the scheme, the rest ends up empty and fails the host check.
    while (rest.ends_with('/')) {
        rest.remove_suffix(1);
    }
    const std::size_t slash = rest.find('/');
    const std::string_view authority = rest.substr(0, slash);
    const std::string_view path = slash == std::string_view::npos ? "" : rest.substr(slash);
    // The address is written into links, pages and log lines: only plain host, port and path
    // characters, so that none of them needs escaping or can change what the link means.
    const bool authorityOk =
        !authority.empty() && authority.front() != ':' &&
        std::all_of(authority.begin(), authority.end(), [](char c) {
            return IsAlnum(c) || c == '.' || c == '-' || c == ':' || c == '[' || c == ']';
        });
    if (!authorityOk) {
        error =
            "the public address needs a host (and optional port) of letters, digits, '.', "
            "'-', ':' and '[]'";
        return std::nullopt;
    }
    if (!std::all_of(path.begin(), path.end(),
                     [](char c) { return IsUnreserved(c) || c == '/'; })) {
        error =
            "the public address's path may hold only letters, digits, '-', '.', '_', '~' "
            "and '/'";
        return std::nullopt;
    }
    // Trailing slashes are gone by now, so this catches doubled ones at the start or in the
    // middle, as in "/a//b".
    if (path.find("//") != std::string_view::npos) {
        error = "the public address's path has an empty part";
        return std::nullopt;
    }
    return std::string(scheme) + std::string(rest);
}

std::string DefaultPublicUrl(std::string_view bindHost, int port) {
    std::string host(bindHost.empty() ? "127.0.0.1" : bindHost);
    if (host.find(':') != std::string::npos && !host.starts_with('[')) {
        host = "[" + host + "]";
    }
    return "http://" + host + ":" + std::to_string(port);
}

bool IsLoopbackUrl(std::string_view publicUrl) {
    const std::string_view host = HostOf(publicUrl);
    // A name may also begin with "127.", as in "127.example", so that prefix counts only when the
    // host is made of digits and dots.
    const bool numeric = std::all_of(host.begin(), host.end(),
                                     [](char c) { return (c >= '0' && c <= '9') || c == '.'; });
    return host == "localhost" || host == "[::1]" || (numeric && host.starts_with("127."));
}

// With '/' excluded, a room name cannot shift the parts of the link it is placed in.
bool IsInviteRoomName(std::string_view name) {
    return !name.empty() && name.size() <= Net::Protocol::kMaxNameBytes &&
           std::all_of(name.begin(), name.end(),
                       [](char c) { return IsAlnum(c) || c == '-' || c == '_'; });
}

// Adds no separator after the prefix and does not check the room; both are up to the caller.
std::string InviteLink(std::string_view prefix, std::string_view room) {
    return std::string(prefix) + "join/" + std::string(room) + "/end";
}

// Reads the room back out of a full link. After the prefix, "join/Den/end" splits at the first '/'
// into "join" and "Den/end", then at the next into "Den" and "end". The match is exact, so an
// extra slash or query after "end" is refused.
std::optional<std::string> InviteRoom(std::string_view link, std::string_view prefix,
                                      std::string& error) {
    // Every string starts with an empty prefix, so without the first test a missing prefix would
    // let foreign links through.
    if (prefix.empty() || !link.starts_with(prefix)) {
        error = "not a link of this server";
        return std::nullopt;
    }
    std::string_view rest = link.substr(prefix.size());
    const std::size_t first = rest.find('/');
    if (first == std::string_view::npos || rest.substr(0, first) != "join") {
        error = "the command is not join";
        return std::nullopt;
    }
    rest.remove_prefix(first + 1);
    const std::size_t second = rest.find('/');
    const std::string_view room = rest.substr(0, second);
    if (!IsInviteRoomName(room)) {
        error = "the room name is not one this server makes";
        return std::nullopt;
    }
    if (second == std::string_view::npos || rest.substr(second + 1) != "end") {
        error = "the link does not end in /end";
        return std::nullopt;
    }
    return std::string(room);
}

// Accepts a JSON object with the single key "link" holding a string. The size is checked first, so
// an oversized body is never parsed.
std::optional<std::string> DecodeLinkRequest(std::string_view body, std::string& error) {
    if (body.size() > kMaxLinkRequestBytes) {
        error = "the body is longer than " + std::to_string(kMaxLinkRequestBytes) + " bytes";
        return std::nullopt;
    }
    // The last argument turns exceptions off: malformed text gives a discarded value, which the
    // next test catches.
    const nlohmann::json root = nlohmann::json::parse(body.begin(), body.end(), nullptr, false);
    if (root.is_discarded() || !root.is_object()) {
        error = "the body is not a JSON object";
        return std::nullopt;
    }
    const auto it = root.find("link");
    if (it == root.end() || !it->is_string()) {
        error = "the body has no \"link\" string";
        return std::nullopt;
    }
    // "link" is known to be present here, so a size of one means there is nothing else.
    if (root.size() != 1) {
        error = "the body holds keys other than \"link\"";
        return std::nullopt;
    }
    return it->get<std::string>();
}

std::string NewLinkCode() {
    // Bytes of 248 and above are skipped so that every character is equally likely.
    constexpr std::uint8_t kBelow = 248;
    std::string code;
    code.reserve(kLinkCodeLength);
    std::array<std::uint8_t, 32> random{};
    // Skipped bytes can leave the code short after one fill, so new random bytes are drawn until
    // it is complete.
    while (code.size() < kLinkCodeLength) {
        Net::SecureRandomBytes(random);
        for (std::uint8_t b : random) {
            if (b < kBelow && code.size() < kLinkCodeLength) {
                // 248 is 4 times 62, so each of the 62 characters comes from exactly four byte
                // values. The highest byte let through, 247, gives 247 % 62 = 61, the last
                // character.
                code.push_back(kCodeAlphabet[b % kCodeAlphabet.size()]);
            }
        }
    }
    return code;
}

// Tests the shape alone; whether the code exists is for the store to say.
bool IsLinkCode(std::string_view code) {
    return code.size() == kLinkCodeLength && std::all_of(code.begin(), code.end(), IsAlnum);
}

// Escapes both kinds of quote too, so the result fits inside an attribute value as well as between
// tags.
std::string HtmlEscape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// Works byte by byte, so a multi-byte UTF-8 character becomes several escapes. For '/', 0x2F, the
// high half 2 and the low half 15 give "%2F".
std::string PercentEncode(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 3);
    for (char c : text) {
        if (IsUnreserved(c)) {
            out += c;
        } else {
            // Where char is signed, a byte above 127 would be negative and the shift would index
            // before the start of kHex.
            const auto b = static_cast<unsigned char>(c);
            out += '%';
            out += kHex[b >> 4];
            out += kHex[b & 0xF];
        }
    }
    return out;
}

// The link is encoded whole, so its own ':' and '/' stay inside the one query value.
std::string AppOpenAddress(std::string_view link) {
    return "volteka://open?link=" + PercentEncode(link);
}

namespace {

constexpr std::string_view kPageStyle =
    "body{font-family:sans-serif;background:#14161c;color:#eef;margin:0;padding:2em;"
    "text-align:center}main{max-width:32em;margin:auto}"
    "a.open{display:inline-block;padding:.8em 2em;margin:1em;background:#f5a623;color:#14161c;"
    "border-radius:.4em;text-decoration:none;font-weight:bold;font-size:1.2em}";

// Escapes the title but writes content as it stands, so the caller must escape the values it puts
// there.
std::string Page(std::string_view title, std::string_view content) {
    std::string out;
    out += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
    out += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
    out += "<title>" + HtmlEscape(title) + "</title>\n";
    out += "<style>" + std::string(kPageStyle) + "</style>\n</head>\n<body>\n<main>\n";
    out += content;
    out += "</main>\n</body>\n</html>\n";
    return out;
}

}  // namespace

std::string InvitePage(std::string_view room, std::string_view link) {
    const std::string r = HtmlEscape(room);
    std::string content;
    content += "<h1>Join me in Volteka</h1>\n";
    content += "<p>Room: <strong>" + r + "</strong></p>\n";
    // The link is percent-encoded for the URL first and HTML-escaped for the attribute second, the
    // reverse of the order in which a browser undoes them.
    content += "<p><a class=\"open\" href=\"" + HtmlEscape(AppOpenAddress(link)) +
               "\">Open Volteka</a></p>\n";
    content += "<p>Or start Volteka, choose Join room and type: " + r + "</p>\n";
    return Page("Join me in Volteka", content);
}

// One page covers both cases, because a lookup does not tell an expired code from one that never
// existed.
std::string ExpiredInvitePage() {
    return Page("Volteka", "<h1>Volteka</h1>\n<p>This invite has expired or does not exist.</p>\n");
}

}  // namespace Server
