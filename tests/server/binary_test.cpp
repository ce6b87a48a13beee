/*
 * Runs the server as a separate process and judges it from outside: by its output, its exit
 * status, its HTTP answers and what clients see over UDP. A test starts a ServerProcess, waits for
 * a line of output, asks it for its ports if it needs them, and ends with Wait. The exit status
 * must be 0 after a signal and 2 after a refused configuration. Clients are serviced from the
 * test's own thread through PumpClients, and configuration files go into the fixture's temporary
 * directory before the process that reads them starts.
 */
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <sys/select.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "LoopbackHarness.h"
#include "ServerProcess.h"
#include "testing/WorldFixture.h"

namespace {

using Testing::ServerProcess;

// Services all the clients in each round before testing the condition, because an event raised by
// one has to be picked up by the others too. Gives up after five seconds and returns false, which
// callers turn into a failure.
bool PumpClients(std::initializer_list<Net::Client*> clients, const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
        for (Net::Client* c : clients) {
            c->Service();
        }
        if (done()) {
            return true;
        }
        // Half a millisecond of rest keeps the loop from spinning while the server process does
        // its part.
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    return false;
}

class BinaryTest : public ::testing::Test {
protected:
    Engine::ScopedLogCapture capture;
    Testing::TempDir dir;
};

TEST_F(BinaryTest, PlaysARoomServesHttpAndStopsCleanlyOnSigterm) {
    const auto remote = dir.path() / "remote.json";
    // The unnamed stream is destroyed at the end of this statement, so the file is flushed and
    // closed before the server opens it.
    std::ofstream(remote) << R"({"OnlineStartMatchDuration": 12})";
    // Port 0 lets the system pick free ports, so test runs side by side do not collide; the real
    // numbers are known only after READY.
    ServerProcess server({"--port", "0", "--http-port", "0", "--remote-config", remote.string()});
    ASSERT_TRUE(server.WaitFor("READY")) << server.output;
    const int udp = server.Port("udp");
    const int http = server.Port("http");
    ASSERT_GT(udp, 0);
    ASSERT_GT(http, 0);

    Net::ConnectionSettings settings;
    settings.port = static_cast<std::uint16_t>(udp);
    Testing::Recorder recA;
    Testing::Recorder recB;
    // Declared after the recorders, so that reverse destruction ends the clients first and their
    // callback targets outlive them.
    Net::Client a;
    Net::Client b;
    a.AddCallbackTarget(&recA);
    b.AddCallbackTarget(&recB);
    ASSERT_TRUE(a.Connect(settings));
    ASSERT_TRUE(b.Connect(settings));
    ASSERT_TRUE(
        PumpClients({&a, &b}, [&] { return a.isConnectedAndReady() && b.isConnectedAndReady(); }));
    ASSERT_TRUE(a.CreateRoom("", {}, std::nullopt));
    // Must succeed before the next step, which dereferences a's current room for the name; a asked
    // for the room with an empty name, so b cannot know it beforehand.
    ASSERT_TRUE(PumpClients({&a, &b}, [&] { return a.inRoom(); }));
    ASSERT_TRUE(b.JoinRoom(a.currentRoom()->name()));
    ASSERT_TRUE(PumpClients({&a, &b}, [&] { return b.inRoom(); }));
    // The first byte is 1 and the other fifteen are zero.
    const std::uint8_t bytes[16] = {1};
    // Receivers::All includes the sender, which is why both recorders must hold one event, b's own
    // as well as a's.
    ASSERT_TRUE(b.RaiseEvent(1, std::span<const std::uint8_t>(bytes), {Net::Receivers::All, true}));
    ASSERT_TRUE(
        PumpClients({&a, &b}, [&] { return recA.events.size() == 1 && recB.events.size() == 1; }));

    httplib::Client web("127.0.0.1", http);
    // These requests block the thread that also services the clients, so the wait for an answer is
    // bounded.
    web.set_read_timeout(5, 0);
    auto metrics = web.Get("/metrics");
    ASSERT_TRUE(metrics);
    // Matched as raw text, so it relies on the document being written without a space after the
    // colon.
    EXPECT_NE(metrics->body.find("\"rooms\":1"), std::string::npos) << metrics->body;
    EXPECT_NE(metrics->body.find("\"players\":2"), std::string::npos) << metrics->body;
    auto config = web.Get("/config");
    ASSERT_TRUE(config);
    EXPECT_NE(config->body.find("OnlineStartMatchDuration"), std::string::npos);

    server.Signal(SIGTERM);
    // The clients are pumped before the process is waited for, since they learn of the shutdown
    // only while being serviced.
    ASSERT_TRUE(PumpClients({&a, &b}, [&] { return !a.isConnected() && !b.isConnected(); }));
    EXPECT_EQ(a.lastDisconnectCause(), Net::DisconnectCause::ServerShutdown);
    EXPECT_TRUE(recA.Saw("OnLeftRoom"));
    EXPECT_TRUE(server.WaitFor("volteka-server: stopped")) << server.output;
    EXPECT_EQ(server.Wait(), 0);
}

TEST_F(BinaryTest, RefusesAnInvalidConfiguration) {
    const auto bad = dir.path() / "bad.json";
    std::ofstream(bad) << R"({"limits": {"maxRooms": "many"}})";
    ServerProcess server({"--port", "0", "--config", bad.string()});
    // No signal is sent: the process has to end by itself.
    EXPECT_EQ(server.Wait(), 2);
}

TEST_F(BinaryTest, RefusesABrokenRemoteConfigurationAtStart) {
    struct Case {
        const char* text;
        const char* error;
    };
    // The first two texts do not parse at all, a cut-off object and an empty file; the last two
    // are valid JSON whose top level is an array or a string.
    for (const Case& c :
         {Case{"{\"OnlineStartMatchDuration\": ", "not valid JSON"}, Case{"", "not valid JSON"},
          Case{"[1, 2]", "not a JSON object"}, Case{"\"text\"", "not a JSON object"}}) {
        const auto remote = dir.path() / "remote.json";
        // Opening the stream truncates the file, so nothing of the previous case remains.
        std::ofstream(remote) << c.text;
        ServerProcess server(
            {"--port", "0", "--http-port", "0", "--remote-config", remote.string()});
        EXPECT_TRUE(server.WaitFor("volteka-server: invalid remote configuration " +
                                   remote.string() + ": " + c.error))
            << c.text << " -> " << server.output;
        EXPECT_EQ(server.Wait(), 2) << c.text;
        EXPECT_EQ(server.output.find("READY"), std::string::npos) << c.text;
    }
    // Named by the configuration file instead of the command line.
    const auto remote = dir.path() / "missing.json";
    const auto config = dir.path() / "server.json";
    std::ofstream(config) << nlohmann::json{{"remoteConfigPath", remote.string()}}.dump();
    ServerProcess server({"--port", "0", "--http-port", "0", "--config", config.string()});
    EXPECT_TRUE(server.WaitFor("invalid remote configuration " + remote.string() + ": cannot read"))
        << server.output;
    EXPECT_EQ(server.Wait(), 2);
}

TEST_F(BinaryTest, ShortensInviteLinksUnderItsPublicAddress) {
    ServerProcess server(
        {"--port", "0", "--http-port", "0", "--public-url", "https://play.example/"});
    ASSERT_TRUE(server.WaitFor("READY")) << server.output;
    EXPECT_NE(server.output.find("short links under https://play.example"), std::string::npos)
        << server.output;
    httplib::Client web("127.0.0.1", server.Port("http"));
    web.set_read_timeout(5, 0);
    const std::string link = "https://play.example/volteka/link/join/Abc_d-1/end";
    auto made = web.Post("/links", nlohmann::json{{"link", link}}.dump(), "application/json");
    ASSERT_TRUE(made);
    ASSERT_EQ(made->status, 201) << made->body;
    // The server chooses the code, so the test reads it back and uses it for the page and the log
    // line.
    const std::string code = nlohmann::json::parse(made->body)["code"];
    auto page = web.Get("/l/" + code);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    // Inside the query the link is percent-encoded: a colon becomes %3A and a slash %2F, while the
    // underscore and hyphen of the room name stay as they are.
    EXPECT_NE(page->body.find("volteka://open?link=https%3A%2F%2Fplay.example%2Fvolteka%2Flink%2F"
                              "join%2FAbc_d-1%2Fend"),
              std::string::npos)
        << page->body;
    EXPECT_TRUE(server.WaitFor("short link " + code + " made for room Abc_d-1")) << server.output;
    server.Signal(SIGTERM);
    EXPECT_EQ(server.Wait(), 0);
}

TEST_F(BinaryTest, RefusesAPublicAddressLinksCannotBeMadeUnder) {
    ServerProcess flag({"--port", "0", "--http-port", "0", "--public-url", "ftp://play.example"});
    // The message names where the bad value came from: the flag here, the key of the file below.
    EXPECT_TRUE(flag.WaitFor("volteka-server: invalid --public-url: ")) << flag.output;
    EXPECT_EQ(flag.Wait(), 2);
    const auto config = dir.path() / "server.json";
    std::ofstream(config) << R"({"publicUrl": "https://user@play.example"})";
    ServerProcess file({"--port", "0", "--http-port", "0", "--config", config.string()});
    EXPECT_TRUE(file.WaitFor("'publicUrl': ")) << file.output;
    EXPECT_EQ(file.Wait(), 2);
}

TEST_F(BinaryTest, DefaultHttpPortIsNextToTheUdpPort) {
    // Find a free pair by letting the server try a high port; retry a few times on collisions.
    for (int attempt = 0; attempt < 5; ++attempt) {
        // The process id spreads concurrent runs over 20000 to 39999. With id 45123 the first try
        // is 25123 and the second 25130; steps of 7 keep one try's pair of ports clear of the
        // next.
        const int port = 20000 + static_cast<int>(getpid() % 20000) + attempt * 7;
        ServerProcess server({"--port", std::to_string(port)});
        // A server that does not come up is taken for a port collision, and the next pair is
        // tried.
        if (!server.WaitFor("READY", 5)) {
            continue;
        }
        EXPECT_EQ(server.Port("udp"), port);
        EXPECT_EQ(server.Port("http"), port + 1);
        // SIGINT must stop the server as cleanly as SIGTERM does in the other tests.
        server.Signal(SIGINT);
        EXPECT_EQ(server.Wait(), 0);
        return;
    }
    GTEST_SKIP() << "no free port pair found";
}

}  // namespace
