/*
 * Parses, checks and encodes the addresses invite links use, without keeping state or touching the
 * network. ParseOpenedUrl sorts an opened URL into an app address, a short link or neither, with
 * the help of PercentDecode and ParseOrigin. SplitDynamicLink and DynamicLinkErrors take apart and
 * check what follows a dynamic link's prefix. Unusable input comes back as none, as an error text
 * or as the unchanged URL.
 */
#include "gameplay/links/InviteLinkUrls.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "net/Text.h"

namespace GameKit::InviteLinkUrls {

namespace {

constexpr std::size_t kMaxLogBytes = 300;
constexpr std::size_t kMaxHostBytes = 253;

int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Plain ranges instead of std::isalnum: the result does not depend on the locale, and bytes above
// 127 simply give false.
bool IsAlnum(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool IsUsableHost(std::string_view host) {
    if (host.empty() || host.size() > kMaxHostBytes || host.front() == '.' || host.front() == '-') {
        return false;
    }
    // Characters such as '@', '[' and '%' fail here, so user info and bracketed IPv6 literals are
    // not taken for a host.
    for (char c : host) {
        if (!IsAlnum(c) && c != '.' && c != '-') {
            return false;
        }
    }
    return true;
}

bool StartsWith(std::string_view text, std::string_view start) {
    return text.size() >= start.size() && text.substr(0, start.size()) == start;
}

}  // namespace

std::optional<std::string> PercentDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out.push_back(text[i]);
            continue;
        }
        // Both digits must be there. In "a%4" i is 1 and the size 3, so 3 >= 3 refuses it; in
        // "%41" 2 < 3 goes on and gives 4 * 16 + 1 = 65, 'A'.
        if (i + 2 >= text.size()) {
            return std::nullopt;
        }
        const int high = HexValue(text[i + 1]);
        const int low = HexValue(text[i + 2]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        out.push_back(static_cast<char>(high * 16 + low));
        i += 2;
    }
    return out;
}

std::string PercentEncode(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (char c : text) {
        // Unsigned before the shift: a negative char would give an index outside kHex. Byte 0xE9
        // splits into 14 and 9 and is written as "%E9".
        const auto u = static_cast<unsigned char>(c);
        if (IsAlnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out.push_back(c);
        } else {
            out.push_back('%');
            out.push_back(kHex[u >> 4]);
            out.push_back(kHex[u & 0xF]);
        }
    }
    return out;
}

// Fills the three fields in order. "join/Room7/end" gives join, Room7 and end; "join/Room7" stops
// at the missing slash and leaves end empty; text after a third slash is dropped.
DynamicLinkParts SplitDynamicLink(std::string_view rest) {
    DynamicLinkParts parts;
    std::string* fields[] = {&parts.command, &parts.roomName, &parts.end};
    for (std::string* field : fields) {
        const std::size_t slash = rest.find('/');
        *field = std::string(rest.substr(0, slash));
        if (slash == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(slash + 1);
    }
    return parts;
}

// Looks for empty parts only, and an empty result means none was found. A caller with a stricter
// rule can blank a part first, as OnDynamicLink does with the room name.
std::string DynamicLinkErrors(const DynamicLinkParts& parts) {
    std::string errors;
    if (parts.command.empty()) {
        errors += "invalid command";
    }
    if (parts.roomName.empty()) {
        errors += "invalid roomName";
    }
    if (parts.end.empty()) {
        errors += "invalid end";
    }
    return errors;
}

bool Origin::SameAs(const Origin& other) const {
    return scheme == other.scheme && host == other.host && port == other.port;
}

std::optional<Origin> ParseOrigin(std::string_view url, std::string_view* rest) {
    Origin origin;
    std::string_view after;
    if (StartsWith(url, "http://")) {
        origin.scheme = "http";
        // The default port is filled in so that SameAs finds an address with ":80" equal to one
        // without a port.
        origin.port = 80;
        after = url.substr(7);
    } else if (StartsWith(url, "https://")) {
        origin.scheme = "https";
        origin.port = 443;
        after = url.substr(8);
    } else {
        return std::nullopt;
    }
    const std::size_t end = after.find_first_of("/?#");
    const std::string_view authority = after.substr(0, end);
    const std::size_t colon = authority.find(':');
    const std::string_view host = authority.substr(0, colon);
    if (!IsUsableHost(host)) {
        return std::nullopt;
    }
    origin.host = std::string(host);
    if (colon != std::string_view::npos) {
        const std::string_view digits = authority.substr(colon + 1);
        int port = 0;
        const auto [last, error] =
            std::from_chars(digits.data(), digits.data() + digits.size(), port);
        // from_chars stops at the first character that is no digit and accepts a minus sign, so
        // "80x" fails on last and "-1" on the range. "65536" has five digits and also fails on the
        // range.
        if (digits.empty() || digits.size() > 5 || error != std::errc() ||
            last != digits.data() + digits.size() || port < 1 || port > 65535) {
            return std::nullopt;
        }
        origin.port = static_cast<std::uint16_t>(port);
    }
    if (rest != nullptr) {
        *rest = end == std::string_view::npos ? std::string_view() : after.substr(end);
    }
    return origin;
}

std::optional<std::string> NormalizeDomain(std::string_view text) {
    std::string_view rest;
    // Only a bare origin or one with a single trailing slash passes. The slash is cut off below,
    // so both spellings give the same link prefix.
    if (text.size() > kMaxUrlBytes || !ParseOrigin(text, &rest) || (!rest.empty() && rest != "/")) {
        return std::nullopt;
    }
    return std::string(text.substr(0, text.size() - rest.size()));
}

// No slash, dot or percent sign can pass, which lets Resolve append the code to a request path
// without encoding it.
bool IsLinkCode(std::string_view code) {
    if (code.empty() || code.size() > 64) {
        return false;
    }
    for (char c : code) {
        if (!IsAlnum(c)) {
            return false;
        }
    }
    return true;
}

OpenedUrl ParseOpenedUrl(std::string_view url) {
    OpenedUrl opened;
    opened.link = std::string(url);
    // An oversized URL is returned whole, unparsed and without an error text; OnDynamicLink
    // applies the same limit before it acts on a link.
    if (url.size() > kMaxUrlBytes) {
        return opened;
    }
    if (StartsWith(url, kAppScheme)) {
        constexpr std::string_view kOpen = "open?";
        std::string_view query = url.substr(kAppScheme.size());
        if (!StartsWith(query, kOpen)) {
            opened.error = "not an open address";
            return opened;
        }
        query.remove_prefix(kOpen.size());
        // Other parameters are allowed and ignored; the first "link" counts.
        while (!query.empty()) {
            const std::size_t amp = query.find('&');
            const std::string_view pair = query.substr(0, amp);
            if (StartsWith(pair, "link=")) {
                // Decoded only after the split at '&', so an encoded "%26" stays inside the link.
                // For "a=1&link=x%2Fy" the first pair is skipped and the second gives "x/y".
                std::optional<std::string> decoded = PercentDecode(pair.substr(5));
                if (!decoded) {
                    opened.error = "bad percent-encoding";
                    return opened;
                }
                opened.kind = OpenedUrl::Kind::App;
                opened.link = std::move(*decoded);
                return opened;
            }
            if (amp == std::string_view::npos) {
                break;
            }
            query.remove_prefix(amp + 1);
        }
        opened.error = "no link in it";
        return opened;
    }
    std::string_view rest;
    if (const std::optional<Origin> origin = ParseOrigin(url, &rest)) {
        constexpr std::string_view kShort = "/l/";
        // The code must run to the end of the URL: a query, a fragment or a further slash fails
        // IsLinkCode, and the URL is then not treated as short.
        if (StartsWith(rest, kShort) && IsLinkCode(rest.substr(kShort.size()))) {
            opened.kind = OpenedUrl::Kind::Short;
            opened.origin = *origin;
            opened.code = std::string(rest.substr(kShort.size()));
        }
    }
    return opened;
}

bool LooksLikeLink(std::string_view text) {
    for (const std::string_view prefix :
         {std::string_view("http://"), std::string_view("https://"), kAppScheme}) {
        if (text.size() >= prefix.size() &&
            std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
                // std::tolower is undefined for negative values other than EOF, hence the casts.
                return std::tolower(static_cast<unsigned char>(a)) ==
                       std::tolower(static_cast<unsigned char>(b));
            })) {
            return true;
        }
    }
    return false;
}

std::string ForLog(std::string_view url) {
    // The limit counts bytes of the URL before escaping, not the length of the escaped text.
    if (url.size() > kMaxLogBytes) {
        return Net::Text::EscapeForLog(url.substr(0, kMaxLogBytes)) + "...";
    }
    return Net::Text::EscapeForLog(url);
}

}  // namespace GameKit::InviteLinkUrls
