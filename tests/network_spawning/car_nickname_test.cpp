/*
 * Checks which name a car carries once it is built, offline and online. The fixture stores a local
 * nickname and creates the name generator; each test then opens a room, instantiates cars directly
 * through a client without the player manager, and reads the name from the car's controller. A raw
 * client holds only a placeholder for its car, so the test carries the view id across and reads
 * the name from the world's copy.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "SpawningFixture.h"
#include "content/PlayerListContent.h"
#include "engine/Resources.h"
#include "network/Nickname.h"
#include "network/NicknameGenerator.h"
#include "players/PlayerController.h"

// The names the game's cars show: the owner's service nickname online, the local one offline, and
// for AI cars a default-style name online and a word of the list offline.
namespace {

using SpawningTesting::SpawningTest;

class CarNicknameTest : public SpawningTest {
protected:
    CarNicknameTest() {
        // Differs from the nicknames used online, so a car that took its name from the wrong
        // source fails the comparison.
        GameKit::Nickname::SetValue("Stored");
        // Created before any car, because the AI car's name is read right after the car is
        // instantiated.
        Content::CreateNicknameGenerator(world);
    }

    // The two fallback texts tell failures apart: "(no car)" means the object or its controller is
    // missing, "(none)" that the controller has no nickname.
    static std::string NameOf(Engine::SceneObject* car) {
        auto* controller =
            car != nullptr ? car->GetComponent<GameKit::PlayerController>() : nullptr;
        return controller != nullptr ? controller->nickname().value_or("(none)") : "(no car)";
    }
    // Looks in the world's client only. An id that has not arrived there reads as "(no car)".
    std::string NameOfView(std::int32_t viewId) {
        Net::NetworkObject* view = client().FindObject(viewId);
        return NameOf(view != nullptr ? &view->sceneObject() : nullptr);
    }
    // Loads the words through the generator's own item type, so the test holds no second copy of
    // the list.
    static std::vector<std::string> EnglishWords() {
        GameKit::NicknameGenerator::LocalizedItem item;
        item._textAsset = Content::kNicknamesEnglishAsset;
        item.Load();
        return item._nicknames;
    }
    // regex_match must cover the whole string: "Player0042" passes, while "Player42" and
    // "Player00421" do not.
    static bool IsDefaultStyle(const std::string& name) {
        return std::regex_match(name, std::regex("Player\\d{4}"));
    }
};

TEST_F(CarNicknameTest, OfflineTheLocalCarShowsTheLocalNicknameAndAnAiCarAWordOfTheList) {
    OfflineRoom(4);
    Engine::SceneObject* own = client().Instantiate(Content::kPlayerCarTemplate, {}, {});
    // The AI car is a room object and so has no owning player whose nickname it could show.
    Engine::SceneObject* ai = client().InstantiateRoomObject(Content::kAiCarTemplate, {}, {});
    EXPECT_EQ(NameOf(own), "Stored");
    const std::vector<std::string> words = EnglishWords();
    const std::string aiName = NameOf(ai);
    // Any word of the list will do. An empty list fails here, since find then returns end().
    EXPECT_NE(std::find(words.begin(), words.end(), aiName), words.end()) << aiName;
    EXPECT_FALSE(IsDefaultStyle(aiName)) << aiName;
}

TEST_F(CarNicknameTest, OnlineEveryCarShowsItsOwnersNicknameAndAiCarsADefaultStyleName) {
    StartServer();
    // What the network manager gives the client before it connects; the stored nickname must not
    // be what the cars show online.
    client().SetNickname("Host");
    WorldHosts(4);
    Net::Client& guest = RawJoins(client().currentRoom()->name(), "Rival");
    // The world should know the guest as a player before the guest's car arrives, because the
    // car's name comes from its owner.
    ASSERT_TRUE(StepUntil([&] { return Seen(guest) != nullptr; }));

    Engine::SceneObject* own = client().Instantiate(Content::kPlayerCarTemplate, {}, {});
    Engine::SceneObject* ai = client().InstantiateRoomObject(Content::kAiCarTemplate, {}, {});
    Engine::SceneObject* rival = guest.Instantiate(Content::kPlayerCarTemplate, {}, {});
    ASSERT_NE(rival, nullptr);
    // The view id is the same on both clients, while the scene objects are different ones.
    const std::int32_t rivalView = rival->GetComponent<Net::NetworkObject>()->viewId();
    ASSERT_TRUE(StepUntil([&] { return client().FindObject(rivalView) != nullptr; }));

    EXPECT_EQ(NameOf(own), "Host");
    EXPECT_EQ(NameOfView(rivalView), "Rival");
    EXPECT_TRUE(IsDefaultStyle(NameOf(ai))) << NameOf(ai);
    // The other client sees this one under its nickname too: the server relays it.
    const Net::Room* guestRoom = guest.currentRoom();
    ASSERT_NE(guestRoom, nullptr);
    const Net::RoomPlayer* host = guestRoom->GetPlayer(client().localPlayer()->actorNumber());
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(host->nickname(), "Host");
}

TEST_F(CarNicknameTest, ANicknameChangedInTheRoomReachesCarsBuiltAfterIt) {
    StartServer();
    WorldHosts(4);
    Net::Client& guest = RawJoins(client().currentRoom()->name(), "Rival");
    ASSERT_TRUE(StepUntil([&] { return Seen(guest) != nullptr; }));
    // The outer spaces are expected to be gone when the name arrives, as the next wait compares
    // with the bare word.
    guest.SetNickname("  Renamed  ");
    // Seen(guest) may be dereferenced because the wait above found it. The car is sent only after
    // this, as a car built earlier could still carry "Rival".
    ASSERT_TRUE(StepUntil([&] { return Seen(guest)->nickname() == "Renamed"; }));
    Engine::SceneObject* rival = guest.Instantiate(Content::kPlayerCarTemplate, {}, {});
    ASSERT_NE(rival, nullptr);
    const std::int32_t rivalView = rival->GetComponent<Net::NetworkObject>()->viewId();
    ASSERT_TRUE(StepUntil([&] { return client().FindObject(rivalView) != nullptr; }));
    EXPECT_EQ(NameOfView(rivalView), "Renamed");
}

}  // namespace
