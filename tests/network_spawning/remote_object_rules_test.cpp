#include <gtest/gtest.h>

#include "SpawningFixture.h"

// What a client builds of the objects other clients create: the game's cars only.
namespace {

using SpawningTesting::SpawningTest;

TEST_F(SpawningTest, OnlyTheGamesCarsOfOthersAreBuilt) {
    // A server that carries anything, as an old or foreign one might: the client keeps the rule.
    Server::ServerConfig config;
    config.playerTemplate.clear();
    StartServer(config);
    StartLevel();
    Net::Client& host = RawHost(4);
    WorldJoins(host);
    struct Case {
        std::string templateName;
        bool roomObject;
        Engine::Vector3 position;
        bool built;
    };
    const std::vector<Case> cases = {
        {Content::kPlayerCarTemplate, false, {}, true},
        {Content::kPlayerCarTemplate, false, {}, false},       // a second car of one player
        {"Tile", false, {}, false},                            // not a car of the game
        {Content::kAiCarTemplate, false, {}, false},           // an AI car of a player
        {Content::kPlayerCarTemplate, true, {}, false},        // a player's car of the room
        {Content::kAiCarTemplate, true, {1e6f, 0, 0}, false},  // far outside the world
        {Content::kAiCarTemplate, true, {}, true},
        {Content::kAiCarTemplate, true, {}, true},
        {Content::kAiCarTemplate, true, {}, true},
        {Content::kAiCarTemplate, true, {}, false},  // a fifth car in four places
    };
    std::vector<std::int32_t> ids;
    for (const Case& c : cases) {
        Engine::SceneObject* object =
            c.roomObject ? host.InstantiateRoomObject(c.templateName, c.position, {})
                         : host.Instantiate(c.templateName, c.position, {});
        ASSERT_NE(object, nullptr) << c.templateName;
        ids.push_back(object->GetComponent<Net::NetworkObject>()->viewId());
    }
    ASSERT_TRUE(StepUntil([&] { return client().FindObject(ids.back() - 1) != nullptr; }));
    Settle();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(client().FindObject(ids[i]) != nullptr, cases[i].built) << i;
    }
    EXPECT_EQ(client().objects().size(), 4u);
    // Said once for the player and once for the room, not once per object.
    int lines = 0;
    for (const auto& entry : log().Entries()) {
        lines += entry.line.find("Client: ignored view") != std::string::npos ? 1 : 0;
    }
    EXPECT_EQ(lines, 2);
    EXPECT_TRUE(log().ContainsSubstring(Engine::LogType::Warning, "a second car of one player"));
    EXPECT_TRUE(log().ContainsSubstring(Engine::LogType::Warning,
                                        "a player's car that belongs to no player"));
}

}  // namespace
