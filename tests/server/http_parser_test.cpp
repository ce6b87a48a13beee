/*
 * Feeds requests to an incremental HTTP parser and checks what it reads, what it refuses and how
 * much it holds. The parser takes bytes in pieces of any size and reports how many it used; its
 * state ends in Complete, with the request ready to read, or in Failed, with a status to answer.
 * It then takes nothing more, and after a complete request Reset makes it ready for the next one
 * on the same connection. Tests that depend on a bound pass small limits, so the limit in play can
 * be seen beside the input.
 */
#include <gtest/gtest.h>

#include <string>

#include "server/HttpRequestParser.h"

namespace {

using Server::HttpParserLimits;
using Server::HttpRequestParser;
using State = HttpRequestParser::State;

TEST(HttpRequestParser, ReadsARequestWithItsBodyAndLeavesTheNextOne) {
    HttpRequestParser parser;
    const std::string first =
        "POST /links?x=1 HTTP/1.1\r\nHost: a\r\nContent-Type: application/json\r\n"
        "Content-Length: 7\r\n\r\n{\"a\":1}";
    const std::string next = "GET /health HTTP/1.1\r\nHost: a\r\n\r\n";
    // The count tells the caller where the next request begins, as the parser does not keep the
    // bytes that follow a finished one.
    EXPECT_EQ(parser.Feed(first + next), first.size());
    ASSERT_EQ(parser.state(), State::Complete);
    const auto& req = parser.request();
    EXPECT_EQ(req.method, "POST");
    EXPECT_EQ(req.target, "/links?x=1");
    EXPECT_EQ(req.path, "/links");
    EXPECT_EQ(req.query, "x=1");
    EXPECT_EQ(req.body, "{\"a\":1}");
    ASSERT_NE(req.Header("content-type"), nullptr);
    EXPECT_EQ(*req.Header("content-type"), "application/json");
    EXPECT_TRUE(req.keepAlive);
    // A finished parser takes nothing until Reset, so the request just read cannot be overwritten.
    EXPECT_EQ(parser.Feed(next), 0u);

    parser.Reset();
    EXPECT_EQ(parser.Feed(next), next.size());
    ASSERT_EQ(parser.state(), State::Complete);
    EXPECT_EQ(parser.request().path, "/health");
    EXPECT_TRUE(parser.request().body.empty());
}

TEST(HttpRequestParser, ByteByByteReadsTheSameAsAllAtOnce) {
    // Mixes what is tolerated: an empty line in front, one line ended by a bare newline, and
    // blanks around a header value, which are trimmed.
    const std::string text =
        "\r\nPUT /a HTTP/1.1\nHost: a\r\nX-Value:  spaced out \t\r\nContent-Length: 3\r\n\r\nxyz";
    HttpRequestParser whole;
    whole.Feed(text);
    HttpRequestParser bytes;
    std::size_t used = 0;
    for (char c : text) {
        // Adds up to the whole text only if no single byte is turned down along the way.
        used += bytes.Feed(std::string_view(&c, 1));
    }
    EXPECT_EQ(used, text.size());
    ASSERT_EQ(whole.state(), State::Complete);
    ASSERT_EQ(bytes.state(), State::Complete);
    EXPECT_EQ(bytes.request().headers, whole.request().headers);
    EXPECT_EQ(*bytes.request().Header("x-value"), "spaced out");
    EXPECT_EQ(bytes.request().body, "xyz");
}

TEST(HttpRequestParser, KeepAliveFollowsVersionAndConnectionHeader) {
    struct Case {
        const char* text;
        bool keepAlive;
    };
    // HTTP/1.1 keeps the connection unless "close" is among the Connection values, in any letter
    // case. HTTP/1.0 closes it unless keep-alive is asked for.
    const Case cases[] = {
        {"GET / HTTP/1.1\r\nHost: a\r\n\r\n", true},
        {"GET / HTTP/1.1\r\nHost: a\r\nConnection: Close\r\n\r\n", false},
        {"GET / HTTP/1.1\r\nHost: a\r\nConnection: upgrade, close\r\n\r\n", false},
        {"GET / HTTP/1.0\r\n\r\n", false},
        {"GET / HTTP/1.0\r\nConnection: keep-alive\r\n\r\n", true},
    };
    for (const Case& c : cases) {
        HttpRequestParser parser;
        parser.Feed(c.text);
        ASSERT_EQ(parser.state(), State::Complete) << c.text;
        EXPECT_EQ(parser.request().keepAlive, c.keepAlive) << c.text;
    }
}

TEST(HttpRequestParser, RefusesWhatIsNotAStrictRequest) {
    HttpParserLimits limits;
    limits.maxHeaderBytes = 1024;
    limits.maxHeaderCount = 8;
    limits.maxBodyBytes = 100;
    // Host and eight more make nine headers, one over the limit of 8, though they stay far below
    // the limit in bytes.
    const std::string many = [] {
        std::string s = "GET / HTTP/1.1\r\nHost: a\r\n";
        for (int i = 0; i < 8; ++i) {
            s += "X-" + std::to_string(i) + ": v\r\n";
        }
        return s + "\r\n";
    }();
    struct Case {
        std::string text;
        int status;
    };
    // An overlong request line gives 414 and overlong headers 431. The last row is 1025 empty
    // lines, which count towards the bound although no request line has come. The 23-digit length
    // does not fit 64 bits and must give 413 instead of wrapping round to a small number.
    const Case cases[] = {
        {"GET / HTTP/1.1\r\n\r\n", 400},                        // no Host
        {"GET / HTTP/1.1\r\nHost: a\r\nHost: b\r\n\r\n", 400},  // two
        {"GET  / HTTP/1.1\r\nHost: a\r\n\r\n", 400},
        {"GET / HTTP/1.1 \r\nHost: a\r\n\r\n", 400},
        {"GET http://a/ HTTP/1.1\r\nHost: a\r\n\r\n", 400},
        {"G(T / HTTP/1.1\r\nHost: a\r\n\r\n", 400},
        {"GET /\x01 HTTP/1.1\r\nHost: a\r\n\r\n", 400},
        {"GET / HTTX/1.1\r\nHost: a\r\n\r\n", 400},
        {"GET / HTTP/2.0\r\nHost: a\r\n\r\n", 505},
        {"GET / HTTP/1.2\r\nHost: a\r\n\r\n", 505},
        {"GET / HTTP/1.1\r\nHost: a\r\nNo colon\r\n\r\n", 400},
        {"GET / HTTP/1.1\r\nHost: a\r\nBad Name: v\r\n\r\n", 400},
        {"GET / HTTP/1.1\r\nHost : a\r\n\r\n", 400},
        {"GET / HTTP/1.1\r\nHost: a\r\nX: a\r\n folded\r\n\r\n", 400},
        {"GET / HTTP/1.1\r\nHost: a\r\nX: a\rb\r\n\r\n", 400},
        {std::string("GET / HTTP/1.1\r\nHost: a\r\nX: a") + '\0' + "b\r\n\r\n", 400},
        {"POST / HTTP/1.1\r\nHost: a\r\nContent-Length: 1x\r\n\r\n", 400},
        {"POST / HTTP/1.1\r\nHost: a\r\nContent-Length: -1\r\n\r\n", 400},
        {"POST / HTTP/1.1\r\nHost: a\r\nContent-Length: 3\r\nContent-Length: 4\r\n\r\n", 400},
        {"POST / HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked\r\n\r\n", 501},
        {"POST / HTTP/1.1\r\nHost: a\r\nExpect: magic\r\n\r\n", 417},
        {"POST / HTTP/1.1\r\nHost: a\r\nContent-Length: 101\r\n\r\n", 413},
        {"POST / HTTP/1.1\r\nHost: a\r\nContent-Length: 99999999999999999999999\r\n\r\n", 413},
        {"GET / HTTP/1.1\r\nHost: a\r\nX: " + std::string(1024, 'v') + "\r\n\r\n", 431},
        {many, 431},
        {"GET /" + std::string(1024, 'p') + " HTTP/1.1\r\nHost: a\r\n\r\n", 414},
        {std::string(1025, '\n'), 414},
    };
    for (const Case& c : cases) {
        HttpRequestParser parser(limits);
        parser.Feed(c.text);
        EXPECT_EQ(parser.state(), State::Failed) << c.text;
        EXPECT_EQ(parser.errorStatus(), c.status) << c.text;
        EXPECT_FALSE(parser.errorReason().empty()) << c.text;
        // Whatever the input, a failed parser holds no more than the header limit.
        EXPECT_LE(parser.bufferedBytes(), limits.maxHeaderBytes) << c.text;
    }
}

TEST(HttpRequestParser, TheHeaderBoundHoldsToTheByte) {
    HttpParserLimits limits;
    limits.maxHeaderBytes = 1024;
    const std::string start = "GET / HTTP/1.1\r\nHost: a\r\nX: ";
    // `start` has 28 bytes and the closing line ends have 4, so 992 fill bytes make exactly 1024.
    const std::string filler(limits.maxHeaderBytes - start.size() - 4, 'v');
    HttpRequestParser fits(limits);
    fits.Feed(start + filler + "\r\n\r\n");
    EXPECT_EQ(fits.state(), State::Complete);

    HttpRequestParser over(limits);
    // One more byte, 1025 in all, must fail.
    over.Feed(start + filler + "v\r\n\r\n");
    EXPECT_EQ(over.state(), State::Failed);
    EXPECT_EQ(over.errorStatus(), 431);
}

TEST(HttpRequestParser, AnOversizedBodyIsRefusedBeforeAnyOfItIsKept) {
    HttpParserLimits limits;
    limits.maxBodyBytes = 64 * 1024;
    HttpRequestParser parser(limits);
    const std::string head = "POST /links HTTP/1.1\r\nHost: a\r\nContent-Length: 524288000\r\n\r\n";
    const std::string body(1024 * 1024, 'b');
    // The announced 500 MiB are compared with the limit of 64 KiB as soon as the headers end, so
    // no byte of the body is taken.
    EXPECT_EQ(parser.Feed(head + body), head.size());
    ASSERT_EQ(parser.state(), State::Failed);
    EXPECT_EQ(parser.errorStatus(), 413);
    EXPECT_EQ(parser.refusedBodyBytes(), 524288000u);
    const std::size_t held = parser.bufferedBytes();
    EXPECT_LT(held, head.size());
    // A failed parser takes nothing more, and what it holds does not grow.
    EXPECT_EQ(parser.Feed(body), 0u);
    EXPECT_EQ(parser.bufferedBytes(), held);
    EXPECT_TRUE(parser.request().body.empty());
}

TEST(HttpRequestParser, ExpectContinueIsNotedOnlyForHttp11) {
    HttpRequestParser v11;
    v11.Feed("POST / HTTP/1.1\r\nHost: a\r\nExpect: 100-Continue\r\nContent-Length: 2\r\n\r\n");
    // The headers are done and two body bytes are still to come, which is when a server has to
    // send its 100 Continue.
    EXPECT_EQ(v11.state(), State::Body);
    EXPECT_TRUE(v11.request().expectContinue);
    HttpRequestParser v10;
    // An expectation that is refused with 417 in HTTP/1.1 is ignored in HTTP/1.0, and the request
    // goes on.
    v10.Feed("POST / HTTP/1.0\r\nExpect: whatever\r\nContent-Length: 2\r\n\r\n");
    EXPECT_EQ(v10.state(), State::Body);
    EXPECT_FALSE(v10.request().expectContinue);
}

}  // namespace
