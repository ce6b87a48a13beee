#include <gtest/gtest.h>

#include <SDL.h>

#include <memory>
#include <string>

#include "InviteWindowFixture.h"
#include "content/ClassicMatch.h"
#include "engine/Clipboard.h"
#include "engine/Log.h"
#include "engine/Random.h"
#include "engine/World.h"
#include "gameplay/GameplayManager.h"
#include "gameplay/volteka/GameplayManagerVolteka.h"
#include "network/NetworkManager.h"

namespace {

using State = GameplayManagerVolteka::State;

State CurrentState() {
    const auto* manager =
        dynamic_cast<GameplayManagerVolteka*>(GameKit::GameplayManager::InstanceDoNotFind());
    return manager != nullptr ? manager->state() : State::None;
}

// Create private room in the window: the share dialog shows the room's short link, Copy puts it
// on the clipboard and the room's screen then says the invite was sent.
class InviteDialogTest : public InviteTesting::InviteWindowTest {
protected:
    InviteDialogTest() {
        Engine::Random::InitState(3);
        Content::ClassicMatchOptions options;
        options.seed = 3;
        options.autoRestart = false;
        options.stopOnOnlineFailure = false;
        options.matches = 0;
        options.mapSize = 10;
        options.server = Server();
        options.configUrl = ConfigUrl();
        world_ = std::make_unique<Engine::World>();
        std::string error;
        EXPECT_TRUE(Content::SetUpClassicMatch(*world_, options, error)) << error;
        world_->scenes().LoadSceneImmediate(0);
        OpenWindow();
    }

    void SetUp() override {
        ASSERT_TRUE(started_);
        ASSERT_NE(session_, nullptr);
        ASSERT_TRUE(FramesFor([] { return CurrentState() == State::PendingLocalPlayerInput; }, 10));
    }

    // Create private room pressed, up to the dialog with its link.
    void CreateAndShare() {
        Click("Cover_CreatePrivate");
        ASSERT_TRUE(FramesFor([this] { return Shown("Share"); }, 10.0)) << LogText();
    }
};

TEST_F(InviteDialogTest, TheDialogShowsTheRoomsLinkAndCopyPutsItOnTheClipboard) {
    CreateAndShare();
    EXPECT_FALSE(GameKit::NetworkManager::OfflineMode());
    const std::string link = Text("Share_Link");
    const std::string origin = "http://127.0.0.1:" + std::to_string(http_->port());
    ASSERT_EQ(link.rfind(origin + "/l/", 0), 0u) << link;
    EXPECT_EQ(Resolve(link), origin + "/volteka/link/join/" + RoomName() + "/end");
    EXPECT_EQ(Text("Share_Title"), "Play Volteka online!");
    EXPECT_EQ(Text("Share_Message"), "Follow this link to join me online now:");
    EXPECT_FALSE(Shown("Room_InviteSent"));
    // Return presses the focused button: Copy.
    Tap(SDL_SCANCODE_RETURN);
    Run(2);
    EXPECT_FALSE(Shown("Share"));
    EXPECT_EQ(Engine::Clipboard::GetText(), link);
    char* clipboard = SDL_GetClipboardText();
    EXPECT_EQ(std::string(clipboard != nullptr ? clipboard : ""), link);
    SDL_free(clipboard);
    EXPECT_TRUE(quiet_.sink().Contains(Engine::LogType::Info,
                                       "ActivityView::OnCompletion: handle=1 ,value=1"));
    EXPECT_TRUE(Shown("Room_InviteSent"));
    EXPECT_EQ(Text("Room_InviteSent"), "Invite sent");
    EXPECT_FALSE(Shown("Menu"));
}

// Escape closes the dialog without copying (result 0) and does not open the menu with it.
TEST_F(InviteDialogTest, EscapeClosesTheDialogAndLeavesTheMenuShut) {
    Engine::Clipboard::SetText("before");
    CreateAndShare();
    const std::string link = Text("Share_Link");
    Tap(SDL_SCANCODE_ESCAPE);
    Run(2);
    EXPECT_FALSE(Shown("Share"));
    EXPECT_FALSE(Shown("Menu"));
    EXPECT_EQ(Engine::Clipboard::GetText(), "before");
    EXPECT_TRUE(quiet_.sink().Contains(Engine::LogType::Info,
                                       "ActivityView::OnCompletion: handle=1 ,value=0"));
    EXPECT_TRUE(Shown("Room_InviteSent"));
    // The player is in the private room, waiting for the friends the link brings, and may show
    // the invite again.
    EXPECT_FALSE(GameKit::NetworkManager::OfflineMode());
    ASSERT_TRUE(Shown("Room_Invite"));
    Click("Room_Invite");
    Run(1);
    ASSERT_TRUE(Shown("Share"));
    EXPECT_EQ(Text("Share_Link"), link);
    Click("Share_Close");
    Run(1);
    EXPECT_FALSE(Shown("Share"));
    EXPECT_TRUE(quiet_.sink().Contains(Engine::LogType::Info,
                                       "ActivityView::OnCompletion: handle=2 ,value=0"));
}

}  // namespace
