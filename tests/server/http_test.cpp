#include <gtest/gtest.h>
#include <httplib.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "server/HttpService.h"
#include "testing/WorldFixture.h"

namespace {

class HttpTest : public ::testing::Test {
protected:
    void Start(std::filesystem::path config) {
        metrics.rooms = 3;
        metrics.players = 7;
        metrics.droppedMalformed = 2;
        service =
            std::make_unique<Server::HttpService>([this] { return metrics; }, std::move(config));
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

    std::ofstream(path) << R"({"OnlineMinPlayersOverride": 5})";
    auto second = client->Get("/config");
    ASSERT_TRUE(second);
    EXPECT_EQ(nlohmann::json::parse(second->body)["OnlineMinPlayersOverride"], 5);

    std::ofstream(path) << "{broken";
    auto broken = client->Get("/config");
    ASSERT_TRUE(broken);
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

}  // namespace
