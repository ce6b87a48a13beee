#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/Log.h"
#include "services/Analytics.h"
#include "testing/WorldFixture.h"

namespace {

namespace Analytics = Services::Analytics;

// POST /analytics on an ephemeral loopback port, keeping every body.
class AnalyticsServer {
public:
    AnalyticsServer() {
        server_.Post("/analytics", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(mutex_);
            bodies_.push_back(req.body);
            res.status = 202;
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!server_.is_running() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    ~AnalyticsServer() { Stop(); }
    void Stop() {
        if (thread_.joinable()) {
            server_.stop();
            thread_.join();
        }
    }
    Services::HttpUrl Url() const {
        Services::HttpUrl url;
        url.host = "127.0.0.1";
        url.port = static_cast<std::uint16_t>(port_);
        url.path = "/analytics";
        return url;
    }
    std::vector<std::string> bodies() {
        std::lock_guard lock(mutex_);
        return bodies_;
    }

private:
    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
    std::mutex mutex_;
    std::vector<std::string> bodies_;
};

std::vector<std::string> Lines(const std::filesystem::path& file) {
    std::vector<std::string> lines;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

class AnalyticsTest : public ::testing::Test {
protected:
    ~AnalyticsTest() override {
        Analytics::Stop();
        Analytics::SetEndpoint(std::nullopt);
    }
    Engine::ScopedLogCapture capture;
    Testing::TempDir dir;
};

TEST_F(AnalyticsTest, EventsAreJsonLinesAndOnlineOnesArePosted) {
    AnalyticsServer server;
    const std::filesystem::path file = dir.path() / "data" / "analytics.jsonl";
    Analytics::Start(file);
    Analytics::SetEndpoint(server.Url());
    Analytics::Send("OnPlayOfflineDone", {}, false);
    Analytics::Send("OnGameStarted.Online", {{"arg0", 3LL}, {"arg1", 7LL}}, true);
    Analytics::Send("Reboot.OnlineQuick.Fail", {{"arg0", std::string("a\"b")}}, false);
    Analytics::Flush();
    EXPECT_EQ(Lines(file), (std::vector<std::string>{
                               R"({"event":"OnPlayOfflineDone"})",
                               R"({"data":{"arg0":3,"arg1":7},"event":"OnGameStarted.Online"})",
                               R"({"data":{"arg0":"a\"b"},"event":"Reboot.OnlineQuick.Fail"})",
                           }));
    EXPECT_EQ(
        server.bodies(),
        std::vector<std::string>{R"({"data":{"arg0":3,"arg1":7},"event":"OnGameStarted.Online"})"});
    const Analytics::Stats stats = Analytics::GetStats();
    EXPECT_EQ(stats.written, 3u);
    EXPECT_EQ(stats.posted, 1u);
    EXPECT_EQ(stats.postFailures, 0u);

    // A later run appends.
    Analytics::Stop();
    EXPECT_FALSE(Analytics::Running());
    Analytics::Send("Lost", {}, false);  // not running: nothing queued
    Analytics::Start(file);
    Analytics::Send("OnNotifyInterstitialOpportunity", {}, false);
    Analytics::Flush();
    EXPECT_EQ(Lines(file).size(), 4u);
}

TEST_F(AnalyticsTest, AnUnwritableFileAndAnUnreachableServerLoseOnlyTheEvents) {
    AnalyticsServer server;
    const Services::HttpUrl url = server.Url();
    server.Stop();  // nothing listens there any more
    // A folder where the file should be: every write fails.
    const std::filesystem::path file = dir.path() / "analytics.jsonl";
    std::filesystem::create_directories(file);
    Analytics::Start(file);
    Analytics::SetEndpoint(url);
    for (int i = 0; i < 3; ++i) {
        Analytics::Send("OnGameLevelCompleted.Online", {}, true);
    }
    Analytics::Flush();
    const Analytics::Stats stats = Analytics::GetStats();
    EXPECT_EQ(stats.writeFailures, 3u);
    EXPECT_EQ(stats.postFailures, 3u);
    EXPECT_EQ(stats.written + stats.posted, 0u);
    // Told once, not for every event.
    EXPECT_EQ(capture.sink().Count(Engine::LogType::Warning,
                                   "Analytics: cannot write " + file.string() +
                                       "; events are lost until it can be written"),
              1);
    EXPECT_TRUE(
        capture.sink().ContainsSubstring(Engine::LogType::Warning, "Analytics: cannot post to "));
}

TEST_F(AnalyticsTest, AFullQueueDropsTheOldest) {
    AnalyticsServer server;
    const std::filesystem::path file = dir.path() / "analytics.jsonl";
    Analytics::Start(file);
    // Posts hold the worker, so the queue fills behind them.
    Analytics::SetEndpoint(server.Url());
    const std::size_t sent = Analytics::kQueueCapacity * 3;
    for (std::size_t i = 0; i < sent; ++i) {
        Analytics::Send("E" + std::to_string(i), {}, true);
    }
    Analytics::Flush();
    const Analytics::Stats stats = Analytics::GetStats();
    EXPECT_EQ(stats.queued, sent);
    EXPECT_EQ(stats.written + stats.dropped, sent);
    const std::vector<std::string> lines = Lines(file);
    ASSERT_FALSE(lines.empty());
    // The newest is never the one dropped.
    EXPECT_EQ(lines.back(), R"({"event":"E)" + std::to_string(sent - 1) + "\"}");
}

}  // namespace
