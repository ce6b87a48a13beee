/*
 * Checks the link handling of GameManager in a full battle royale world, where a join or a reboot
 * goes through the real NetworkManager. Links are raised as events, and the outcome is read from
 * the log, the reboot's context and the busy flag. Both tests look at the state just before and
 * just after one single frame, so an extra step between those checks would spoil them.
 */
#include <gtest/gtest.h>

#include <any>
#include <functional>
#include <string>
#include <vector>

#include "../modes/BattleRoyaleFixture.h"
#include "gameplay/links/ActivityView.h"
#include "gameplay/links/DynamicLinksHandler.h"
#include "gameplay/manager/GameManager.h"

namespace BattleRoyaleTesting {
namespace {

using GameKit::NetworkManager;

class GameManagerLinksTest : public BattleRoyaleTest {
protected:
    GameManagerLinksTest() {
        InviteLinks::ResetStatics();
        GameKit::ActivityView::SetSheet(
            [this](const GameKit::ActivityView::Content& content, std::function<void(int)>) {
                // Only the address is kept; the completion is dropped, as no test here answers the
                // sheet.
                shared.push_back(content.url);
            });
    }
    ~GameManagerLinksTest() override {
        GameKit::ActivityView::SetSheet({});
        InviteLinks::ResetStatics();
    }
    GameManager* Manager() {
        // Gives null both when there is no manager yet and when it is of another type.
        return dynamic_cast<GameManager*>(GameKit::GameplayManager::InstanceDoNotFind());
    }
    std::string RebootRoom() {
        const NetworkManager* network = NetworkManager::InstanceDoNotFind();
        // The pointer form of any_cast gives null for a context that is not a string, where the
        // reference form would throw. The result is then an empty room name.
        const auto* room = network != nullptr
                               ? std::any_cast<std::string>(&network->lastRebootContext())
                               : nullptr;
        return room != nullptr ? *room : std::string();
    }

    std::vector<std::string> shared;
};

// A link that opened the game before its first level joins the room of the last such link, one
// frame after that level has loaded.
TEST_F(GameManagerLinksTest, TheLastLinkBeforeTheFirstLevelJoinsItsRoomAFrameAfterIt) {
    Load(Rounds({{Content::kBattleRoyaleRoundScene, 12, 4}}));
    ASSERT_NE(Manager(), nullptr);
    // The links must arrive while the level is still loading, or they would be acted on at once.
    ASSERT_FALSE(Manager()->isLoaded());
    const std::string prefix = GameManager::dynamicLinkPrefix();
    GameKit::DynamicLinksHandler::onDynamicLink.Invoke(prefix + "join/FIRST/end");
    GameKit::DynamicLinksHandler::onDynamicLink.Invoke(prefix + "join/SECOND/end");
    ASSERT_TRUE(StepUntil([&] { return Manager()->isLoaded(); })) << Describe();
    EXPECT_TRUE(InviteLinks::dynamicLinkReady());
    // StepUntil stopped on the frame that finished loading, so the join must not have begun.
    EXPECT_FALSE(log().ContainsSubstring(Engine::LogType::Info, "PlayOnlineJoin"));
    world.Step(1.f / 60.f);
    EXPECT_TRUE(log().Contains(Engine::LogType::Info,
                               "GameManager: OnDynamicLink: PlayOnlineJoin: SECOND"));
    EXPECT_FALSE(log().ContainsSubstring(Engine::LogType::Info, "PlayOnlineJoin: FIRST"));
    // The room's name travels as the context of the reboot that the join asks for.
    EXPECT_EQ(RebootRoom(), "SECOND");
}

// The private room was made but no link can be: no sheet, and a frame later the game reboots
// into a fresh offline room.
TEST_F(GameManagerLinksTest, APrivateRoomWithoutAnInviteLinkIsLeftAFrameLater) {
    Load(Rounds({{Content::kBattleRoyaleRoundScene, 12, 4}}));
    ASSERT_TRUE(StepUntil([&] { return Manager() != nullptr && Manager()->isLoaded(); }));
    NetworkManager* network = NetworkManager::Instance();
    ASSERT_NE(network, nullptr);
    ASSERT_FALSE(network->isBusy());
    // Raised by hand in place of a real reboot into a private room.
    NetworkManager::onRebootOnlineEnd.Invoke(NetworkManager::PlayMode::OnlineCreatePrivate, {},
                                             true);
    EXPECT_FALSE(network->isBusy());
    world.Step(1.f / 60.f);
    // The manager was idle until this frame, so being busy now shows that the new reboot has
    // begun.
    EXPECT_TRUE(network->isBusy());
    EXPECT_TRUE(shared.empty());
    EXPECT_EQ(NetworkManager::lastOnlineFailure(), "no invite link");
}

}  // namespace
}  // namespace BattleRoyaleTesting
