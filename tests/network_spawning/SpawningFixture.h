/*
 * Builds the world that the spawning tests run in and gives them ways to enter rooms, add raw
 * clients and find networked cars. The constructor wires up the templates, numbering, gameplay
 * manager, pool, spawner and grid before the test body starts. A test then enters a room through
 * OfflineRoom or WorldHosts, or through WorldJoins when RawHost has opened it. Raw clients share
 * one placeholder pool, so their objects carry no car behaviour. The two sides are matched by
 * actor number for players and by view id for objects.
 */
#pragma once

// A world with everything cars need to enter a room: the registry, numbering, a network gameplay
// manager, the template pool, the spawning components and a small arena; the real car templates.
// Other players are raw clients whose networked objects are bare placeholders.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "../network/NetworkFixture.h"
#include "arena/HexGrid.h"
#include "content/ArenaContent.h"
#include "content/CarContent.h"
#include "engine/SceneObject.h"
#include "net/Client.h"
#include "net/TemplatePool.h"
#include "network/NetworkGameplayManager.h"
#include "network/NetworkPlayerNumbering.h"
#include "players/NetworkPlayerController.h"
#include "players/PlayerManager.h"
#include "spawning/NetworkPlayerManager.h"
#include "spawning/NetworkTemplatePool.h"
#include "spawning/PlayerSpawnerManager.h"

namespace SpawningTesting {

// GenerateArena passes this to the grid. The constructor leaves the grid without a map, so a test
// that needs tiles must call GenerateArena itself.
inline constexpr int kMapSize = 4;

// Adds no behaviour of its own: the calls StartLevel makes on it all come from the base class.
class TestGameplayManager : public GameKit::NetworkGameplayManager {};

// What a raw client builds for any networked object: a named, empty scene object.
class PlaceholderPool : public Net::TemplatePool {
public:
    explicit PlaceholderPool(Engine::World& world) : world_(world) {}
    // The id goes only into the object's name, so an id nobody registered still yields an object:
    // "NoSuchCar" gives "Placeholder NoSuchCar".
    Engine::SceneObject* Instantiate(const std::string& templateId, const Engine::Vector3& position,
                                     const Engine::Quaternion& rotation) override {
        Engine::SceneObject& object = world_.CreateObject("Placeholder " + templateId);
        // The object leaves the pool inactive; switching it on is left to the caller.
        object.SetActive(false);
        object.transform().SetPositionAndRotation(position, rotation);
        return &object;
    }
    // The pool keeps no list of what it built, so there is nothing to update here besides handing
    // the instance to the engine.
    void Destroy(Engine::SceneObject& instance) override { Engine::Destroy(&instance); }

private:
    // Borrowed, so the world must outlive the pool. It does here: the world belongs to the base
    // fixture, which is destroyed after this class's members.
    Engine::World& world_;
};

class SpawningTest : public Testing::NetworkWorldTest {
protected:
    SpawningTest() : placeholders_(world) {
        // First: the components below find the client when they are enabled.
        client();
        // The templates are registered before their ids are handed to the player manager and the
        // grid below.
        Content::RegisterTileTemplate(world);
        Content::RegisterCarTemplates(world, Content::LoadCarTuning(world));
        world.CreateObject("PlayerManager").AddComponent<GameKit::PlayerManager>();
        world.CreateObject("Numbering").AddComponent<GameKit::NetworkPlayerNumbering>();
        gameplay = &world.CreateObject("GameplayManager").AddComponent<TestGameplayManager>();
        pool = &world.CreateObject("TemplatePool").AddComponent<GameKit::NetworkTemplatePool>();
        Engine::SceneObject& spawning = world.CreateObject("Spawning");
        players = &spawning.AddComponent<GameKit::NetworkPlayerManager>();
        // The manager is given ids, not objects. Tests replace them with empty or unknown ids to
        // provoke refusals.
        players->SetPlayerTemplate(Content::kPlayerCarTemplate);
        players->SetAiTemplate(Content::kAiCarTemplate);
        spawner = &spawning.AddComponent<PlayerSpawnerManager>();
        Engine::SceneObject& arena = world.CreateObject("Arena");
        grid = &arena.AddComponent<GameKit::HexGrid>();
        grid->SetTileTemplate(Content::kTileTemplate);
        grid->SetStaticBatch(false);
        spawner->SetHexGrid(grid.get());
    }
    // This body runs before the members are destroyed. placeholders_ is a member of this class
    // while others_ belongs to the base, so without the loop the raw clients would be left
    // pointing at a destroyed pool.
    ~SpawningTest() override {
        // The placeholder pool goes before the raw clients do.
        for (auto& other : others_) {
            other->SetTemplatePool(nullptr);
        }
    }

    void GenerateArena() { grid->GenerateMap(kMapSize); }
    // Takes the gameplay manager through loaded, ready and started, in that order. It can be
    // called before or after the room is entered; the tests do both.
    void StartLevel() {
        gameplay->SetLoaded();
        gameplay->SetLocalPlayerReady();
        gameplay->SetStarted();
    }

    static Net::RoomCreationOptions Options(int maxPlayers) {
        Net::RoomCreationOptions options;
        // The limit is stored in one byte, so it must stay within 0 to 255: 260 would silently
        // become 4.
        options.maxPlayers = static_cast<std::uint8_t>(maxPlayers);
        return options;
    }

    // Offline the room is expected at once, with no stepping between the calls. As in the other
    // void helpers, a failed ASSERT leaves only the helper, and the test body goes on.
    void OfflineRoom(int maxPlayers) {
        ASSERT_TRUE(client().ConnectOffline());
        ASSERT_TRUE(client().CreateRoom("", Options(maxPlayers), std::nullopt));
        ASSERT_NE(client().currentRoom(), nullptr);
    }
    // The tests call StartServer before this. It returns once the client is ready to create or
    // join a room.
    void WorldConnects() {
        ASSERT_TRUE(client().Connect(ServerSettings()));
        ASSERT_TRUE(StepUntil([&] { return client().isConnectedAndReady(); }));
    }
    // The world's client opens an online room and is its master.
    void WorldHosts(int maxPlayers) {
        WorldConnects();
        ASSERT_TRUE(client().CreateRoom("", Options(maxPlayers), std::nullopt));
        ASSERT_TRUE(StepUntil([&] { return client().currentRoom() != nullptr; }));
    }
    // The host must already be in a room, because its name is read through currentRoom() without a
    // check.
    void WorldJoins(const Net::Client& host) {
        WorldConnects();
        ASSERT_TRUE(client().JoinRoom(host.currentRoom()->name()));
        ASSERT_TRUE(StepUntil([&] { return client().currentRoom() != nullptr; }));
    }

    Net::Client& Raw(const std::string& nickname) {
        Net::Client& raw = Other(nickname);
        // Set before RawHost or RawJoins enters a room, so that the pool is in place when
        // networked objects have to be built.
        raw.SetTemplatePool(&placeholders_);
        return raw;
    }
    // A raw client that opens an online room (unnumbered).
    Net::Client& RawHost(int maxPlayers) {
        Net::Client& host = Raw("host");
        // EXPECT and not ASSERT: fatal gtest assertions need a function that returns void, and
        // this one returns the client.
        EXPECT_TRUE(host.CreateRoom("", Options(maxPlayers), std::nullopt));
        EXPECT_TRUE(PumpUntil([&] { return host.currentRoom() != nullptr; }));
        return host;
    }
    // Returns when the guest has its room, which does not mean that the world has heard of the
    // guest. Tests that need that wait until Seen() is not null.
    Net::Client& RawJoins(const std::string& room, const std::string& nickname) {
        Net::Client& guest = Raw(nickname);
        EXPECT_TRUE(guest.JoinRoom(room));
        EXPECT_TRUE(PumpUntil([&] { return guest.currentRoom() != nullptr; }));
        return guest;
    }
    // What a raw client's own numbering would write.
    static void Claim(Net::Client& raw, int number) {
        ASSERT_TRUE(raw.SetLocalPlayerProperties(
            Net::PropertyTable{{"PlNb", Net::PropertyValue(static_cast<std::uint8_t>(number))}}));
    }

    std::optional<int> LocalNumber() {
        return GameKit::NetworkPlayerNumbering::GetPlayerNumber(client().localPlayer());
    }
    // False means that the wait gave up, so callers assert the result before they spawn a player
    // car.
    bool LocalNumbered() {
        return StepUntil(
            [&] { return client().currentRoom() != nullptr && LocalNumber().has_value(); });
    }
    // The world's copy of a raw client's player.
    Net::RoomPlayer* Seen(const Net::Client& raw) {
        const Net::Room* room = client().currentRoom();
        return room != nullptr ? room->GetPlayer(raw.localPlayer()->actorNumber()) : nullptr;
    }
    // Null while no object with this id has reached the world's client, so tests can poll it while
    // stepping.
    GameKit::NetworkPlayerController* CopyOf(std::int32_t viewId) {
        Net::NetworkObject* view = client().FindObject(viewId);
        return view != nullptr
                   ? view->sceneObject().GetComponent<GameKit::NetworkPlayerController>()
                   : nullptr;
    }
    bool LoggedError(const std::string& line) {
        return log().Contains(Engine::LogType::Error, line);
    }

    // Filled in by the constructor. The components sit on scene objects of the world, and tests
    // reach them through these.
    Engine::Ref<TestGameplayManager> gameplay;
    Engine::Ref<GameKit::NetworkTemplatePool> pool;
    Engine::Ref<GameKit::NetworkPlayerManager> players;
    Engine::Ref<PlayerSpawnerManager> spawner;
    Engine::Ref<GameKit::HexGrid> grid;

private:
    PlaceholderPool placeholders_;
};

}  // namespace SpawningTesting
