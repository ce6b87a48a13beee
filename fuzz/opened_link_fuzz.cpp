// Feeds arbitrary text to the readers of invite links (what a browser, the desktop or a friend
// hands the game). Besides the sanitizers it checks the readers' promises: decoding undoes
// encoding, a link's parts are what lies between its slashes, an app address gives back the link
// it carries, a short link's code is a code, and a domain that was accepted is accepted again.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "gameplay/links/InviteLinkUrls.h"

namespace {

#define FUZZ_CHECK(condition)                                                                  \
    do {                                                                                       \
        if (!(condition)) {                                                                    \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                      \
        }                                                                                      \
    } while (false)

using namespace GameKit::InviteLinkUrls;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    const std::string encoded = PercentEncode(text);
    FUZZ_CHECK(PercentDecode(encoded) == std::string(text));
    (void)PercentDecode(text);

    const DynamicLinkParts parts = SplitDynamicLink(text);
    FUZZ_CHECK(parts.command.find('/') == std::string::npos);
    FUZZ_CHECK(parts.roomName.find('/') == std::string::npos);
    FUZZ_CHECK(parts.end.find('/') == std::string::npos);
    FUZZ_CHECK(text.substr(0, parts.command.size()) == parts.command);
    FUZZ_CHECK(DynamicLinkErrors(parts).empty() ==
               (!parts.command.empty() && !parts.roomName.empty() && !parts.end.empty()));

    const OpenedUrl opened = ParseOpenedUrl(text);
    switch (opened.kind) {
        case OpenedUrl::Kind::Link:
            FUZZ_CHECK(opened.link == text);
            break;
        case OpenedUrl::Kind::App:
            FUZZ_CHECK(opened.error.empty());
            FUZZ_CHECK(opened.link.size() <= text.size());
            break;
        case OpenedUrl::Kind::Short:
            FUZZ_CHECK(IsLinkCode(opened.code));
            FUZZ_CHECK(!opened.origin.host.empty() && opened.origin.port != 0);
            break;
    }
    // An app address carrying the text gives the text back.
    if (text.size() + 40 < kMaxUrlBytes / 3) {
        const OpenedUrl app = ParseOpenedUrl("volteka://open?link=" + encoded);
        FUZZ_CHECK(app.kind == OpenedUrl::Kind::App && app.link == text);
    }

    if (const auto domain = NormalizeDomain(text)) {
        FUZZ_CHECK(NormalizeDomain(*domain) == *domain);
        FUZZ_CHECK(ParseOrigin(*domain).has_value());
    }
    const std::string shown = ForLog(text);
    FUZZ_CHECK(shown.find('\n') == std::string::npos);
    return 0;
}
