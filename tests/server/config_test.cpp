/*
 * Checks how FromJsonText turns JSON text into a ServerConfig, without a file or a running server.
 * Absent keys keep their defaults, present ones are checked and applied, and a mistake gives no
 * configuration but an error text that points at the key or the kind of problem.
 */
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
    // Stays at -1 when no HTTP port is given.
    EXPECT_EQ(config->httpPort, -1);
    EXPECT_EQ(config->bindAddress, "127.0.0.1");
    EXPECT_EQ(config->limits.maxRooms, 3);
    EXPECT_DOUBLE_EQ(config->limits.eventsPerSecond, 12.5);
    // Compared with a fresh Limits instead of a number, so changing the default does not break
    // this test.
    EXPECT_EQ(config->limits.maxPlayersPerRoom, Server::Limits{}.maxPlayersPerRoom);
}

TEST(ServerConfigTest, ShortLinkSettings) {
    std::string error;
    auto config = Server::ServerConfig::FromJsonText(
        R"({"publicUrl": "https://play.example/", "limits": {"linkCapacity": 50,
            "linkTtlMs": 3600000, "linkMinAgeToEvictMs": 0, "linksPerSecond": 0.5,
            "linkBurst": 4}})",
        error);
    ASSERT_TRUE(config) << error;
    // The trailing slash is dropped, so that a path can be appended without doubling it.
    EXPECT_EQ(config->publicUrl, "https://play.example");
    EXPECT_EQ(config->limits.links.store.capacity, 50u);
    EXPECT_EQ(config->limits.links.store.ttlMs, 3600000);
    // An explicit zero is a value of its own and must be accepted here.
    EXPECT_EQ(config->limits.links.store.minAgeToEvictMs, 0);
    EXPECT_DOUBLE_EQ(config->limits.links.perSecond, 0.5);
    EXPECT_DOUBLE_EQ(config->limits.links.burst, 4);
    auto defaults = Server::ServerConfig::FromJsonText("{}", error);
    ASSERT_TRUE(defaults);
    EXPECT_TRUE(defaults->publicUrl.empty());
    EXPECT_EQ(defaults->limits.links.store.capacity, 10000u);
    // One day, 86,400,000 ms.
    EXPECT_EQ(defaults->limits.links.store.ttlMs, 24LL * 3600 * 1000);
}

TEST(ServerConfigTest, MistakesAreErrorsNamingTheKey) {
    struct Case {
        const char* text;
        const char* mentions;
    };
    // Covers text that is no object, misspelt keys, which are refused and not ignored, values of
    // the wrong type, numbers outside their range and public addresses with a wrong scheme or a
    // query.
    for (const Case& c :
         {Case{"[1, 2]", "not a JSON object"}, Case{"{broken", "not a JSON object"},
          Case{R"({"prot": 1})", "prot"}, Case{R"({"port": "5055"})", "port"},
          Case{R"({"port": 70000})", "port"}, Case{R"({"limits": {"maxRooms": -1}})", "maxRooms"},
          Case{R"({"limits": {"maxRoms": 1}})", "maxRoms"},
          Case{R"({"limits": {"maxPlayersPerRoom": 0}})", "range"},
          Case{R"({"limits": {"maxLoopBusy": 1.5}})", "range"}, Case{R"({"limits": 5})", "limits"},
          Case{R"({"limits": {"passIntervalMicros": -1}})", "range"},
          Case{R"({"limits": {"passIntervalMicros": 50000}})", "range"},
          Case{R"({"publicUrl": "ftp://play.example"})", "publicUrl"},
          Case{R"({"publicUrl": "https://play.example/?a=1"})", "publicUrl"},
          Case{R"({"limits": {"linkTtlMs": 10}})", "range"},
          Case{R"({"limits": {"linkBurst": 0}})", "range"},
          Case{R"({"limits": {"linkCapacity": -1}})", "linkCapacity"}}) {
        // Fresh for each case, so a message left by an earlier one cannot satisfy the check.
        std::string error;
        EXPECT_FALSE(Server::ServerConfig::FromJsonText(c.text, error)) << c.text;
        EXPECT_NE(error.find(c.mentions), std::string::npos) << c.text << " -> " << error;
    }
}

}  // namespace
