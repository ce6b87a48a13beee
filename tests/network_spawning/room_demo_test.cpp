/*
 * Runs the room demo against an in-process server, with a second client as its partner, and checks
 * the report it returns. The demo calls back between its frames; each callback polls the server
 * and moves the other client one step on, from connecting to entering the room, spawning and
 * listing the cars. Exactly one of the two creates the room, so the roles are tried both ways
 * round. A second group of tests passes unusable options and expects a refusal before the first
 * frame.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "SpawningFixture.h"
#include "content/RoomDemo.h"
#include "engine/Log.h"
#include "server/RoomServer.h"

// The demo runs its own world, so these tests have none of their own: the other player is a raw
// client served between the demo's frames, with the same in-process server.
namespace {

// Shared by both sides: one creates a room of this name and the other joins by it.
constexpr const char* kRoom = "DemoTestRoom";

// Holds the demo's counterpart. The flags and the list at the end make ServeOther a small state
// machine whose one-time steps are not repeated on later frames.
struct DemoParts {
    std::unique_ptr<Server::RoomServer> server;
    std::unique_ptr<Net::Client> other;
    std::unique_ptr<SpawningTesting::PlaceholderPool> pool;

    DemoParts() {
        Server::ServerConfig config;
        config.bindAddress = "127.0.0.1";
        // Port 0 lets the system pick a free one, so Options and ServeOther read the real port
        // from the started server.
        config.port = 0;
        server = std::make_unique<Server::RoomServer>(config);
        EXPECT_TRUE(server->Start());
    }
    ~DemoParts() {
        // Members are destroyed in reverse order, so the pool goes before the client; detaching it
        // here keeps the client from holding a dangling pointer. The client is null if ServeOther
        // never ran.
        if (other) {
            other->SetTemplatePool(nullptr);
        }
    }
    Content::RoomDemoOptions Options(const std::string& role) const {
        Content::RoomDemoOptions options;
        options.server = "127.0.0.1:" + std::to_string(server->port());
        options.role = role;
        options.room = kRoom;
        options.maxSeconds = 20.0;
        return options;
    }
    // The raw client's part, one step per frame of the demo.
    void ServeOther(bool hosts) {
        // Polled ahead of the early returns below, so the server is served on every frame, even
        // while the other client is still connecting.
        server->Poll(0);
        // Created on the first call and not in the constructor, because the pool needs the current
        // world, and that is the demo's own, which exists only while the demo runs.
        if (!other) {
            other = std::make_unique<Net::Client>();
            pool = std::make_unique<SpawningTesting::PlaceholderPool>(Engine::World::Current());
            other->SetTemplatePool(pool.get());
            Net::ConnectionSettings settings;
            settings.serverAddress = "127.0.0.1";
            settings.port = server->port();
            EXPECT_TRUE(other->Connect(settings));
        }
        other->Service();
        if (!other->isConnectedAndReady()) {
            return;
        }
        if (other->currentRoom() == nullptr) {
            // The first request is sent once. A guest then counts the frames it waits and asks
            // again on the 30th, the 60th and so on; a host does not repeat its request.
            if (!asked) {
                asked = true;
                Net::RoomCreationOptions options;
                options.maxPlayers = 4;
                if (hosts) {
                    other->CreateRoom(kRoom, options, std::nullopt);
                } else {
                    other->JoinRoom(kRoom);
                }
            } else if (!hosts && ++waited % 30 == 0) {
                // The demo may not have made the room yet.
                other->JoinRoom(kRoom);
            }
            return;
        }
        // Runs once, on the first frame in the room. Whoever hosts takes number 0 and also creates
        // the two AI cars; the guest takes 1 and adds just its own car.
        if (!spawned) {
            spawned = true;
            other->SetLocalPlayerProperties(Net::PropertyTable{
                {"PlNb", Net::PropertyValue(static_cast<std::uint8_t>(hosts ? 0 : 1))}});
            other->Instantiate(Content::kPlayerCarTemplate, {}, {});
            if (hosts) {
                for (int i = 0; i < 2; ++i) {
                    other->InstantiateRoomObject(Content::kAiCarTemplate, {}, {});
                }
            }
        }
        // Four objects are the two players' cars plus two AI cars. The check for an empty list
        // makes this happen once, and the property is set only after the ids are stored.
        if (other->objects().size() >= 4 && listed.empty()) {
            for (const Net::NetworkObject* view : other->objects()) {
                listed.push_back(view->viewId());
            }
            other->SetLocalPlayerProperties(Net::PropertyTable{{"RDLs", Net::PropertyValue(true)}});
        }
    }

    // The view ids the other client had when it was done.
    std::vector<std::int32_t> listed;
    bool asked = false;
    bool spawned = false;
    int waited = 0;
};

struct RoleCase {
    const char* name;
    const char* role;
};

void PrintTo(const RoleCase& c, std::ostream* out) {
    *out << c.name;
}

class RoomDemoTest : public ::testing::TestWithParam<RoleCase> {};

TEST_P(RoomDemoTest, EveryCarIsListedWithItsOwnerAndAuthority) {
    const bool host = std::string(GetParam().role) == "host";
    // Starts before the server is created, so errors logged during its start are captured too.
    Engine::ScopedLogCapture capture;
    DemoParts parts;
    Content::RoomDemoOptions options = parts.Options(GetParam().role);
    // The other client gets the opposite role, so one side creates the room and the other joins
    // it.
    options.betweenFrames = [&] { parts.ServeOther(!host); };
    const Content::RoomDemoReport report = Content::RunRoomDemo(options);

    std::string account;
    for (const std::string& line : report.lines) {
        account += line + "\n";
    }
    ASSERT_TRUE(report.ok) << account;
    EXPECT_EQ(report.master, host);
    EXPECT_EQ(report.roomName, kRoom);
    ASSERT_EQ(report.cars.size(), 4u);
    int ai = 0;
    for (const Content::RoomDemoCar& car : report.cars) {
        // The same ids as the other client's.
        EXPECT_NE(std::find(parts.listed.begin(), parts.listed.end(), car.viewId),
                  parts.listed.end())
            << car.viewId;
        // Owner 0 marks a car that belongs to the room. Authority over it lies with the master, so
        // it is expected exactly when the demo hosts, while local stays false on both sides.
        if (car.ownerActor == 0) {
            ++ai;
            EXPECT_EQ(car.templateName, Content::kAiCarTemplate);
            EXPECT_EQ(car.authority, host);
            EXPECT_FALSE(car.local);
        } else if (car.ownerActor == report.localActor) {
            EXPECT_TRUE(car.local);
            EXPECT_TRUE(car.authority);
        } else {
            EXPECT_EQ(car.ownerActor, parts.other->localPlayer()->actorNumber());
            EXPECT_FALSE(car.local);
            EXPECT_FALSE(car.authority);
        }
    }
    EXPECT_EQ(ai, 2);
    EXPECT_EQ(report.CarLines().size(), 4u);
    EXPECT_EQ(report.playerNumber, host ? 0 : 1);
    EXPECT_TRUE(capture.sink().Lines(Engine::LogType::Error).empty())
        << capture.sink().Lines(Engine::LogType::Error).front();
}

INSTANTIATE_TEST_SUITE_P(Roles, RoomDemoTest,
                         ::testing::Values(RoleCase{"Host", "host"}, RoleCase{"Guest", "guest"}),
                         [](const auto& info) { return std::string(info.param.name); });

struct BadOptionCase {
    const char* name;
    Content::RoomDemoOptions options;
    const char* error;
};

void PrintTo(const BadOptionCase& c, std::ostream* out) {
    *out << c.name;
}

class RoomDemoOptionsTest : public ::testing::TestWithParam<BadOptionCase> {};

TEST_P(RoomDemoOptionsTest, UnusableOptionsAreRefusedBeforeConnecting) {
    const Content::RoomDemoReport report = Content::RunRoomDemo(GetParam().options);
    // rfind with position 0 can only match at the start, so the error has to begin with the
    // expected text; what follows is free.
    EXPECT_EQ(report.error.rfind(GetParam().error, 0), 0u) << report.error;
    EXPECT_EQ(report.frames, 0);
    EXPECT_FALSE(report.ok);
}

// Starts from the default options and applies one change, so each case is refused for that change
// alone.
Content::RoomDemoOptions With(std::function<void(Content::RoomDemoOptions&)> change) {
    Content::RoomDemoOptions options;
    change(options);
    return options;
}

INSTANTIATE_TEST_SUITE_P(
    Options, RoomDemoOptionsTest,
    ::testing::Values(
        BadOptionCase{"Role", With([](auto& o) { o.role = "boss"; }), "--role boss"},
        BadOptionCase{"Server", With([](auto& o) { o.server = "localhost"; }),
                      "--server localhost"},
        BadOptionCase{"TooManyCars", With([](auto& o) { o.aiCars = 3; }), "a room name"},
        BadOptionCase{"NoRoom", With([](auto& o) { o.room.clear(); }), "a room name"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
