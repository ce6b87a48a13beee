/*
 * Tests the analytics endpoint over real HTTP: events are posted to a running service, then
 * checked by status code, by the lines in the file and by the counters from /metrics. The fixture
 * supplies a temporary folder and a clock that the test moves by hand, so rate limits need no
 * waiting. Start must come before Post and Metrics, which ask the service for its port. A last
 * test reads the same limits from configuration text.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "RawHttpClient.h"
#include "server/AnalyticsService.h"
#include "server/HttpService.h"
#include "server/ServerConfig.h"
#include "testing/WorldFixture.h"

namespace {

using Testing::RawHttpClient;

class AnalyticsTest : public ::testing::Test {
protected:
    void Start(Server::AnalyticsLimits limits = {}, bool collect = true) {
        path = dir.path() / "events.jsonl";
        // An empty path is how collection is switched off.
        Server::AnalyticsOptions options{collect ? path : std::filesystem::path{}, limits,
                                         [this] { return now.load(); }};
        service = std::make_unique<Server::HttpService>(
            [] { return Server::Metrics{}; }, std::filesystem::path{}, Server::HttpServerLimits{},
            Server::LinkOptions{}, options);
        // Port 0 lets the system pick a free one, which the helpers read back from the service.
        ASSERT_TRUE(service->Start("127.0.0.1", 0));
    }

    // Returns the HTTP status, or 0 when connecting or sending failed. The source address matters
    // because the rate limit is kept per address.
    int Post(const std::string& body, const std::string& source = "127.0.0.1",
             std::string* head = nullptr) const {
        RawHttpClient c;
        if (!c.Connect(service->port(), source) ||
            !c.Send("POST /analytics HTTP/1.1\r\nHost: t\r\nContent-Type: application/json\r\n"
                    "Content-Length: " +
                    std::to_string(body.size()) + "\r\n\r\n" + body)) {
            return 0;
        }
        const auto response = c.ReadResponse(10);
        if (head != nullptr && response) {
            *head = *response;
        }
        return RawHttpClient::Status(response);
    }

    nlohmann::json Metrics() const {
        RawHttpClient c;
        if (!c.Connect(service->port(), "127.0.0.1") ||
            !c.Send("GET /metrics HTTP/1.1\r\nHost: t\r\n\r\n")) {
            return {};
        }
        const auto response = c.ReadResponse(10);
        // Parsing without exceptions turns a bad body into a discarded value, so the caller's
        // comparison fails instead of the test throwing.
        return response ? nlohmann::json::parse(RawHttpClient::Body(*response), nullptr, false)
                        : nlohmann::json();
    }

    // A missing file gives an empty list. A line that isn't JSON still takes a place in the
    // result, so size() counts lines written, valid or not.
    std::vector<nlohmann::json> Stored() const {
        std::vector<nlohmann::json> lines;
        std::ifstream in(path);
        for (std::string line; std::getline(in, line);) {
            lines.push_back(nlohmann::json::parse(line, nullptr, false));
        }
        return lines;
    }

    Engine::ScopedLogCapture capture;
    Testing::TempDir dir;
    std::filesystem::path path;
    // Milliseconds, as the flood test shows. Atomic so that the service may read it from another
    // thread while the test changes it.
    std::atomic<std::int64_t> now{1'000'000};
    // Declared last and so destroyed first, while the clock its callback reads and the folder
    // still exist.
    std::unique_ptr<Server::HttpService> service;
};

TEST_F(AnalyticsTest, EventsAreAppendedAsJsonLinesAndCounted) {
    Start();
    EXPECT_EQ(Post(R"({"event": "OnGameStarted", "data": {"arg0": 4, "arg1": 0}})"), 202);
    EXPECT_EQ(Post(R"({"event": "Reboot.OnlineQuick.Fail"})"), 202);
    const std::vector<nlohmann::json> lines = Stored();
    // The indexing below needs both lines, so a wrong count ends the test here.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]["event"], "OnGameStarted");
    EXPECT_EQ(lines[0]["data"], (nlohmann::json{{"arg0", 4}, {"arg1", 0}}));
    EXPECT_TRUE(lines[0]["received"].is_number_integer());
    EXPECT_EQ(lines[1]["event"], "Reboot.OnlineQuick.Fail");
    EXPECT_FALSE(lines[1].contains("data"));
    EXPECT_EQ(Metrics()["analyticsAccepted"], 2);
}

TEST_F(AnalyticsTest, OversizeAndMalformedEventsAreRefusedAndNothingIsStored) {
    Server::AnalyticsLimits limits;
    limits.maxBodyBytes = 256;
    Start(limits);
    const std::string big =
        R"({"event": "OnGameStarted", "data": {"arg0": ")" + std::string(300, 'x') + "\"}}";
    EXPECT_EQ(Post(big), 413);
    // Beyond broken JSON, these cover a missing, empty or ill-formed event name, an unknown
    // argument, nested or fractional values, data that is no object and an extra key. In the raw
    // string, \n stays a JSON escape: the text is valid and the decoded name holds the line break.
    const char* malformed[] = {
        "not json",
        "[1, 2]",
        R"({"data": {"arg0": 1}})",
        R"({"event": ""})",
        R"({"event": "has space"})",
        R"({"event": "line\nbreak"})",
        R"({"event": "E", "data": {"arg2": 1}})",
        R"({"event": "E", "data": {"arg0": {"nested": 1}}})",
        R"({"event": "E", "data": {"arg0": 1.5}})",
        R"({"event": "E", "data": [1]})",
        R"({"event": "E", "extra": 1})",
    };
    for (const char* body : malformed) {
        EXPECT_EQ(Post(body), 400) << body;
    }
    EXPECT_TRUE(Stored().empty());
    const nlohmann::json metrics = Metrics();
    EXPECT_EQ(metrics["analyticsOversize"], 1);
    EXPECT_EQ(metrics["analyticsMalformed"], std::size(malformed));
    // Refused sums both reasons: 1 oversize and 11 malformed make 12.
    EXPECT_EQ(metrics["analyticsRefused"], 1 + std::size(malformed));
    EXPECT_EQ(metrics["analyticsAccepted"], 0);
}

TEST_F(AnalyticsTest, AFloodingAddressIsHeldBackAlone) {
    Server::AnalyticsLimits limits;
    limits.perSecond = 2;
    limits.burst = 5;
    Start(limits);
    const std::string event = R"({"event": "OnNotifyInterstitialOpportunity"})";
    // The burst of 5 is used up here without the clock moving, so the sixth post is refused.
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(Post(event, "127.0.0.2"), 202) << i;
    }
    std::string head;
    EXPECT_EQ(Post(event, "127.0.0.2", &head), 429);
    EXPECT_NE(head.find("Retry-After: 1"), std::string::npos) << head;
    EXPECT_EQ(Post(event, "127.0.0.3"), 202);  // another address is not held back with it
    // One second at 2 per second gives back two posts, and the third is refused again.
    now += 1'000;
    EXPECT_EQ(Post(event, "127.0.0.2"), 202);
    EXPECT_EQ(Post(event, "127.0.0.2"), 202);
    EXPECT_EQ(Post(event, "127.0.0.2"), 429);
    // Stored are 5 from the burst, 1 from the other address and 2 after the pause.
    EXPECT_EQ(Stored().size(), 8u);
    EXPECT_EQ(Metrics()["analyticsRateLimited"], 2);
}

TEST_F(AnalyticsTest, WithoutAFileNothingIsCollected) {
    Start({}, false);
    EXPECT_EQ(Post(R"({"event": "OnPlayOfflineDone"})"), 404);
}

TEST_F(AnalyticsTest, AnUnwritableFileIsReportedAndTheServerGoesOn) {
    // Built by hand because Start would set path to a file in the existing folder. Here the parent
    // folder is absent, so the write fails.
    path = dir.path() / "missing-folder" / "events.jsonl";
    Server::AnalyticsOptions options{path, {}, [this] { return now.load(); }};
    service = std::make_unique<Server::HttpService>(
        [] { return Server::Metrics{}; }, std::filesystem::path{}, Server::HttpServerLimits{},
        Server::LinkOptions{}, options);
    ASSERT_TRUE(service->Start("127.0.0.1", 0));
    EXPECT_EQ(Post(R"({"event": "OnPlayOfflineDone"})"), 503);
    EXPECT_EQ(Metrics()["analyticsWriteFailures"], 1);
    // Once the folder exists the same running service stores events again. The single line shows
    // that the event answered with 503 was not kept for later.
    std::filesystem::create_directories(path.parent_path());
    EXPECT_EQ(Post(R"({"event": "OnPlayOfflineDone"})"), 202);
    EXPECT_EQ(Stored().size(), 1u);
}

TEST(AnalyticsConfig, FileAndLimitsAreRead) {
    std::string error;
    const auto config = Server::ServerConfig::FromJsonText(
        R"({"analyticsPath": "/tmp/a.jsonl", "limits": {"analyticsMaxBodyBytes": 512,
            "analyticsPerSecond": 1, "analyticsBurst": 4}})",
        error);
    ASSERT_TRUE(config) << error;
    EXPECT_EQ(config->analyticsPath, "/tmp/a.jsonl");
    EXPECT_EQ(config->limits.analytics.maxBodyBytes, 512);
    EXPECT_EQ(config->limits.analytics.burst, 4);
    // A body limit of 1000000 is out of range, and a path that isn't a string is refused too:
    // either makes the whole configuration fail.
    EXPECT_FALSE(Server::ServerConfig::FromJsonText(
        R"({"limits": {"analyticsMaxBodyBytes": 1000000}})", error));
    EXPECT_FALSE(Server::ServerConfig::FromJsonText(R"({"analyticsPath": 3})", error));
}

}  // namespace
