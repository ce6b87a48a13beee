#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <mutex>
#include <thread>

#include "ConfigServer.h"
#include "engine/Log.h"
#include "services/RemoteConfigService.h"
#include "testing/WorldFixture.h"

namespace {

using Testing::ConfigServer;
using Testing::Serve;

using Services::ConfigOrigin;
using Services::ConfigRequestStatus;
using Services::ConfigResponse;
using Services::RemoteConfigService;

class RemoteConfigServiceTest : public Testing::WorldTest {
protected:
    RemoteConfigService& Service() {
        auto& service = RemoteConfigService::Install(world);
        service.SetCacheFile(cacheFile);
        service.SetTimeoutMs(2000);
        service.fetchCompleted.Add([this](const ConfigResponse& response) {
            responses.push_back(response);
            callbackThreads.push_back(std::this_thread::get_id());
        });
        return service;
    }

    // Steps frames until the fetch has been delivered; bounded in real time.
    bool StepUntilDelivered(const RemoteConfigService& service) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (service.fetchPending() && std::chrono::steady_clock::now() < deadline) {
            world.Step(0.02f);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return !service.fetchPending();
    }

    void WriteCache(const std::string& text) { std::ofstream(cacheFile, std::ios::binary) << text; }

    Testing::TempDir dir;
    std::filesystem::path cacheFile = dir.path() / "remote-config.json";
    std::vector<ConfigResponse> responses;
    std::vector<std::thread::id> callbackThreads;
};

TEST_F(RemoteConfigServiceTest, AFetchIsDeliveredOnTheMainThreadAndCached) {
    ConfigServer server(Serve(200, R"({"OnlineStartMatchDuration": 0, "Fill": true})"));
    RemoteConfigService& service = Service();
    ASSERT_TRUE(service.SetUrl(server.Url()));
    EXPECT_EQ(service.origin(), ConfigOrigin::Default);

    ASSERT_TRUE(service.FetchConfigs());
    EXPECT_EQ(service.requestStatus(), ConfigRequestStatus::Pending);
    // Outside a frame nothing is delivered, however long the worker takes.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(responses.empty());
    EXPECT_FALSE(service.appConfig().HasKey("Fill"));

    ASSERT_TRUE(StepUntilDelivered(service));
    ASSERT_EQ(responses.size(), 1u);
    EXPECT_EQ(callbackThreads.front(), std::this_thread::get_id());
    EXPECT_EQ(responses.front().status, ConfigRequestStatus::Success);
    EXPECT_EQ(responses.front().origin, ConfigOrigin::Remote);
    EXPECT_EQ(service.origin(), ConfigOrigin::Remote);
    EXPECT_EQ(service.appConfig().GetInt("OnlineStartMatchDuration", 10), 0);
    EXPECT_TRUE(service.appConfig().GetBool("Fill", false));

    // The next run starts from the cached copy.
    RemoteConfigService next;
    next.SetCacheFile(cacheFile);
    EXPECT_EQ(next.origin(), ConfigOrigin::Cached);
    EXPECT_EQ(next.appConfig(), service.appConfig());
}

TEST_F(RemoteConfigServiceTest, AttributesTravelAsQueryParameters) {
    ConfigServer server(Serve(200, "{}"));
    RemoteConfigService& service = Service();
    ASSERT_TRUE(service.SetUrl(server.Url()));
    ASSERT_TRUE(service.FetchConfigs({{"id", "a b&c"}}, {{"version", "1"}}));
    ASSERT_TRUE(StepUntilDelivered(service));
    const httplib::Params params = server.lastParams();
    ASSERT_EQ(params.count("user.id"), 1u);
    EXPECT_EQ(params.find("user.id")->second, "a b&c");
    EXPECT_EQ(params.find("app.version")->second, "1");
}

TEST_F(RemoteConfigServiceTest, AFailedFetchKeepsTheConfigurationInUse) {
    struct Case {
        const char* name;
        int status;
        std::string body;
    };
    const Case cases[] = {
        {"not found", 404, R"({"error": "no remote configuration is served"})"},
        {"server error", 503, "{}"},
        {"not JSON", 200, "<html>"},
        {"not an object", 200, "[1, 2, 3]"},
        {"too large", 200, std::string(Services::ConfigDocument::kMaxBytes + 10, ' ')},
    };
    WriteCache(R"({"OnlineMinPlayersOverride": 5})");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        responses.clear();
        log().Clear();
        ConfigServer server(Serve(c.status, c.body));
        RemoteConfigService service;
        service.SetCacheFile(cacheFile);
        service.SetUrl(server.Url());
        service.fetchCompleted.Add([this](const ConfigResponse& r) { responses.push_back(r); });
        ASSERT_TRUE(service.FetchConfigs());
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (service.fetchPending() && std::chrono::steady_clock::now() < deadline) {
            service.FrameStart();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_EQ(responses.size(), 1u);
        EXPECT_EQ(responses.front().status, ConfigRequestStatus::Failed);
        EXPECT_FALSE(responses.front().error.empty());
        EXPECT_EQ(responses.front().origin, ConfigOrigin::Cached);
        EXPECT_EQ(service.appConfig().GetInt("OnlineMinPlayersOverride", 0), 5);
        EXPECT_TRUE(log().ContainsSubstring(Engine::LogType::Warning, "failed"));
    }
}

TEST_F(RemoteConfigServiceTest, NothingListeningIsAFailureWithTheDefaultConfiguration) {
    std::string url;
    {
        ConfigServer gone(Serve(200, "{}"));
        url = gone.Url();
    }
    RemoteConfigService& service = Service();
    ASSERT_TRUE(service.SetUrl(url));
    ASSERT_TRUE(service.FetchConfigs());
    ASSERT_TRUE(StepUntilDelivered(service));
    ASSERT_EQ(responses.size(), 1u);
    EXPECT_EQ(responses.front().status, ConfigRequestStatus::Failed);
    EXPECT_EQ(responses.front().origin, ConfigOrigin::Default);
    EXPECT_TRUE(service.appConfig().empty());
    EXPECT_FALSE(std::filesystem::exists(cacheFile));
}

TEST_F(RemoteConfigServiceTest, ACorruptCacheIsLoggedAndIgnored) {
    for (const char* text : {"{\"OnlineMinPlayersOverride\": ", "\x01\x02garbage", "[]"}) {
        log().Clear();
        WriteCache(text);
        RemoteConfigService service;
        service.SetCacheFile(cacheFile);
        EXPECT_EQ(service.origin(), ConfigOrigin::Default) << text;
        EXPECT_TRUE(service.appConfig().empty()) << text;
        EXPECT_TRUE(
            log().ContainsSubstring(Engine::LogType::Warning, "ignoring the cached configuration"))
            << text;
    }
}

TEST_F(RemoteConfigServiceTest, OneFetchAtATime) {
    std::atomic<bool> release{false};
    ConfigServer server([&release](const httplib::Request&, httplib::Response& res) {
        while (!release) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        res.set_content("{}", "application/json");
    });
    RemoteConfigService& service = Service();
    ASSERT_TRUE(service.SetUrl(server.Url()));
    ASSERT_TRUE(service.FetchConfigs());
    EXPECT_FALSE(service.FetchConfigs());
    release = true;
    ASSERT_TRUE(StepUntilDelivered(service));
    EXPECT_EQ(responses.size(), 1u);
    EXPECT_TRUE(service.FetchConfigs());
    ASSERT_TRUE(StepUntilDelivered(service));
    EXPECT_EQ(responses.size(), 2u);
}

TEST_F(RemoteConfigServiceTest, TheWorldMayEndWhileAFetchIsUnderWay) {
    ConfigServer server([](const httplib::Request&, httplib::Response& res) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        res.set_content("{}", "application/json");
    });
    RemoteConfigService& service = Service();
    ASSERT_TRUE(service.SetUrl(server.Url()));
    ASSERT_TRUE(service.FetchConfigs());
    worldPtr_.reset();
    EXPECT_TRUE(responses.empty());
}

TEST_F(RemoteConfigServiceTest, AnUnusableAddressIsRefusedAndTheOldOneKept) {
    RemoteConfigService& service = Service();
    const std::string before = service.url().ToString();
    EXPECT_FALSE(service.SetUrl("https://example.org/config"));
    EXPECT_EQ(service.url().ToString(), before);
    EXPECT_TRUE(log().ContainsSubstring(Engine::LogType::Error, "invalid address"));
}

TEST_F(RemoteConfigServiceTest, WithFetchingOffTheCachedConfigurationStaysAndNothingIsAsked) {
    std::atomic<int> asked{0};
    ConfigServer server([&asked](const httplib::Request&, httplib::Response& res) {
        ++asked;
        res.set_content(R"({"OnlineMinPlayersOverride": 9})", "application/json");
    });
    WriteCache(R"({"OnlineMinPlayersOverride": 5})");
    RemoteConfigService& service = Service();
    ASSERT_TRUE(service.SetUrl(server.Url()));
    service.SetFetchEnabled(false);
    EXPECT_FALSE(service.FetchConfigs());
    for (int frame = 0; frame < 5; ++frame) {
        world.Step(0.02f);
    }
    EXPECT_EQ(asked.load(), 0);
    EXPECT_TRUE(responses.empty());
    EXPECT_EQ(service.requestStatus(), ConfigRequestStatus::None);
    EXPECT_EQ(service.origin(), ConfigOrigin::Cached);
    EXPECT_EQ(service.appConfig().GetInt("OnlineMinPlayersOverride", 0), 5);
    EXPECT_FALSE(log().ContainsSubstring(Engine::LogType::Warning, "fetch"));

    service.SetFetchEnabled(true);
    ASSERT_TRUE(service.FetchConfigs());
    ASSERT_TRUE(StepUntilDelivered(service));
    EXPECT_EQ(asked.load(), 1);
    EXPECT_EQ(service.appConfig().GetInt("OnlineMinPlayersOverride", 0), 9);
}

}  // namespace
