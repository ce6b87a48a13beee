#include <gtest/gtest.h>

#include <string>

#include "RawHttpClient.h"
#include "server/HttpService.h"
#include "server/RoomServer.h"
#include "testing/WorldFixture.h"

namespace {

// A server that shared a port with another would answer for it half of the time; a second one
// must not start at all.
TEST(TakenPort, ASecondHttpServiceDoesNotStart) {
    struct Case {
        const char* first;
        const char* second;
    };
    const Case cases[] = {
        {"127.0.0.1", "127.0.0.1"},
        {"127.0.0.1", "0.0.0.0"},
        {"0.0.0.0", "127.0.0.1"},
    };
    for (const Case& c : cases) {
        Engine::ScopedLogCapture capture;
        Server::HttpService first([] { return Server::Metrics{}; }, {});
        ASSERT_TRUE(first.Start(c.first, 0));
        const int port = first.port();
        Server::HttpService second([] { return Server::Metrics{}; }, {});
        EXPECT_FALSE(second.Start(c.second, port)) << c.first << " then " << c.second;
        EXPECT_TRUE(capture.sink().ContainsSubstring(
            Engine::LogType::Error, std::string("Server: cannot bind HTTP ") + c.second + ":" +
                                        std::to_string(port) + ": "));

        // A restart on the same port is not held up by the last run's connections.
        Testing::RawHttpClient client;
        ASSERT_TRUE(client.Connect(port));
        ASSERT_TRUE(client.Send("GET /health HTTP/1.1\r\nHost: t\r\nConnection: close\r\n\r\n"));
        EXPECT_EQ(Testing::RawHttpClient::Status(client.ReadResponse()), 200);
        first.Stop();
        Server::HttpService again([] { return Server::Metrics{}; }, {});
        EXPECT_TRUE(again.Start(c.first, port));
    }
}

TEST(TakenPort, ASecondRoomServerDoesNotStart) {
    Engine::ScopedLogCapture capture;
    Server::ServerConfig config;
    config.port = 0;
    Server::RoomServer first(config);
    ASSERT_TRUE(first.Start());
    config.port = first.port();
    Server::RoomServer second(config);
    EXPECT_FALSE(second.Start());
    EXPECT_TRUE(capture.sink().ContainsSubstring(
        Engine::LogType::Error,
        "Server: cannot bind UDP 127.0.0.1:" + std::to_string(config.port)));
}

}  // namespace
