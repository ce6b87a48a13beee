#include <gtest/gtest.h>

#include "server/ServerConfig.h"

namespace {

TEST(ServerConfigTest, AbsentKeysKeepDefaultsAndPresentOnesApply) {
    std::string error;
    auto config = Server::ServerConfig::FromJsonText(
        R"({"appId": "test", "port": 6000, "limits": {"maxRooms": 3, "eventsPerSecond": 12.5}})",
        error);
    ASSERT_TRUE(config) << error;
    EXPECT_EQ(config->appId, "test");
    EXPECT_EQ(config->port, 6000);
    EXPECT_EQ(config->httpPort, -1);
    EXPECT_EQ(config->bindAddress, "127.0.0.1");
    EXPECT_EQ(config->limits.maxRooms, 3);
    EXPECT_DOUBLE_EQ(config->limits.eventsPerSecond, 12.5);
    EXPECT_EQ(config->limits.maxPlayersPerRoom, Server::Limits{}.maxPlayersPerRoom);
}

TEST(ServerConfigTest, MistakesAreErrorsNamingTheKey) {
    struct Case {
        const char* text;
        const char* mentions;
    };
    for (const Case& c :
         {Case{"[1, 2]", "not a JSON object"}, Case{"{broken", "not a JSON object"},
          Case{R"({"prot": 1})", "prot"}, Case{R"({"port": "5055"})", "port"},
          Case{R"({"port": 70000})", "port"}, Case{R"({"limits": {"maxRooms": -1}})", "maxRooms"},
          Case{R"({"limits": {"maxRoms": 1}})", "maxRoms"},
          Case{R"({"limits": {"maxPlayersPerRoom": 0}})", "range"},
          Case{R"({"limits": {"maxLoopBusy": 1.5}})", "range"},
          Case{R"({"limits": 5})", "limits"}}) {
        std::string error;
        EXPECT_FALSE(Server::ServerConfig::FromJsonText(c.text, error)) << c.text;
        EXPECT_NE(error.find(c.mentions), std::string::npos) << c.text << " -> " << error;
    }
}

}  // namespace
