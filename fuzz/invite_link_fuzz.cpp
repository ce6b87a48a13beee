// Feeds arbitrary bytes to the short-link side's decoders: as a POST /links body, as a long link,
// as a code from a lookup path and as a public address. Besides the sanitizers it checks that a
// link accepted for shortening is exactly the one the game would build for its room, and that
// what a page or an app address interpolates cannot leave its place.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "server/InviteLink.h"

namespace {

#define FUZZ_CHECK(condition)                                                                  \
    do {                                                                                       \
        if (!(condition)) {                                                                    \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                      \
        }                                                                                      \
    } while (false)

constexpr std::string_view kPrefix = "https://play.example/volteka/link/";

void CheckLink(std::string_view link) {
    std::string error;
    const auto room = Server::InviteRoom(link, kPrefix, error);
    if (!room) {
        FUZZ_CHECK(!error.empty());
        return;
    }
    FUZZ_CHECK(Server::IsInviteRoomName(*room));
    FUZZ_CHECK(Server::InviteLink(kPrefix, *room) == link);
    const std::string page = Server::InvitePage(*room, link);
    FUZZ_CHECK(page.find(Server::HtmlEscape(Server::AppOpenAddress(link))) != std::string::npos);
}

void CheckEscapes(std::string_view text) {
    const std::string html = Server::HtmlEscape(text);
    FUZZ_CHECK(html.find_first_of("<>\"'") == std::string::npos);
    const std::string encoded = Server::PercentEncode(text);
    FUZZ_CHECK(std::all_of(encoded.begin(), encoded.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
               c == '-' || c == '.' || c == '_' || c == '~' || c == '%';
    }));
    // Only the escaped form of outside text reaches a page: no tag of its own survives.
    const std::string page = Server::InvitePage(text, text);
    FUZZ_CHECK(page.find(html) != std::string::npos);
    static const std::string plain = Server::InvitePage("r", "l");
    FUZZ_CHECK(std::count(page.begin(), page.end(), '<') ==
               std::count(plain.begin(), plain.end(), '<'));
}

void CheckPublicUrl(std::string_view text) {
    std::string error;
    const auto url = Server::NormalizePublicUrl(text, error);
    if (!url) {
        FUZZ_CHECK(!error.empty());
        return;
    }
    FUZZ_CHECK(url->starts_with("https://") || url->starts_with("http://"));
    FUZZ_CHECK(!url->ends_with('/'));
    FUZZ_CHECK(Server::HtmlEscape(*url) == *url);
    FUZZ_CHECK(url->find_first_of("?#@ ") == std::string::npos);
    std::string again;
    FUZZ_CHECK(Server::NormalizePublicUrl(*url, again) == url);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::string error;
    if (const auto link = Server::DecodeLinkRequest(bytes, error)) {
        FUZZ_CHECK(bytes.size() <= Server::kMaxLinkRequestBytes);
        CheckLink(*link);
    } else {
        FUZZ_CHECK(!error.empty());
    }
    CheckLink(bytes);
    CheckLink(std::string(kPrefix) + std::string(bytes));
    if (Server::IsLinkCode(bytes)) {
        FUZZ_CHECK(bytes.size() == Server::kLinkCodeLength);
    }
    CheckEscapes(bytes);
    CheckPublicUrl(bytes);
    return 0;
}
