/*
 * Runs the HTTP side of the server on a free local port and checks its answers, its connection
 * limits and its log. Simple requests go through a ready-made client; the others use a raw socket
 * client, so that requests can be malformed, left half sent or sent from different loopback
 * addresses. Such tests hold connections open, wait for the service's counters to reach a value
 * and then look at which connections were closed. Where a test reads the log for the service's
 * lines about clients, it stops the service first.
 */
#include <gtest/gtest.h>
#include <httplib.h>
#include <poll.h>
#include <sys/resource.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "RawHttpClient.h"
#include "server/HttpService.h"
#include "server/ServerConfig.h"
#include "testing/WorldFixture.h"

namespace {

using Testing::RawHttpClient;

constexpr const char* kHealth = "GET /health HTTP/1.1\r\nHost: t\r\n\r\n";

// The members are destroyed in reverse order, so the client and the service go before the metrics
// and the directory they use.
class HttpTest : public ::testing::Test {
protected:
    // The metrics are filled in first because the service reads them through the callback. Port 0
    // lets the system choose a free port, so `port()` can be asked only after the start. An empty
    // `config` means that there is no document to serve.
    void Start(std::filesystem::path config, Server::HttpServerLimits limits = {}) {
        metrics.rooms = 3;
        metrics.players = 7;
        metrics.droppedMalformed = 2;
        service = std::make_unique<Server::HttpService>([this] { return metrics; },
                                                        std::move(config), limits);
        ASSERT_TRUE(service->Start("127.0.0.1", 0));
        client = std::make_unique<httplib::Client>("127.0.0.1", service->port());
        client->set_read_timeout(5, 0);
    }
    Engine::ScopedLogCapture capture;
    Testing::TempDir dir;
    Server::Metrics metrics;
    std::unique_ptr<Server::HttpService> service;
    std::unique_ptr<httplib::Client> client;
};

TEST_F(HttpTest, HealthAndMetricsAnswerJson) {
    Start({});
    auto health = client->Get("/health");
    ASSERT_TRUE(health);
    EXPECT_EQ(health->status, 200);
    EXPECT_EQ(nlohmann::json::parse(health->body)["status"], "ok");

    auto m = client->Get("/metrics");
    ASSERT_TRUE(m);
    const auto j = nlohmann::json::parse(m->body);
    EXPECT_EQ(j["rooms"], 3);
    EXPECT_EQ(j["players"], 7);
    EXPECT_EQ(j["drops"]["malformed"], 2);
    EXPECT_TRUE(j.contains("messagesInPerSecond"));
    EXPECT_TRUE(j.contains("messagesOutPerSecond"));

    // A path the service does not know gets a proper 404, not a dropped connection.
    auto missing = client->Get("/nothing");
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->status, 404);
}

TEST_F(HttpTest, ConfigServesTheFileAsItIsNow) {
    const auto path = dir.path() / "remote.json";
    std::ofstream(path) << R"({"OnlineMinPlayersOverride": 3})";
    Start(path);
    auto first = client->Get("/config");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->status, 200);
    EXPECT_EQ(nlohmann::json::parse(first->body)["OnlineMinPlayersOverride"], 3);

    // The service keeps running while the file changes, so the new value shows that the file is
    // read anew for a request. The temporary stream closes at the end of the statement, so the
    // text is on disk before the next Get.
    std::ofstream(path) << R"({"OnlineMinPlayersOverride": 5})";
    auto second = client->Get("/config");
    ASSERT_TRUE(second);
    EXPECT_EQ(nlohmann::json::parse(second->body)["OnlineMinPlayersOverride"], 5);

    std::ofstream(path) << "{broken";
    auto broken = client->Get("/config");
    ASSERT_TRUE(broken);
    // 503 says that the document is there but cannot be served at the moment; without a configured
    // file the answer is 404, as the next test shows.
    EXPECT_EQ(broken->status, 503);
    EXPECT_TRUE(capture.sink().ContainsSubstring(Engine::LogType::Error, ": not valid JSON"));

    // Valid JSON that no client can read settings from.
    std::ofstream(path) << "[1, 2]";
    auto list = client->Get("/config");
    ASSERT_TRUE(list);
    EXPECT_EQ(list->status, 503);
    EXPECT_TRUE(capture.sink().ContainsSubstring(Engine::LogType::Error, ": not a JSON object"));
}

TEST_F(HttpTest, ConfigWithoutADocumentIsNotFound) {
    Start({});
    auto res = client->Get("/config");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 404);
}

// A fresh connection from `source` sends `request`; the answer's status, or 0 without one.
int Ask(int port, const std::string& source = "127.0.0.1", const std::string& request = kHealth) {
    RawHttpClient c;
    // The source address matters because connections are limited by address. Linux lets a socket
    // use any 127.x.x.x address, so one machine can play many clients.
    if (!c.Connect(port, source) || !c.Send(request)) {
        return 0;
    }
    return RawHttpClient::Status(c.ReadResponse(10));
}

// Looks every 5 milliseconds and gives up with false after `seconds`. The condition is tested
// before the clock, so one that already holds succeeds at once.
bool WaitUntil(const std::function<bool()>& done, double seconds = 10) {
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(static_cast<int>(seconds * 1000));
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Neither closed nor answered: the server still holds the connection open.
bool StillOpen(const RawHttpClient& c) {
    // With a timeout of 0, poll returns 0 if nothing is pending. An answer, a close and an error
    // would each make it return 1.
    pollfd p{c.fd(), POLLIN, 0};
    return poll(&p, 1, 0) == 0;
}

TEST_F(HttpTest, KeepAliveAnswersInOrderHeadAndWrongMethods) {
    Start({});
    RawHttpClient c;
    ASSERT_TRUE(c.Connect(service->port()));
    // Both requests go out in one send, so the second is already waiting while the first is
    // answered.
    ASSERT_TRUE(c.Send(std::string(kHealth) + "GET /metrics HTTP/1.1\r\nHost: t\r\n\r\n"));
    const auto health = c.ReadResponse();
    const auto m = c.ReadResponse();
    ASSERT_EQ(RawHttpClient::Status(health), 200);
    EXPECT_EQ(nlohmann::json::parse(RawHttpClient::Body(*health))["status"], "ok");
    ASSERT_EQ(RawHttpClient::Status(m), 200);
    EXPECT_EQ(nlohmann::json::parse(RawHttpClient::Body(*m))["rooms"], 3);

    ASSERT_TRUE(c.Send("HEAD /health HTTP/1.1\r\nHost: t\r\n\r\n"));
    // A HEAD answer announces the length of a body that does not follow, so the reader is told
    // with `true` not to wait for one.
    const std::string head = c.ReadResponse(5, true).value_or("");
    EXPECT_EQ(RawHttpClient::Status(head), 200);
    EXPECT_NE(head.find("Content-Length: "), std::string::npos);
    EXPECT_TRUE(RawHttpClient::Body(head).empty());

    // The two body bytes must be consumed along with the refused request, or the GET below would
    // begin with "hi" on this same connection.
    ASSERT_TRUE(c.Send("POST /health HTTP/1.1\r\nHost: t\r\nContent-Length: 2\r\n\r\nhi"));
    const std::string post = c.ReadResponse().value_or("");
    EXPECT_EQ(RawHttpClient::Status(post), 405);
    EXPECT_NE(post.find("Allow: GET, HEAD\r\n"), std::string::npos);

    ASSERT_TRUE(c.Send("GET /health HTTP/1.1\r\nHost: t\r\nConnection: close\r\n\r\n"));
    EXPECT_EQ(RawHttpClient::Status(c.ReadResponse()), 200);
    EXPECT_TRUE(c.WaitClosed());
}

TEST_F(HttpTest, AnOversizedBodyIsRefusedWithoutBeingRead) {
    Start({});
    RawHttpClient c;
    ASSERT_TRUE(c.Connect(service->port()));
    ASSERT_TRUE(c.Send("POST /health HTTP/1.1\r\nHost: t\r\nContent-Length: 524288000\r\n\r\n"));
    // Less than the server drains after its answer: more would be cut off by a reset that can
    // take the unread answer with it.
    ASSERT_TRUE(c.Send(std::string(128 * 1024, 'b')));
    EXPECT_EQ(RawHttpClient::Status(c.ReadResponse()), 413);
    EXPECT_TRUE(c.WaitClosed());
    // 128 KiB were sent, yet the parser's buffer stayed under 1 KiB, so the body was thrown away
    // and not collected.
    EXPECT_LT(service->stats().largestParserBuffer, 1024u);

    // Told beforehand, the client learns without sending a byte of it; one within the limit is
    // asked for.
    RawHttpClient told;
    ASSERT_TRUE(told.Connect(service->port()));
    ASSERT_TRUE(
        told.Send("POST /health HTTP/1.1\r\nHost: t\r\nExpect: 100-continue\r\n"
                  "Content-Length: 524288000\r\n\r\n"));
    EXPECT_EQ(RawHttpClient::Status(told.ReadResponse()), 413);
    RawHttpClient asked;
    ASSERT_TRUE(asked.Connect(service->port()));
    ASSERT_TRUE(
        asked.Send("POST /health HTTP/1.1\r\nHost: t\r\nExpect: 100-continue\r\n"
                   "Content-Length: 2\r\n\r\n"));
    // 100 is an interim answer that asks for the body. The final one, 405, comes once the two
    // bytes have arrived, since the path does not take POST.
    EXPECT_EQ(RawHttpClient::Status(asked.ReadResponse()), 100);
    ASSERT_TRUE(asked.Send("hi"));
    EXPECT_EQ(RawHttpClient::Status(asked.ReadResponse()), 405);

    // Stopped first, so that the service is done writing when the log is read.
    service->Stop();
    EXPECT_TRUE(capture.sink().ContainsSubstring(
        Engine::LogType::Warning,
        "Server: refused an HTTP request from 127.0.0.1 (413): the body is over the limit of "
        "65536 bytes (524288000 announced)"));
}

TEST_F(HttpTest, MalformedRequestsAreAnsweredThenClosedAndTheirLogLinesLimited) {
    Start({});
    struct Case {
        std::string bytes;
        int status;
    };
    const Case cases[] = {
        {"GET /health HTTP/1.1\r\nHost: t\r\nX-Big: " + std::string(9000, 'v') + "\r\n\r\n", 431},
        {"GET /" + std::string(9000, 'p') + " HTTP/1.1\r\n", 414},
        {"POST /health HTTP/1.1\r\nHost: t\r\nTransfer-Encoding: "
         "chunked\r\n\r\n2\r\nhi\r\n0\r\n\r\n",
         501},
        {"PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n", 400},
        {std::string("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03\r\n", 13), 400},
        {"GET /health HTTP/1.1\r\nHost: t\r\n\tfolded\r\n\r\n", 400},
    };
    for (const Case& c : cases) {
        RawHttpClient client;
        ASSERT_TRUE(client.Connect(service->port()));
        // The result is not checked, because the server may answer and close before the whole
        // request has been sent.
        client.Send(c.bytes);
        EXPECT_EQ(RawHttpClient::Status(client.ReadResponse()), c.status) << c.bytes.substr(0, 40);
        EXPECT_TRUE(client.WaitClosed()) << c.bytes.substr(0, 40);
    }
    const int flood = 100;
    for (int i = 0; i < flood; ++i) {
        RawHttpClient client;
        ASSERT_TRUE(client.Connect(service->port()));
        client.Send("BAD\r\n");
        EXPECT_EQ(RawHttpClient::Status(client.ReadResponse()), 400);
    }
    // An ordinary request is still answered after more than a hundred refusals from the same
    // address.
    EXPECT_EQ(Ask(service->port()), 200);
    service->Stop();
    int refusals = 0;
    for (const std::string& line : capture.sink().Lines(Engine::LogType::Warning)) {
        refusals += line.starts_with("Server: refused an HTTP request from 127.0.0.1 (") ? 1 : 0;
    }
    // 106 requests were refused. Some lines must be there to show what happened, but fewer than
    // the flood, with a line that tells of the rest.
    EXPECT_GE(refusals, 10);
    EXPECT_LT(refusals, flood);
    EXPECT_TRUE(capture.sink().ContainsSubstring(Engine::LogType::Warning,
                                                 "more lines about HTTP clients suppressed"));
}

TEST_F(HttpTest, ConnectionsBeyondThePerAddressBoundAreRefused) {
    Server::HttpServerLimits limits;
    limits.maxConnectionsPerAddress = 4;
    Start({}, limits);
    std::vector<RawHttpClient> held(4);
    for (RawHttpClient& c : held) {
        // Each connection gets an answer before the next one is made, so the four are known to be
        // counted when the fifth arrives.
        ASSERT_TRUE(c.Connect(service->port()));
        ASSERT_TRUE(c.Send(kHealth));
        ASSERT_EQ(RawHttpClient::Status(c.ReadResponse()), 200);
    }
    RawHttpClient over;
    ASSERT_TRUE(over.Connect(service->port()));
    // The refusal comes without a request having been sent, as the connection itself is one too
    // many.
    EXPECT_EQ(RawHttpClient::Status(over.ReadResponse()), 429);
    EXPECT_TRUE(over.WaitClosed());
    EXPECT_EQ(service->stats().refusedPerAddress, 1u);
    for (RawHttpClient& c : held) {
        EXPECT_TRUE(StillOpen(c));
    }

    // The bound belongs to one address, so a neighbour still gets in.
    EXPECT_EQ(Ask(service->port(), "127.0.0.2"), 200);
    // A place given back is free again once the server has seen it go.
    held.pop_back();
    // The client closes at once, but the server notices a little later; connecting before that
    // could still be refused.
    EXPECT_TRUE(WaitUntil([&] { return service->stats().connections == 3; }));
    EXPECT_EQ(Ask(service->port()), 200);
}

TEST_F(HttpTest, AtTheConnectionBoundTheQuietestMakesRoom) {
    Server::HttpServerLimits limits;
    limits.maxConnections = 8;
    limits.maxConnectionsPerAddress = 8;
    // A minute each, so that a connection closed in this test was closed to make room and not by a
    // timeout.
    limits.idleTimeoutMs = 60'000;
    limits.readTimeoutMs = 60'000;
    Start({}, limits);
    // Oldest first: one idle since it came, one that has sent half a request, six that had an
    // answer and wait on.
    std::vector<RawHttpClient> held(8);
    for (std::size_t i = 0; i < held.size(); ++i) {
        ASSERT_TRUE(held[i].Connect(service->port()));
        if (i == 1) {
            ASSERT_TRUE(held[i].Send("GET /health HTTP/1.1\r\n"));
        } else if (i > 1) {
            ASSERT_TRUE(held[i].Send(kHealth));
            ASSERT_EQ(RawHttpClient::Status(held[i].ReadResponse()), 200);
        }
        // Waiting for the count after each one fixes the order of arrival, on which the choice
        // below depends.
        ASSERT_TRUE(WaitUntil([&] { return service->stats().connections == int(i) + 1; }));
    }
    // The ninth connection is one over the bound of 8, so the one that has been silent longest has
    // to go.
    EXPECT_EQ(Ask(service->port(), "127.0.0.2"), 200);
    EXPECT_TRUE(held[0].WaitClosed());
    EXPECT_EQ(service->stats().evicted, 1u);
    for (std::size_t i = 1; i < held.size(); ++i) {
        EXPECT_TRUE(StillOpen(held[i])) << i;
    }
    // Full again: idle ones go before a request under way.
    ASSERT_TRUE(WaitUntil([&] { return service->stats().connections == 7; }));
    RawHttpClient late;
    ASSERT_TRUE(late.Connect(service->port(), "127.0.0.3"));
    ASSERT_TRUE(WaitUntil([&] { return service->stats().connections == 8; }));
    EXPECT_EQ(Ask(service->port(), "127.0.0.2"), 200);
    // `held[2]` has been idle longest. `held[1]` is older but in the middle of a request, and
    // `late` has only just come.
    EXPECT_TRUE(held[2].WaitClosed());
    EXPECT_TRUE(StillOpen(held[1]));
    EXPECT_TRUE(StillOpen(late));
}

TEST_F(HttpTest, IdleAndSlowConnectionsAreClosedAfterTheirTimeouts) {
    Server::HttpServerLimits limits;
    // The read limit is the longer one, so a client that keeps sending can pass the idle limit and
    // still meet the read limit.
    limits.idleTimeoutMs = 200;
    limits.readTimeoutMs = 400;
    Start({}, limits);
    RawHttpClient silent;
    ASSERT_TRUE(silent.Connect(service->port()));
    RawHttpClient kept;
    ASSERT_TRUE(kept.Connect(service->port()));
    ASSERT_TRUE(kept.Send(kHealth));
    EXPECT_EQ(RawHttpClient::Status(kept.ReadResponse()), 200);
    EXPECT_TRUE(silent.WaitClosed());
    // An answered connection falls under the idle limit again, just like one that never spoke.
    EXPECT_TRUE(kept.WaitClosed());

    // A header line well within the idle time each, but the request never ends.
    RawHttpClient slow;
    ASSERT_TRUE(slow.Connect(service->port()));
    ASSERT_TRUE(slow.Send("GET /health HTTP/1.1\r\nHost: t\r\n"));
    std::optional<std::string> answer;
    // A line about every 50 ms stays clear of the 200 ms idle limit, so the 400 ms for the whole
    // request must end it, after some eight lines. The bound of 100 rounds keeps the test from
    // hanging.
    for (int i = 0; i < 100 && !answer; ++i) {
        slow.Send("X-Slow-" + std::to_string(i) + ": v\r\n");
        answer = slow.ReadResponse(0.05);
    }
    EXPECT_EQ(RawHttpClient::Status(answer), 408);
    EXPECT_TRUE(slow.WaitClosed());
    service->Stop();
    EXPECT_TRUE(capture.sink().ContainsSubstring(
        Engine::LogType::Warning, "Server: HTTP client 127.0.0.1 did not finish its request"));
}

TEST_F(HttpTest, HealthAnswersWhileSlowAndIdleClientsHoldTheSide) {
    // Both ends of every connection live in this process.
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    // Raises the soft limit to 4096 if the hard limit allows it, and never lowers it.
    files.rlim_cur = std::max<rlim_t>(files.rlim_cur, std::min<rlim_t>(files.rlim_max, 4096));
    setrlimit(RLIMIT_NOFILE, &files);
    const int slowCount = 64;
    // A connection takes two descriptors, hence the half; 300 are kept back for other uses. With
    // 4096 that gives 1684, capped at 1000; with 1024 it gives 148, still enough for the check
    // below.
    const int idleCount = std::min(1000, static_cast<int>(files.rlim_cur) / 2 - 300 - slowCount);
    ASSERT_GT(idleCount, 100) << "too few file descriptors";

    Server::HttpServerLimits limits;
    limits.idleTimeoutMs = 120'000;
    limits.readTimeoutMs = 120'000;
    const auto path = dir.path() / "remote.json";
    std::ofstream(path) << R"({"OnlineStartMatchDuration": 3})";
    Start(path, limits);
    // Eight a source address, each below the per-address bound.
    auto source = [](int block, int i) {
        return "127.0." + std::to_string(block) + "." + std::to_string(2 + i / 8);
    };
    std::vector<RawHttpClient> idle(static_cast<std::size_t>(idleCount));
    for (int i = 0; i < idleCount; ++i) {
        ASSERT_TRUE(idle[static_cast<std::size_t>(i)].Connect(service->port(), source(1, i))) << i;
    }
    std::vector<RawHttpClient> slow(slowCount);
    for (int i = 0; i < slowCount; ++i) {
        ASSERT_TRUE(slow[static_cast<std::size_t>(i)].Connect(service->port(), source(2, i)));
        ASSERT_TRUE(slow[static_cast<std::size_t>(i)].Send("GET /health HTTP/1.1\r\nHost: t\r\n"));
    }
    const auto total = static_cast<std::uint64_t>(idleCount + slowCount);
    // Waits for the number accepted, not the number open, since the server may already have closed
    // idle ones to stay within its bound.
    ASSERT_TRUE(WaitUntil([&] { return service->stats().accepted >= total; }, 30));

    for (int round = 0; round < 10; ++round) {
        for (RawHttpClient& c : slow) {
            // One more header line keeps the request under way without finishing it.
            c.Send("X-Round-" + std::to_string(round) + ": v\r\n");
        }
        EXPECT_EQ(Ask(service->port()), 200) << round;
        EXPECT_EQ(Ask(service->port(), "127.0.0.1", "GET /config HTTP/1.1\r\nHost: t\r\n\r\n"), 200)
            << round;
    }
    // Still held: every slow client, and all but the idle ones that made room.
    for (const RawHttpClient& c : slow) {
        EXPECT_TRUE(StillOpen(c));
    }
    // The bound may be below the number of clients. One less is allowed because an idle connection
    // may have gone for the last Ask, whose own connection has closed since.
    EXPECT_GE(service->stats().connections,
              std::min<int>(static_cast<int>(total), limits.maxConnections) - 1);
}

TEST(HttpLimitsConfig, TheHttpLimitsAreReadAndBounded) {
    std::string error;
    const auto config = Server::ServerConfig::FromJsonText(
        R"({"limits": {"httpMaxConnections": 300, "httpMaxConnectionsPerAddress": 5,
            "httpReadTimeoutMs": 2000, "httpWriteTimeoutMs": 3000, "httpIdleTimeoutMs": 4000,
            "httpMaxHeaderBytes": 4096, "httpMaxBodyBytes": 1000}})",
        error);
    ASSERT_TRUE(config) << error;
    const Server::HttpServerLimits& h = config->limits.http;
    EXPECT_EQ(h.maxConnections, 300);
    EXPECT_EQ(h.maxConnectionsPerAddress, 5);
    EXPECT_EQ(h.readTimeoutMs, 2000);
    EXPECT_EQ(h.writeTimeoutMs, 3000);
    EXPECT_EQ(h.idleTimeoutMs, 4000);
    EXPECT_EQ(h.parser.maxHeaderBytes, 4096u);
    EXPECT_EQ(h.parser.maxBodyBytes, 1000u);

    // Most rows lie just outside a range or have the wrong type. The row with 10 and 11 has values
    // that are fine alone, but one address may not be allowed more than the total. The last row is
    // a key that does not exist, so a misspelt setting is reported instead of ignored.
    const char* refused[] = {
        R"({"httpMaxConnections": 0})",
        R"({"httpMaxConnections": 65537})",
        R"({"httpMaxConnectionsPerAddress": 0})",
        R"({"httpMaxConnections": 10, "httpMaxConnectionsPerAddress": 11})",
        R"({"httpReadTimeoutMs": 99})",
        R"({"httpWriteTimeoutMs": 600001})",
        R"({"httpIdleTimeoutMs": -5})",
        R"({"httpIdleTimeoutMs": "5000"})",
        R"({"httpMaxHeaderBytes": 1023})",
        R"({"httpMaxHeaderBytes": 1048577})",
        R"({"httpMaxBodyBytes": 67108865})",
        R"({"httpMaxBodyBytes": 1.5})",
        R"({"httpTimeoutMs": 1000})",
    };
    for (const char* limits : refused) {
        std::string why;
        EXPECT_FALSE(
            Server::ServerConfig::FromJsonText(std::string(R"({"limits": )") + limits + "}", why))
            << limits;
        // A refusal must come with a reason for whoever wrote the configuration.
        EXPECT_FALSE(why.empty()) << limits;
    }
}

}  // namespace
