#include <gtest/gtest.h>

#include "services/HttpUrl.h"

namespace {

using Services::HostPort;
using Services::HttpUrl;

TEST(HttpUrl, ParsesPlainHttpAddresses) {
    struct Case {
        const char* text;
        const char* host;
        int port;
        const char* path;
    };
    const Case cases[] = {
        {"http://127.0.0.1:5056/config", "127.0.0.1", 5056, "/config"},
        {"http://config.example.org/v1/config?env=dev", "config.example.org", 80,
         "/v1/config?env=dev"},
        {"http://localhost", "localhost", 80, "/"},
        {"http://localhost:65535/", "localhost", 65535, "/"},
    };
    for (const Case& c : cases) {
        std::string error;
        auto url = HttpUrl::Parse(c.text, error);
        ASSERT_TRUE(url) << c.text << ": " << error;
        EXPECT_EQ(url->host, c.host);
        EXPECT_EQ(url->port, c.port);
        EXPECT_EQ(url->path, c.path);
    }
}

TEST(HttpUrl, RefusesEverythingElse) {
    const char* cases[] = {
        "https://127.0.0.1/config",  // no TLS here
        "file:///etc/passwd",        // other schemes
        "ftp://host/",
        "http://",  // no host
        "http://:80/",
        "http://user:secret@host/",  // user info
        "http://host:0/",            // ports out of range
        "http://host:65536/",
        "http://host:12ab/",
        "http://ho st/",
        "http://host/a b",  // spaces and control characters in the path
        "http://host/a\nb",
        "http://host/config#fragment",
        "http://-host/",
        "127.0.0.1:5056/config",
    };
    for (const char* text : cases) {
        std::string error;
        EXPECT_FALSE(HttpUrl::Parse(text, error)) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
}

TEST(HttpUrl, TheGameServersConfigurationSitsOnTheNextPort) {
    auto url = HttpUrl::ForGameServer("127.0.0.1", 5055);
    ASSERT_TRUE(url);
    EXPECT_EQ(url->ToString(), "http://127.0.0.1:5056/config");
    EXPECT_FALSE(HttpUrl::ForGameServer("127.0.0.1", 65535));
    EXPECT_FALSE(HttpUrl::ForGameServer("127.0.0.1", 0));
    EXPECT_FALSE(HttpUrl::ForGameServer("bad host", 5055));
}

TEST(HostPort, ParsesTheServerOption) {
    std::string error;
    auto parsed = HostPort::Parse("example.org:6000", error);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->host, "example.org");
    EXPECT_EQ(parsed->port, 6000);
    for (const char* bad : {"example.org", "example.org:", ":6000", "host:70000", "host:-1",
                            "host:6000x", "a/b:6000"}) {
        EXPECT_FALSE(HostPort::Parse(bad, error)) << bad;
    }
}

}  // namespace
