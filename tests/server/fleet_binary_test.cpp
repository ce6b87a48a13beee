// The fleet as it runs: volteka-server processes with --redis. One killed with SIGKILL leaves the
// directory with its rooms; Redis lost and back finds the others playing on and registering again.

#include <gtest/gtest.h>
#include <httplib.h>

#include <nlohmann/json.hpp>

#include "LoopbackHarness.h"
#include "RedisFixture.h"
#include "ServerProcess.h"
#include "testing/WorldFixture.h"

namespace {

using Testing::Recorder;
using Testing::ServerProcess;

struct Player {
    Recorder rec;
    Net::Client client;
    // The client holds a plain pointer to rec, so the destructor takes it out again first. As rec
    // is declared before client it is also destroyed after it.
    Player() { client.AddCallbackTarget(&rec); }
    ~Player() { client.RemoveCallbackTarget(&rec); }
};

class FleetBinaryTest : public Testing::WorldTest {
protected:
    // Port 0 lets the system choose free ports, which the tests then read back with Port().
    // Waiting for the registration line means a returned server is already in the directory. The
    // check is an EXPECT because ASSERT cannot be used in a function that returns a value.
    std::unique_ptr<ServerProcess> StartServer(const std::string& id) {
        auto p = std::make_unique<ServerProcess>(std::vector<std::string>{
            "--port", "0", "--http-port", "0", "--redis",
            "127.0.0.1:" + std::to_string(redis.port()), "--server-id", id, "--fleet-ttl", "1500"});
        EXPECT_TRUE(p->WaitFor("registered in the room directory")) << p->output;
        return p;
    }
    // A failed request or a status other than 200 gives a null value, and a body that does not
    // parse gives a discarded one, without an exception. Callers that poll therefore test
    // is_object() before they index the result.
    static nlohmann::json Get(const ServerProcess& p, const std::string& path) {
        httplib::Client http("127.0.0.1", p.Port("http"));
        http.set_read_timeout(2, 0);
        auto res = http.Get(path.c_str());
        if (!res || res->status != 200) {
            return nullptr;
        }
        return nlohmann::json::parse(res->body, nullptr, false);
    }
    // The servers and their visible rooms as /fleet lists them.
    static std::map<std::string, std::vector<std::string>> Fleet(const ServerProcess& p) {
        std::map<std::string, std::vector<std::string>> out;
        const nlohmann::json j = Get(p, "/fleet");
        if (!j.is_object() || !j.contains("servers")) {
            return out;
        }
        for (const auto& s : j["servers"]) {
            // The entry is made even for a server without rooms, so a caller can tell "listed but
            // empty" from "not listed" with count().
            auto& rooms = out[s["id"].get<std::string>()];
            for (const auto& r : s["rooms"]) {
                rooms.push_back(r.value("name", std::string("(hidden)")));
            }
        }
        return out;
    }
    // Services just the clients it is given; another connected client stands still meanwhile. The
    // servers are processes of their own and need no pumping. The condition is tested before the
    // deadline, so one that already holds succeeds at once, and one that makes an HTTP request can
    // stretch a round well past the 2 ms pause.
    bool Pump(std::initializer_list<Net::Client*> clients, const std::function<bool()>& done,
              double seconds = 10) {
        const auto deadline = std::chrono::steady_clock::now() +
                              std::chrono::milliseconds(static_cast<int>(seconds * 1000));
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            for (Net::Client* c : clients) {
                c->Service();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }
    // Connects, waits until the client is ready, then creates a room with an empty name and waits
    // to be inside. The caller reads the resulting name from currentRoom(). The first step that
    // fails or times out ends it with false.
    bool Enter(Player& p, const ServerProcess& server, const std::string& nickname) {
        p.client.SetNickname(nickname);
        Net::ConnectionSettings settings;
        settings.serverAddress = "127.0.0.1";
        settings.port = static_cast<std::uint16_t>(server.Port("udp"));
        if (!p.client.Connect(settings) ||
            !Pump({&p.client}, [&] { return p.client.isConnectedAndReady(); })) {
            return false;
        }
        Net::RoomCreationOptions options;
        options.maxPlayers = 4;
        return p.client.CreateRoom("", options, std::nullopt) &&
               Pump({&p.client}, [&] { return p.client.inRoom(); });
    }

    // Belongs to the fixture, while the server processes are locals of the test bodies, so Redis
    // outlives the servers that use it.
    Testing::RedisProcess redis;
};

TEST_F(FleetBinaryTest, AKilledProcessLeavesAndRedisComingBackFindsTheOthersRegisteringAgain) {
    VOLTEKA_REQUIRE_REDIS(redis);
    auto alpha = StartServer("alpha");
    auto beta = StartServer("beta");
    Player onAlpha;
    Player onBeta;
    ASSERT_TRUE(Enter(onAlpha, *alpha, "Ann"));
    ASSERT_TRUE(Enter(onBeta, *beta, "Bob"));
    const std::string alphaRoom = onAlpha.client.currentRoom()->name();
    const std::string betaRoom = onBeta.client.currentRoom()->name();
    // Both rooms have to be visible through alpha first; otherwise beta's absence further down
    // could be mere delay in publishing and would prove nothing.
    ASSERT_TRUE(Pump({&onAlpha.client, &onBeta.client}, [&] {
        auto fleet = Fleet(*alpha);
        return fleet["alpha"] == std::vector<std::string>{alphaRoom} &&
               fleet["beta"] == std::vector<std::string>{betaRoom};
    }));

    // Beta dies without a word: within its time-to-live it and its room leave the directory.
    beta->Signal(SIGKILL);
    EXPECT_TRUE(Pump({&onAlpha.client}, [&] {
        auto fleet = Fleet(*alpha);
        // The lookup uses count() because operator[] would insert an empty "beta". Alpha's own
        // room must still be listed, so an empty answer from a failed request does not pass for
        // beta having left.
        return fleet.count("beta") == 0 && fleet["alpha"] == std::vector<std::string>{alphaRoom};
    }));
    Player seeker;
    seeker.client.SetNickname("Cy");
    Net::ConnectionSettings settings;
    settings.serverAddress = "127.0.0.1";
    settings.port = static_cast<std::uint16_t>(alpha->Port("udp"));
    ASSERT_TRUE(seeker.client.Connect(settings));
    ASSERT_TRUE(Pump({&seeker.client}, [&] { return seeker.client.isConnectedAndReady(); }));
    ASSERT_TRUE(seeker.client.JoinRoom(betaRoom));
    EXPECT_TRUE(Pump({&seeker.client, &onAlpha.client},
                     [&] { return seeker.rec.Saw("OnJoinRoomFailed 10"); }));

    // Redis goes away: alpha's room plays on, only what needs the directory is refused.
    redis.Stop();
    // Alpha notices the loss after some delay, so the checks below wait until its own metrics
    // report the directory as down.
    ASSERT_TRUE(Pump({&onAlpha.client, &seeker.client}, [&] {
        const nlohmann::json m = Get(*alpha, "/metrics");
        return m.is_object() && m["fleet"]["directoryUp"] == false;
    }));
    EXPECT_TRUE(onAlpha.client.inRoom());
    EXPECT_EQ(Get(*alpha, "/fleet")["directory"], "unreachable");
    // The failed join of beta's room left a code here. Without clearing it, the wait below would
    // be over before the new request was answered.
    seeker.rec.failureCodes.clear();
    ASSERT_TRUE(seeker.client.JoinRoom("elsewhere"));
    EXPECT_TRUE(
        Pump({&seeker.client, &onAlpha.client}, [&] { return !seeker.rec.failureCodes.empty(); }));
    EXPECT_TRUE(alpha->WaitFor("is unreachable", 1));

    // Back (empty, as after a restart): alpha registers again with its room.
    ASSERT_TRUE(redis.Start(true));
    EXPECT_TRUE(Pump({&onAlpha.client, &seeker.client}, [&] {
        return Fleet(*alpha)["alpha"] == std::vector<std::string>{alphaRoom};
    }));
    const nlohmann::json m = Get(*alpha, "/metrics");
    // One registration from the start and one after Redis came back; a higher number would mean
    // that alpha registered more often than the outage called for.
    EXPECT_EQ(m["fleet"]["registrations"], 2);
    EXPECT_TRUE(onAlpha.client.inRoom());
}

TEST_F(FleetBinaryTest, AShortLinkMadeOnOneServerResolvesOnAnother) {
    VOLTEKA_REQUIRE_REDIS(redis);
    auto alpha = StartServer("alpha");
    auto beta = StartServer("beta");
    httplib::Client maker("127.0.0.1", alpha->Port("http"));
    // The link names alpha's HTTP port, and beta has to return it unchanged. Its segment Room_42
    // is what the page under /l/ must show.
    const std::string longLink = "http://127.0.0.1:" + std::to_string(alpha->Port("http")) +
                                 "/volteka/link/join/Room_42/end";
    auto made = maker.Post("/links", nlohmann::json{{"link", longLink}}.dump(), "application/json");
    ASSERT_TRUE(made);
    ASSERT_EQ(made->status, 201) << made->body;
    const std::string code = nlohmann::json::parse(made->body)["code"];

    httplib::Client other("127.0.0.1", beta->Port("http"));
    auto resolved = other.Get(("/links/" + code).c_str());
    ASSERT_TRUE(resolved);
    EXPECT_EQ(resolved->status, 200);
    EXPECT_EQ(nlohmann::json::parse(resolved->body)["link"], longLink);
    auto page = other.Get(("/l/" + code).c_str());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_NE(page->body.find("Room_42"), std::string::npos);

    // Unknown codes stay unknown everywhere; a value that is not a link is not served.
    auto unknown = other.Get("/links/AAAAAAAAAAAA");
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->status, 404);
    // Writes straight into Redis, past the servers' own POST handling. The value is well-formed
    // JSON and the code has as many characters as the unknown one above, so it is the link's
    // scheme that has to make beta answer 404 and log the refusal.
    Server::Fleet::RedisConnection c(redis.Endpoint());
    const std::string forgedValue = "{\"link\": \"javascript:alert(1)\", \"room\": \"r\"}";
    ASSERT_TRUE(c.Command({"SET", "volteka:fleet:link:BBBBBBBBBBBB", forgedValue}));
    auto forged = other.Get("/links/BBBBBBBBBBBB");
    ASSERT_TRUE(forged);
    EXPECT_EQ(forged->status, 404);
    EXPECT_TRUE(beta->WaitFor("a shared short link is refused", 2));
}

TEST_F(FleetBinaryTest, RefusesARedisAddressItCannotUse) {
    // In turn: no port, port 0, a port above 65535, and a space in the host. Each must end the
    // process with 2 instead of letting it run without its directory. No Redis is needed for this.
    for (const char* bad : {"nohost", "127.0.0.1:0", "127.0.0.1:99999", "bad host:6379"}) {
        ServerProcess p({"--port", "0", "--http-port", "0", "--redis", bad});
        EXPECT_EQ(p.Wait(), 2) << bad;
    }
}

}  // namespace
