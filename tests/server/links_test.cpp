/*
 * Exercises short invite links from two sides: over real sockets against an HttpService on
 * loopback, and by calling the link store, code, address and escaping helpers directly. The
 * fixture starts the service with a clock the tests move by hand, so expiry, rate limits and
 * eviction are checked to the millisecond without sleeping. A typical test calls Start, makes a
 * link by POST to /links, looks its code up under /links/ or /l/, then reads the counters from
 * /metrics. Start has to come first, because it creates the service and the link prefix that the
 * request helpers build on.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>

#include "RawHttpClient.h"
#include "net/SecureRandom.h"
#include "server/HttpService.h"
#include "server/InviteLink.h"
#include "server/LinkStore.h"
#include "testing/WorldFixture.h"

namespace {

using Testing::RawHttpClient;

// One parsed HTTP answer. The status stays 0 when no request could be sent, which matches none of
// the codes the tests expect.
struct Reply {
    int status = 0;
    std::string head;
    std::string body;

    // With exceptions turned off, a body that is not JSON parses to a discarded value instead of
    // throwing here. Reading a key from that value with value() still throws, so the test fails
    // rather than passing by accident.
    nlohmann::json Json() const { return nlohmann::json::parse(body, nullptr, false); }
    // Matches a whole header line, exact in case and spacing. The leading line break keeps a match
    // from starting in the middle of a longer line, and the last header still matches because the
    // head keeps the blank line after it.
    bool HasHeader(const std::string& line) const {
        return head.find("\r\n" + line + "\r\n") != std::string::npos;
    }
};

class LinksTest : public ::testing::Test {
protected:
    // Returns void because ASSERT_TRUE can only be used in a function that does. An empty
    // publicUrl makes the service derive its address from the host and port it listens on.
    void Start(Server::LinkLimits limits = {}, std::string publicUrl = {}) {
        // The clock reads the fixture's own counter, so time stands still until a test adds to it.
        Server::LinkOptions options{std::move(publicUrl), limits, [this] { return now.load(); }};
        // The metrics callback returns a blank struct, so the link counters the tests read from
        // /metrics are filled in by the service itself.
        service = std::make_unique<Server::HttpService>([] { return Server::Metrics{}; },
                                                        std::filesystem::path{},
                                                        Server::HttpServerLimits{}, options);
        // Port 0 lets the system pick a free port. The real port is known only after this call, so
        // the prefix must be built afterwards.
        ASSERT_TRUE(service->Start("127.0.0.1", 0));
        prefix = service->publicUrl() + "/volteka/link/";
    }

    // Opens a new connection for each request and blocks until the answer is in. The source is the
    // local address the client connects from; giving another loopback address makes the service
    // see a different client.
    Reply Ask(const std::string& request, const std::string& source = "127.0.0.1") const {
        RawHttpClient c;
        Reply r;
        if (!c.Connect(service->port(), source) || !c.Send(request)) {
            return r;
        }
        const auto response = c.ReadResponse(10);
        r.status = RawHttpClient::Status(response);
        if (response) {
            r.body = RawHttpClient::Body(*response);
            // The body is the tail of the response, so cutting its length off the end leaves the
            // status line, the headers and the blank line.
            r.head = response->substr(0, response->size() - r.body.size());
        }
        return r;
    }
    Reply Get(const std::string& path) const {
        return Ask("GET " + path + " HTTP/1.1\r\nHost: t\r\n\r\n");
    }
    // Sends the body as it stands, so malformed JSON can be posted too. The length counts bytes,
    // which matters for room names outside ASCII.
    Reply PostBody(const std::string& body, const std::string& source = "127.0.0.1") const {
        return Ask(
            "POST /links HTTP/1.1\r\nHost: t\r\nContent-Type: application/json\r\n"
            "Content-Length: " +
                std::to_string(body.size()) + "\r\n\r\n" + body,
            source);
    }
    Reply Post(const std::string& link, const std::string& source = "127.0.0.1") const {
        return PostBody(nlohmann::json{{"link", link}}.dump(), source);
    }
    // The code of a link made for `room`, or empty.
    std::string Make(const std::string& room, const std::string& source = "127.0.0.1") const {
        // Anything but a 201 gives an empty string, so callers check for empty to learn that the
        // link was refused.
        const Reply r = Post(Server::InviteLink(prefix, room), source);
        return r.status == 201 ? r.Json().value("code", "") : "";
    }
    nlohmann::json Metrics() const { return Get("/metrics").Json(); }

    // Declared before the service, so it is destroyed after it and still captures what the service
    // logs while shutting down.
    Engine::ScopedLogCapture capture;
    // Atomic because the service reads it while answering on a thread other than the test's, which
    // is blocked in Ask. It also has to outlive the service, whose clock refers to it.
    std::atomic<std::int64_t> now{1'000'000};
    std::unique_ptr<Server::HttpService> service;
    std::string prefix;
};

// Follows one link through its whole life: made, resolved as JSON, shown as a page, and counted.
TEST_F(LinksTest, ALinkMadeResolvesAndItsPageOpensTheGame) {
    Start();
    EXPECT_EQ(service->publicUrl(), "http://127.0.0.1:" + std::to_string(service->port()));
    const std::string link = prefix + "join/Room_7-x/end";
    const Reply made = Post(link);
    ASSERT_EQ(made.status, 201) << made.body;
    const auto j = made.Json();
    const std::string code = j.value("code", "");
    EXPECT_TRUE(Server::IsLinkCode(code)) << code;
    EXPECT_EQ(j.value("shortLink", ""), service->publicUrl() + "/l/" + code);
    EXPECT_TRUE(capture.sink().ContainsSubstring(Engine::LogType::Info,
                                                 "short link " + code + " made for room Room_7-x"));

    const Reply resolved = Get("/links/" + code);
    ASSERT_EQ(resolved.status, 200);
    EXPECT_EQ(resolved.Json().value("link", ""), link);

    const Reply page = Get("/l/" + code);
    ASSERT_EQ(page.status, 200);
    EXPECT_TRUE(page.HasHeader("Content-Type: text/html; charset=utf-8")) << page.head;
    EXPECT_NE(page.body.find("<title>Join me in Volteka</title>"), std::string::npos);
    EXPECT_NE(page.body.find(">Room_7-x<"), std::string::npos) << page.body;
    // The link travels as a query value inside another URL, so its own colons and slashes must be
    // encoded; the next check makes sure they really were.
    const std::string open = "volteka://open?link=" + Server::PercentEncode(link);
    EXPECT_NE(open.find("http%3A%2F%2F127.0.0.1%3A"), std::string::npos) << open;
    EXPECT_NE(page.body.find("href=\"" + open + "\">Open Volteka</a>"), std::string::npos)
        << page.body;
    EXPECT_NE(page.body.find("Or start Volteka, choose Join room and type: Room_7-x"),
              std::string::npos);
    // Nothing to fetch, nothing to run, nowhere to be sent.
    EXPECT_EQ(page.body.find("<script"), std::string::npos);
    EXPECT_EQ(page.body.find("src="), std::string::npos);
    EXPECT_EQ(page.head.find("Location:"), std::string::npos);

    // The same link again gets a code of its own; both stay live.
    const std::string again = Make("Room_7-x");
    EXPECT_FALSE(again.empty());
    EXPECT_NE(again, code);
    EXPECT_EQ(Get("/links/" + code).status, 200);

    // Two links were made. The three resolutions are the two JSON lookups and the one page view,
    // so both routes feed the same counter.
    const auto m = Metrics();
    EXPECT_EQ(m["linksCreated"], 2);
    EXPECT_EQ(m["linksResolved"], 3);
    EXPECT_EQ(m["linksStored"], 2);
    EXPECT_EQ(m["linksRefused"], 0);
}

TEST_F(LinksTest, UnknownAndMalformedCodesAreNotFound) {
    Start();
    const std::string code = Make("R");
    ASSERT_FALSE(code.empty());
    // Changes only the first character, so the result is still a well-formed code but never the
    // live one: a code starting with A gets a B, and any other gets an A.
    const std::string other = code.front() == 'A' ? "B" + code.substr(1) : "A" + code.substr(1);
    for (const std::string& tail :
         {other, code.substr(1), code + "A", code + "/", code + "/x", std::string(),
          std::string("%41") + code.substr(1), std::string("../links"), code.substr(0, 11) + "-"}) {
        // Both routes must refuse the same tails, each in its own format: JSON for programs, an
        // HTML page for people. The tail starting with %41 would become the live code if it were
        // decoded and that code began with A.
        const Reply json = Get("/links/" + tail);
        EXPECT_EQ(json.status, 404) << tail;
        EXPECT_EQ(json.Json().value("error", ""), "unknown link") << tail;
        const Reply page = Get("/l/" + tail);
        EXPECT_EQ(page.status, 404) << tail;
        EXPECT_NE(page.body.find("This invite has expired or does not exist."), std::string::npos)
            << tail;
        EXPECT_TRUE(page.HasHeader("Content-Type: text/html; charset=utf-8"));
    }
    // A query does not change which code is asked for.
    EXPECT_EQ(Get("/links/" + code + "?x=1").status, 200);
    // Nine tails asked on two routes give 18; the lookup with a query found its link and is not
    // counted here.
    EXPECT_EQ(Metrics()["linksUnknown"], 18);
}

// The end of the lifetime is exclusive: with 60000 ms a link still resolves at age 59999 and is
// gone at exactly 60000. The lookups just before the end do not extend it.
TEST_F(LinksTest, ACodeExpiresAtItsTimeToLive) {
    Server::LinkLimits limits;
    limits.store.ttlMs = 60'000;
    Start(limits);
    const std::string code = Make("R");
    ASSERT_FALSE(code.empty());
    now += 59'999;
    EXPECT_EQ(Get("/links/" + code).status, 200);
    EXPECT_EQ(Get("/l/" + code).status, 200);
    now += 1;
    EXPECT_EQ(Get("/links/" + code).status, 404);
    const Reply page = Get("/l/" + code);
    EXPECT_EQ(page.status, 404);
    EXPECT_NE(page.body.find("This invite has expired"), std::string::npos);
    // An expired link also leaves the stored count, not just the lookup results.
    EXPECT_EQ(Metrics()["linksStored"], 0);
}

TEST_F(LinksTest, OnlyLinksThisServerWouldSendAreShortened) {
    Start();
    const std::string p = prefix;
    // Same host, but the next port up: a different server as far as links are concerned.
    const std::string otherPort =
        "http://127.0.0.1:" + std::to_string(service->port() + 1) + "/volteka/link/";
    // A raw request body and a fragment that the error message must contain.
    struct Case {
        std::string body;
        std::string error;
    };
    auto link = [](const std::string& l) { return nlohmann::json{{"link", l}}.dump(); };
    // Ordered by the check that fails: the body, its keys and size, the server prefix, the
    // command, the room name, then the ending. Each body breaks one stage while passing those
    // before it, so the error names that stage. The oversized body is valid JSON padded with 5000
    // spaces, so only its length is wrong. The order also matters to the log checks below, which
    // rely on the room name cases coming after the first ten.
    const Case cases[] = {
        {"", "not a JSON object"},
        {"{\"link\": ", "not a JSON object"},
        {"[\"" + p + "join/R/end\"]", "not a JSON object"},
        {"\"" + p + "join/R/end\"", "not a JSON object"},
        {"{}", "no \"link\" string"},
        {"{\"link\": 5}", "no \"link\" string"},
        {"{\"url\": \"" + p + "join/R/end\"}", "no \"link\" string"},
        {"{\"link\": \"" + p + "join/R/end\", \"room\": \"R\"}", "keys other than"},
        {"{\"link\":\"" + p + "join/R/end\"} x", "not a JSON object"},
        {"{\"link\": \"" + p + "join/R/end\"" + std::string(5000, ' ') + "}", "longer than"},
        {link("https://evil.example/volteka/link/join/R/end"), "not a link of this server"},
        {link(otherPort + "join/R/end"), "not a link of this server"},
        {link("https" + p.substr(4) + "join/R/end"), "not a link of this server"},
        {link(" " + p + "join/R/end"), "not a link of this server"},
        {link(p.substr(0, p.size() - 1)), "not a link of this server"},
        {link(p), "command"},
        {link(p + "leave/R/end"), "command"},
        {link(p + "JOIN/R/end"), "command"},
        {link(p + "join"), "command"},
        {link(p + "join/"), "room name"},
        {link(p + "join//end"), "room name"},
        {link(p + "join/<b>x</b>/end"), "room name"},
        {link(p + "join/R%2Fx/end"), "room name"},
        {link(p + "join/a b/end"), "room name"},
        {link(p + "join/R\xc3\xa9/end"), "room name"},
        {link(p + "join/" + std::string(65, 'r') + "/end"), "room name"},
        {link(p + "join/R"), "end"},
        {link(p + "join/R/"), "end"},
        {link(p + "join/R/END"), "end"},
        {link(p + "join/R/end/"), "end"},
        {link(p + "join/R/end/more"), "end"},
        {link(p + "join/R/end?x=1"), "end"},
    };
    for (const Case& c : cases) {
        // All of these come from one address with the clock standing still, yet each must get 400
        // and never 429: a malformed request does not use up the sender's allowance.
        const Reply r = PostBody(c.body);
        EXPECT_EQ(r.status, 400) << c.body;
        const std::string error = r.Json().value("error", "");
        EXPECT_NE(error.find(c.error), std::string::npos) << c.body << " -> " << error;
    }
    const auto m = Metrics();
    EXPECT_EQ(m["linksRefused"], std::size(cases));
    EXPECT_EQ(m["linksStored"], 0);
    EXPECT_TRUE(capture.sink().ContainsSubstring(
        Engine::LogType::Warning,
        "Server: refused a short link for 127.0.0.1 (400): the body is not a JSON object"));
    // A flood of bad links writes a few lines a second and then sums the rest up.
    EXPECT_FALSE(capture.sink().ContainsSubstring(Engine::LogType::Warning, "room name"));
    // The clock has not moved during the loop, so all 32 refusals fell in one second: 10 were
    // logged and 22 held back. Moving on a second and sending one more refusal brings out the
    // summary line with that 22.
    now += 1000;
    EXPECT_EQ(PostBody("{}").status, 400);
    EXPECT_TRUE(capture.sink().ContainsSubstring(
        Engine::LogType::Warning, "Server: " + std::to_string(std::size(cases) - 10) +
                                      " more lines about short links suppressed"));
    // The longest room name the server accepts still makes a link.
    EXPECT_FALSE(Make(std::string(64, 'r')).empty());
}

// Each address has its own allowance, which refills as the clock moves.
TEST_F(LinksTest, OneAddressMakingTooManyLinksIsHeldBackAlone) {
    Server::LinkLimits limits;
    limits.burst = 3;
    // One link every six seconds, which is where the Retry-After of 6 comes from once the
    // allowance is fully spent.
    limits.perSecond = 1.0 / 6.0;
    Start(limits);
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(Make("R" + std::to_string(i), "127.0.0.2").empty()) << i;
    }
    const Reply flood = Post(prefix + "join/R/end", "127.0.0.2");
    EXPECT_EQ(flood.status, 429);
    EXPECT_EQ(flood.Json().value("error", ""), "rate limited");
    EXPECT_TRUE(flood.HasHeader("Retry-After: 6")) << flood.head;
    // Refused links cost the flooder nothing more, and others are not held back with it.
    EXPECT_EQ(PostBody("{}", "127.0.0.2").status, 400);
    EXPECT_FALSE(Make("R", "127.0.0.3").empty());

    // Three seconds earn back half a link, which is not enough. The next 3.5 seconds bring it to
    // 6.5 / 6, about 1.08: one link can be made and the one after is refused again.
    now += 3'000;
    EXPECT_EQ(Post(prefix + "join/R/end", "127.0.0.2").status, 429);
    now += 3'500;
    EXPECT_FALSE(Make("R", "127.0.0.2").empty());
    EXPECT_EQ(Post(prefix + "join/R/end", "127.0.0.2").status, 429);
    // Three answers of 429 and one of 400; both kinds count as refused.
    EXPECT_EQ(Metrics()["linksRefused"], 4);
}

// A full store refuses new links with 503 until its oldest link reaches the minimum age, and only
// then replaces it. This keeps a burst of new links from pushing out ones that were just handed
// out.
TEST_F(LinksTest, AFullStoreGivesUpItsOldestLinkOnlyPastItsMinimumAge) {
    Server::LinkLimits limits;
    limits.store.capacity = 3;
    limits.store.minAgeToEvictMs = 1000;
    // High enough that the rate limit never answers in place of the full store.
    limits.burst = 100;
    Start(limits);
    std::vector<std::string> codes;
    for (int i = 0; i < 3; ++i) {
        codes.push_back(Make("R" + std::to_string(i)));
        // Spaces the links 100 ms apart, so the first is 300 ms old when the store refuses and the
        // next oldest is only 900 ms old when the first is replaced.
        now += 100;
    }
    const Reply full = Post(prefix + "join/R3/end");
    EXPECT_EQ(full.status, 503);
    EXPECT_FALSE(full.Json().value("error", "").empty());
    now += 700;  // the oldest is 1000 ms old now
    codes.push_back(Make("R3"));
    ASSERT_FALSE(codes.back().empty());
    EXPECT_EQ(Get("/links/" + codes[0]).status, 404);
    // The code at index i belongs to room Ri, including the last one, which took the freed place.
    for (std::size_t i = 1; i < codes.size(); ++i) {
        EXPECT_EQ(Get("/links/" + codes[i]).Json().value("link", ""),
                  Server::InviteLink(prefix, "R" + std::to_string(i)));
    }
    EXPECT_EQ(Metrics()["linksStored"], 3);
}

TEST_F(LinksTest, OtherMethodsAreNotAllowed) {
    Start();
    const std::string code = Make("R");
    // Each string stops after its last header line; the loop adds the Host header and the blank
    // line. The path /l/x holds no valid code, yet it must answer 405 and not 404, so the method
    // is judged before the code.
    for (const std::string& request : std::vector<std::string>{
             "GET /links HTTP/1.1\r\n", "PUT /links HTTP/1.1\r\nContent-Length: 0\r\n",
             "DELETE /links/" + code + " HTTP/1.1\r\n",
             "POST /links/" + code + " HTTP/1.1\r\nContent-Length: 0\r\n",
             "POST /l/" + code + " HTTP/1.1\r\nContent-Length: 0\r\n", "PUT /l/x HTTP/1.1\r\n"}) {
        EXPECT_EQ(Ask(request + "Host: t\r\n\r\n").status, 405) << request;
    }
    // The DELETE and POST requests aimed at this code must have left it alive.
    EXPECT_EQ(Get("/links/" + code).status, 200);
}

// With a public address set, links are accepted and built under that address alone. Its path is
// kept and its trailing slash dropped, so joining on /l/ does not double the slash.
TEST_F(LinksTest, LinksAreMadeUnderThePublicAddress) {
    Start({}, "https://play.example/games/");
    EXPECT_EQ(service->publicUrl(), "https://play.example/games");
    const Reply made = Post("https://play.example/games/volteka/link/join/R/end");
    ASSERT_EQ(made.status, 201);
    const std::string code = made.Json().value("code", "");
    EXPECT_EQ(made.Json().value("shortLink", ""), "https://play.example/games/l/" + code);
    // The address the server listens on is not the one friends are sent to.
    EXPECT_EQ(
        Post("http://127.0.0.1:" + std::to_string(service->port()) + "/volteka/link/join/R/end")
            .status,
        400);
}

// A bad public address is reported by Start returning false and an error in the log; constructing
// the service does not fail.
TEST(LinksSetup, AnAddressLinksCannotBeMadeUnderStopsTheHttpSide) {
    Engine::ScopedLogCapture capture;
    Server::HttpService service([] { return Server::Metrics{}; }, {}, {},
                                {"ftp://play.example", {}, {}});
    EXPECT_FALSE(service.Start("127.0.0.1", 0));
    EXPECT_TRUE(capture.sink().ContainsSubstring(Engine::LogType::Error,
                                                 "cannot make short links under ftp://"));
}

// Accepted addresses come back with the scheme in lower case and no trailing slash. User names,
// queries, fragments, empty path segments and characters that could break out of an HTML attribute
// are refused.
TEST(InviteLinkFormat, PublicAddresses) {
    struct Case {
        const char* url;
        const char* normalized;  // null: refused
    };
    for (const Case& c : {
             Case{"https://play.example", "https://play.example"},
             Case{"https://play.example/", "https://play.example"},
             Case{"HTTPS://play.example:8443/v/", "https://play.example:8443/v"},
             Case{"http://127.0.0.1:5056", "http://127.0.0.1:5056"},
             Case{"http://[::1]:5056", "http://[::1]:5056"},
             Case{"ftp://play.example", nullptr},
             Case{"play.example", nullptr},
             Case{"javascript:alert(1)", nullptr},
             Case{"https://", nullptr},
             Case{"https:///path", nullptr},
             Case{"https://user@play.example", nullptr},
             Case{"https://play.example/?q=1", nullptr},
             Case{"https://play.example/#top", nullptr},
             Case{"https://play.example/a b", nullptr},
             Case{"https://play.example/\"><script>", nullptr},
             Case{"https://play.example//x", nullptr},
             Case{"https://:443", nullptr},
         }) {
        std::string error;
        const auto got = Server::NormalizePublicUrl(c.url, error);
        if (c.normalized == nullptr) {
            EXPECT_FALSE(got) << c.url << " -> " << got.value_or("");
            EXPECT_FALSE(error.empty()) << c.url;
        } else {
            // Folding the error into the compared value makes a wrongly refused address show its
            // reason in the failure message.
            EXPECT_EQ(got.value_or("refused: " + error), c.normalized) << c.url;
        }
    }
    EXPECT_EQ(Server::DefaultPublicUrl("127.0.0.1", 5056), "http://127.0.0.1:5056");
    // An IPv6 host needs brackets, or its colons could not be told from the one before the port.
    EXPECT_EQ(Server::DefaultPublicUrl("::1", 5056), "http://[::1]:5056");
    EXPECT_TRUE(Server::IsLoopbackUrl("http://127.0.0.1:5056"));
    EXPECT_TRUE(Server::IsLoopbackUrl("http://[::1]:5056/x"));
    EXPECT_FALSE(Server::IsLoopbackUrl("http://127.example"));
    EXPECT_FALSE(Server::IsLoopbackUrl("http://0.0.0.0:5056"));
}

// A private room is named by the server; its invite must pass the server's own check.
TEST(InviteLinkFormat, RoomsTheServerNamesCanBeInvitedTo) {
    // The names are random, so many are drawn to catch a character or length that the check would
    // refuse only now and then.
    for (int i = 0; i < 200; ++i) {
        const std::string name = Net::RandomToken();
        EXPECT_TRUE(Server::IsInviteRoomName(name)) << name;
    }
    EXPECT_FALSE(Server::IsInviteRoomName(""));
    EXPECT_FALSE(Server::IsInviteRoomName(std::string(65, 'a')));
}

// Room names and links end up inside HTML, so both must lose any power to add markup.
TEST(InviteLinkFormat, PagesEscapeWhatTheyShow) {
    EXPECT_EQ(Server::HtmlEscape("<a href=\"x\">'&'</a>"),
              "&lt;a href=&quot;x&quot;&gt;&#39;&amp;&#39;&lt;/a&gt;");
    // Encoding works byte by byte with upper-case hex digits, a space becomes %20 and not a plus
    // sign, and a lone byte such as FF is encoded too. Letters, digits and the marks - . _ ~ pass
    // through unchanged.
    EXPECT_EQ(Server::PercentEncode("https://h/a b?c=d&e\"<\xff"),
              "https%3A%2F%2Fh%2Fa%20b%3Fc%3Dd%26e%22%3C%FF");
    EXPECT_EQ(Server::PercentEncode("aZ0-._~"), "aZ0-._~");
    // The room name is shown as text and so is HTML-escaped. The link sits in a quoted href and is
    // percent-encoded, so its quote mark cannot end the attribute.
    const std::string page = Server::InvitePage("<i>R</i>", "x\"><script>y");
    EXPECT_EQ(page.find("<i>"), std::string::npos);
    EXPECT_EQ(page.find("<script"), std::string::npos);
    EXPECT_NE(page.find("&lt;i&gt;R&lt;/i&gt;"), std::string::npos);
    EXPECT_NE(page.find("href=\"volteka://open?link=x%22%3E%3Cscript%3Ey\""), std::string::npos);
}

TEST(LinkStoreTest, ExpiredLinksGoBeforeTheOldestLiveOne) {
    // Room for two links, a lifetime of 100 ms and no minimum age, so a live link may be evicted
    // at once when the store is full.
    Server::LinkStore store({2, 100, 0});
    const auto a = store.Add("a", "A", 0);
    const auto b = store.Add("b", "B", 50);
    ASSERT_TRUE(a && b);
    // a has expired: its place is taken without evicting b.
    const auto c = store.Add("c", "C", 100);
    ASSERT_TRUE(c);
    EXPECT_EQ(store.Find(*a, 100), nullptr);
    ASSERT_NE(store.Find(*b, 100), nullptr);
    EXPECT_EQ(store.Find(*b, 100)->link, "b");
    EXPECT_EQ(store.expired(), 1u);
    EXPECT_EQ(store.evicted(), 0u);
    // Full of live links: the oldest goes.
    const auto d = store.Add("d", "D", 120);
    ASSERT_TRUE(d);
    EXPECT_EQ(store.Find(*b, 120), nullptr);
    EXPECT_NE(store.Find(*c, 120), nullptr);
    EXPECT_EQ(store.evicted(), 1u);
    EXPECT_EQ(store.size(), 2u);
}

// The generator returns the same code twice before changing. The first Add takes it, the second
// Add draws it again, sees the clash and draws a third time, so neither link overwrites the other.
TEST(LinkStoreTest, ACodeThatClashesWithALiveOneIsDrawnAgain) {
    int calls = 0;
    Server::LinkStore store({10, 1000, 0}, [&calls] {
        ++calls;
        return calls <= 2 ? std::string("AAAAAAAAAAAA") : std::string("BBBBBBBBBBBB");
    });
    EXPECT_EQ(store.Add("a", "A", 0).value_or(""), "AAAAAAAAAAAA");
    EXPECT_EQ(store.Add("b", "B", 0).value_or(""), "BBBBBBBBBBBB");
    EXPECT_EQ(store.Find("AAAAAAAAAAAA", 0)->link, "a");
    EXPECT_EQ(store.Find("BBBBBBBBBBBB", 0)->link, "b");
}

// A valid code has exactly twelve characters, letters and digits only; the three refused samples
// are one too short, one with a dash, and one too long.
TEST(LinkCodes, AreFixedLengthAlphanumericAndDistinct) {
    std::set<std::string> seen;
    for (int i = 0; i < 2000; ++i) {
        const std::string code = Server::NewLinkCode();
        ASSERT_TRUE(Server::IsLinkCode(code)) << code;
        seen.insert(code);
    }
    EXPECT_EQ(seen.size(), 2000u);
    EXPECT_FALSE(Server::IsLinkCode("AAAAAAAAAAA"));
    EXPECT_FALSE(Server::IsLinkCode("AAAAAAAAAAA-"));
    EXPECT_FALSE(Server::IsLinkCode("AAAAAAAAAAAAA"));
}

}  // namespace
