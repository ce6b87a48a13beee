#include <gtest/gtest.h>

#include <SDL.h>

#include <memory>
#include <string>

#include "InviteWindowFixture.h"
#include "content/BattleRoyaleMatch.h"
#include "engine/Clipboard.h"
#include "engine/Log.h"
#include "engine/Random.h"
#include "engine/World.h"
#include "modes/GameModeBattleRoyale.h"
#include "network/NetworkManager.h"
#include "ui/EventSystem.h"

// Battle royale with friends from the window: after an offline match the player creates a
// private battle-royale room, the share dialog offers its link, and the room's waiting screen
// names the room and offers the invite again, with the mouse, the keys or a gamepad alone.
namespace {

using State = GameModeBattleRoyale::State;

class BattleRoyaleInviteTest : public InviteTesting::InviteWindowTest {
protected:
    BattleRoyaleInviteTest() {
        Engine::Random::InitState(5);
        Content::BattleRoyaleMatchOptions options;
        options.seed = 5;
        options.autoRestart = false;
        options.stopOnOnlineFailure = false;
        options.matches = 0;
        options.server = Server();
        options.configUrl = ConfigUrl();
        world_ = std::make_unique<Engine::World>();
        std::string error;
        EXPECT_TRUE(Content::SetUpBattleRoyaleMatch(*world_, options, error)) << error;
        world_->scenes().LoadSceneImmediate(0);
        // One short final round offline, so that the match is soon over.
        if (GameModeBattleRoyale* mode = Mode()) {
            BattleRoyale::ModeSettings settings = mode->settings();
            settings.roundSpecs = {BattleRoyale::RoundSpecs("BattleRoyaleRound", 10, 2)};
            settings.roundOverContinueDelay = 1;
            mode->SetSettings(settings);
        }
        OpenWindow();
    }

    GameModeBattleRoyale* Mode() const {
        return world_ != nullptr ? world_->FindObjectOfType<GameModeBattleRoyale>() : nullptr;
    }
    State CurrentState() const {
        const GameModeBattleRoyale* mode = Mode();
        return mode != nullptr ? mode->state() : State::None;
    }

    void SetUp() override {
        ASSERT_TRUE(started_);
        ASSERT_NE(session_, nullptr);
        ASSERT_NE(Mode(), nullptr);
        // Offline the round begins with the player's first steer; then the car stands still
        // until its tile drops it out of the match.
        Key(SDL_SCANCODE_LEFT, true);
        const bool playing = FramesFor([this] { return CurrentState() == State::Playing; }, 60.0);
        Key(SDL_SCANCODE_LEFT, false);
        ASSERT_TRUE(playing) << LogText();
        ASSERT_TRUE(FramesFor([this] { return CreateButton() != nullptr; }, 120.0)) << LogText();
        EXPECT_TRUE(GameKit::NetworkManager::OfflineMode());
    }

    // Create private room on the screen that ended the player's match.
    const char* CreateButton() const {
        const State state = CurrentState();
        const char* name = state == State::MatchOver             ? "BR_MatchOver_CreatePrivate"
                           : state == State::RoundOverEliminated ? "BR_Eliminated_CreatePrivate"
                                                                 : nullptr;
        return name != nullptr && Shown(name) ? name : nullptr;
    }
    bool DialogUp() const { return Shown("Share"); }
    // The dialog's link names a room of this server that this client waits in, in battle royale.
    void ExpectTheRoomsLink(const std::string& link) {
        ASSERT_EQ(link.rfind(Origin() + "/l/", 0), 0u) << link;
        EXPECT_FALSE(GameKit::NetworkManager::OfflineMode());
        ASSERT_FALSE(RoomName().empty());
        EXPECT_EQ(Resolve(link), Origin() + "/volteka/link/join/" + RoomName() + "/end");
        EXPECT_EQ(Text("Share_Title"), "Play Volteka online!");
    }
    bool Completed(int handle, int value) const {
        return quiet_.sink().Contains(
            Engine::LogType::Info, "ActivityView::OnCompletion: handle=" + std::to_string(handle) +
                                       " ,value=" + std::to_string(value));
    }
};

TEST_F(BattleRoyaleInviteTest, CopyPutsTheLinkOnTheClipboardAndTheWaitingScreenSharesItAgain) {
    Click(CreateButton());
    ASSERT_TRUE(FramesFor([this] { return DialogUp(); }, 10.0)) << LogText();
    const std::string link = Text("Share_Link");
    ExpectTheRoomsLink(link);
    // Return presses the focused button: Copy.
    Tap(SDL_SCANCODE_RETURN);
    Run(2);
    EXPECT_FALSE(DialogUp());
    EXPECT_EQ(Engine::Clipboard::GetText(), link);
    EXPECT_TRUE(Completed(1, 1));
    // The room waits for the friends the link brings; its screen names it and says so.
    ASSERT_TRUE(FramesFor([this] { return CurrentState() == State::WaitingForPlayers; }, 10.0));
    Run(2);
    EXPECT_TRUE(Shown("BR_WaitingForPlayers"));
    EXPECT_EQ(Text("RoomName"), "Room: " + RoomName());
    EXPECT_TRUE(Shown("Room_InviteSent"));
    ASSERT_TRUE(Shown("Room_Invite"));
    Click("Room_Invite");
    Run(1);
    ASSERT_TRUE(DialogUp());
    EXPECT_EQ(Text("Share_Link"), link);
    // Escape closes it without the menu.
    Tap(SDL_SCANCODE_ESCAPE);
    Run(2);
    EXPECT_FALSE(DialogUp());
    EXPECT_FALSE(Shown("Menu"));
    EXPECT_TRUE(Completed(2, 0));
}

TEST_F(BattleRoyaleInviteTest, AGamepadAloneCreatesTheRoomAndClosesTheDialog) {
    Engine::Clipboard::SetText("before");
    PlugInGamepad();
    const char* create = CreateButton();
    ASSERT_NE(create, nullptr);
    Engine::UI::EventSystem* events = Engine::UI::EventSystem::Current(*world_);
    ASSERT_NE(events, nullptr);
    // Down from the match's buttons reaches Create private room.
    for (int press = 0; press < 4 && !(events->selectedObject() != nullptr &&
                                       events->selectedObject()->name() == create);
         ++press) {
        PadTap(SDL_CONTROLLER_BUTTON_DPAD_DOWN);
    }
    ASSERT_NE(events->selectedObject(), nullptr);
    ASSERT_EQ(events->selectedObject()->name(), create);
    PadTap(SDL_CONTROLLER_BUTTON_A);
    ASSERT_TRUE(FramesFor([this] { return DialogUp(); }, 10.0)) << LogText();
    ExpectTheRoomsLink(Text("Share_Link"));
    PadTap(SDL_CONTROLLER_BUTTON_B);
    EXPECT_FALSE(DialogUp());
    EXPECT_FALSE(Shown("Menu"));
    EXPECT_EQ(Engine::Clipboard::GetText(), "before");
    EXPECT_TRUE(Completed(1, 0));
}

}  // namespace
