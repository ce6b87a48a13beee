/*
 * Checks the text side of invite links without a world or a network: handle numbering,
 * percent-coding, cutting a link into its parts, sorting opened addresses, checking a domain and
 * escaping log text. Most tests walk a table of inputs and print the input on a mismatch, so a
 * failing row can be told from the others. Malformed input has to come back as an empty optional,
 * an error text or an unchanged address.
 */
#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <string>
#include <vector>

#include "gameplay/links/Handle.h"
#include "gameplay/links/InviteLinkUrls.h"

namespace {

using namespace GameKit::InviteLinkUrls;
using Kind = OpenedUrl::Kind;

// Generate steps up from the last value and skips zero. From INT_MAX it goes on at INT_MIN, and
// from -2 it gives -1 and then 1.
TEST(HandleTest, RunsFromOneAndNeverGivesZero) {
    GameKit::Handle handle;
    EXPECT_EQ(handle.Generate(), 1);
    EXPECT_EQ(handle.Generate(), 2);
    EXPECT_EQ(handle.Generate(), 3);
    handle.Set(INT_MAX);
    EXPECT_EQ(handle.Generate(), INT_MIN);
    handle.Set(-2);
    EXPECT_EQ(handle.Generate(), -1);
    EXPECT_EQ(handle.Generate(), 1);
}

TEST(InviteLinkUrlsTest, PercentDecoding) {
    struct Case {
        std::string text;
        std::optional<std::string> decoded;
    };
    // A '%' needs two hex digits after it, in either case, or the whole text is refused instead of
    // being decoded in part. '+' stays a plus and does not become a space. "%00" gives a string of
    // one zero byte, which is why the expected value is built with an explicit length.
    const std::vector<Case> cases = {
        {"", std::string()},
        {"abc", std::string("abc")},
        {"a%2Fb%2fc", std::string("a/b/c")},
        {"%41%42", std::string("AB")},
        {"a+b", std::string("a+b")},
        {"%00", std::string(1, '\0')},
        {"%", std::nullopt},
        {"%4", std::nullopt},
        {"abc%", std::nullopt},
        {"%G1", std::nullopt},
        {"%1x", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PercentDecode(c.text), c.decoded) << c.text;
    }
    // Holds the separators of a query and a non-ASCII letter, so an encoder that missed either
    // would show up once the link is put inside another address.
    const std::string link = "http://h:1/volteka/link/join/A_b-C/end?x=1&y=ü";
    EXPECT_EQ(PercentDecode(PercentEncode(link)), link);
}

TEST(InviteLinkUrlsTest, TheLinkIsCutIntoThreePartsAndEmptyOnesAreNamed) {
    struct Case {
        std::string rest;
        DynamicLinkParts parts;
        std::string errors;
    };
    // The first three pieces between slashes count and later ones are dropped. A missing piece is
    // as empty as one between two slashes. The errors come in the order command, roomName, end
    // with nothing between them, so "join" gives "invalid roomNameinvalid end".
    const std::vector<Case> cases = {
        {"join/ABC/end", {"join", "ABC", "end"}, ""},
        {"join/ABC/x", {"join", "ABC", "x"}, ""},
        {"join/ABC/end/more/parts", {"join", "ABC", "end"}, ""},
        {"join//end", {"join", "", "end"}, "invalid roomName"},
        {"join", {"join", "", ""}, "invalid roomNameinvalid end"},
        {"join/ABC", {"join", "ABC", ""}, "invalid end"},
        {"/ABC/end", {"", "ABC", "end"}, "invalid command"},
        {"//", {"", "", ""}, "invalid commandinvalid roomNameinvalid end"},
    };
    for (const Case& c : cases) {
        const DynamicLinkParts parts = SplitDynamicLink(c.rest);
        EXPECT_EQ(parts.command, c.parts.command) << c.rest;
        EXPECT_EQ(parts.roomName, c.parts.roomName) << c.rest;
        EXPECT_EQ(parts.end, c.parts.end) << c.rest;
        EXPECT_EQ(DynamicLinkErrors(parts), c.errors) << c.rest;
    }
}

TEST(InviteLinkUrlsTest, OpenedAddressesAreSortedOut) {
    const std::string link = "http://127.0.0.1:5056/volteka/link/join/ABC/end";
    struct Case {
        std::string url;
        Kind kind;
        std::string link;
        std::string code;
        bool error;
    };
    // An app address gives the decoded value of its link parameter, wherever that stands in the
    // query. If it is missing or cannot be decoded, the whole address is kept as a plain link with
    // an error beside it. A short link needs http or https, a valid host and port, and a single
    // alphanumeric code after /l/; anything else stays a plain link without an error.
    const std::vector<Case> cases = {
        {link, Kind::Link, link, "", false},
        {"volteka://open?link=" + PercentEncode(link), Kind::App, link, "", false},
        {"volteka://open?from=web&link=" + PercentEncode(link) + "&x", Kind::App, link, "", false},
        // Unencoded is readable too: only '%' needs care.
        {"volteka://open?link=" + link, Kind::App, link, "", false},
        {"volteka://open?link=abc%2", Kind::Link, "volteka://open?link=abc%2", "", true},
        {"volteka://open?link=%ZZ", Kind::Link, "volteka://open?link=%ZZ", "", true},
        {"volteka://open?other=1", Kind::Link, "volteka://open?other=1", "", true},
        {"volteka://settings", Kind::Link, "volteka://settings", "", true},
        {"http://127.0.0.1:5056/l/Ab12Cd34Ef56", Kind::Short,
         "http://127.0.0.1:5056/l/Ab12Cd34Ef56", "Ab12Cd34Ef56", false},
        {"https://play.example.org/l/X1", Kind::Short, "https://play.example.org/l/X1", "X1",
         false},
        // Not a code: left as it is, for the game to refuse.
        {"http://127.0.0.1:5056/l/", Kind::Link, "http://127.0.0.1:5056/l/", "", false},
        {"http://127.0.0.1:5056/l/a/b", Kind::Link, "http://127.0.0.1:5056/l/a/b", "", false},
        {"http://127.0.0.1:5056/l/a%20b", Kind::Link, "http://127.0.0.1:5056/l/a%20b", "", false},
        {"http://user@host/l/abc", Kind::Link, "http://user@host/l/abc", "", false},
        {"http://host:99999/l/abc", Kind::Link, "http://host:99999/l/abc", "", false},
        {"ftp://host/l/abc", Kind::Link, "ftp://host/l/abc", "", false},
        {"", Kind::Link, "", "", false},
    };
    for (const Case& c : cases) {
        const OpenedUrl opened = ParseOpenedUrl(c.url);
        EXPECT_EQ(opened.kind, c.kind) << c.url;
        EXPECT_EQ(opened.link, c.link) << c.url;
        EXPECT_EQ(opened.code, c.code) << c.url;
        // Only the presence of an error is compared; its wording is printed if the check fails.
        EXPECT_EQ(!opened.error.empty(), c.error) << c.url << ": " << opened.error;
    }
    // The host keeps its capitals, and a port that is not written follows from the scheme, as 443
    // does for https.
    const OpenedUrl shortLink = ParseOpenedUrl("http://Host.example:8080/l/abc");
    EXPECT_EQ(shortLink.origin.scheme, "http");
    EXPECT_EQ(shortLink.origin.host, "Host.example");
    EXPECT_EQ(shortLink.origin.port, 8080);
    EXPECT_EQ(ParseOpenedUrl("https://h/l/abc").origin.port, 443);
    // Far too long for a link: not looked into at all.
    const std::string huge = "volteka://open?link=" + std::string(kMaxUrlBytes, 'a');
    // The text before the filler comes on top of kMaxUrlBytes, so the address is over the limit. A
    // shorter one of the same form would be Kind::App.
    EXPECT_EQ(ParseOpenedUrl(huge).kind, Kind::Link);
}

// A single slash at the end is dropped. A path, a query, a missing scheme, a space in the host or
// port 0 makes the domain invalid.
TEST(InviteLinkUrlsTest, ADomainIsAnOriginAndNothingMore) {
    EXPECT_EQ(NormalizeDomain("http://127.0.0.1:5056"), "http://127.0.0.1:5056");
    EXPECT_EQ(NormalizeDomain("https://play.example.org/"), "https://play.example.org");
    EXPECT_EQ(NormalizeDomain("https://play.example.org/volteka"), std::nullopt);
    EXPECT_EQ(NormalizeDomain("https://play.example.org?x"), std::nullopt);
    EXPECT_EQ(NormalizeDomain("play.example.org"), std::nullopt);
    EXPECT_EQ(NormalizeDomain("http://bad host"), std::nullopt);
    EXPECT_EQ(NormalizeDomain("http://host:0"), std::nullopt);
    EXPECT_EQ(NormalizeDomain(""), std::nullopt);
}

TEST(InviteLinkUrlsTest, ALinkIsToldFromARoomNameByItsScheme) {
    // The scheme counts in any case, must stand at the very start and needs the full "://".
    // Nothing has to follow it.
    for (const char* link : {"http://127.0.0.1:5056/l/ABC", "https://x.example/volteka/link/a",
                             "HTTPS://X", "volteka://open?link=x", "Volteka://"}) {
        EXPECT_TRUE(LooksLikeLink(link)) << link;
    }
    for (const char* name : {"", "v_4krUVjMvYsjgNZIcI6bQ", "http", "http:/x", "ftp://x",
                             " http://x", "httpx://y", "my http://room"}) {
        EXPECT_FALSE(LooksLikeLink(name)) << name;
    }
}

TEST(InviteLinkUrlsTest, LogLinesCarryOutsideTextEscapedAndShort) {
    // The newline turns into a backslash and an n, so one address cannot spread over two log
    // lines.
    EXPECT_EQ(ForLog("http://h/a\nb"), "http://h/a\\nb");
    const std::string shown = ForLog(std::string(5000, 'x'));
    EXPECT_LT(shown.size(), 400u);
    EXPECT_EQ(shown.substr(shown.size() - 3), "...");
}

}  // namespace
