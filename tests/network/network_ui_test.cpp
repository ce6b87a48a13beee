/*
 * Exercises the network widgets: buttons, the canvas group lock, the offline or online switch, the
 * nickname field, joining by name and the text tokens. Widgets are built inactive, wired and then
 * activated, because they pick up their parts on waking. Clicks and typed text lead to
 * NetworkManager reboots or to direct client calls, and the tests step the world until the manager
 * is idle in the expected state. The log, the room, the widget and the fixture's reboot counter
 * then show the outcome. Objects needed after a reboot are marked persistent.
 */
#include <gtest/gtest.h>

#include <any>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ManagerScenes.h"
#include "engine/Input.h"
#include "network/ActivateNetworkState.h"
#include "network/NetworkButtons.h"
#include "network/NetworkCanvasGroup.h"
#include "network/NetworkJoinRoomByName.h"
#include "network/NetworkNicknameInputField.h"
#include "network/NetworkTextTokens.h"
#include "network/NetworkTimerManager.h"
#include "network/Nickname.h"
#include "testing/InputFeed.h"
#include "ui/Button.h"
#include "ui/Canvas.h"
#include "ui/CanvasGroup.h"
#include "ui/InputField.h"
#include "ui/UIRect.h"

namespace {

using GameKit::NetworkManager;
using PlayMode = NetworkManager::PlayMode;
using State = NetworkManager::State;
using Engine::LogType;

// The network UI on the game's build list, with a room server on loopback when a test starts one.
class NetworkUiTest : public Testing::ManagerSceneTest {
protected:
    NetworkUiTest() : feed(world.AddSystem<Testing::InputFeed>()) {}

    void SetUp() override { RegisterScenes(); }

    // Built inactive so that the component is wired before it wakes, as a template builder does.
    template <class T>
    T& Build(const std::string& name, const std::function<void(T&)>& wire = {},
             bool persistent = false) {
        Engine::SceneObject& object = world.CreateObject(name);
        // A test that reboots and then still uses its widget must pass true here, or the scene
        // change takes the object away.
        if (persistent) {
            world.DontDestroyOnLoad(object);
        }
        object.SetActive(false);
        T& component = object.AddComponent<T>();
        if (wire) {
            wire(component);
        }
        object.SetActive(true);
        return component;
    }
    template <class T>
    T& BuildButton(const std::string& name) {
        // BuildButton puts the button on the same object as the network component and hands it
        // over before the component wakes.
        return Build<T>(name, [&](T& component) {
            component.SetButton(
                &component.sceneObject().template AddComponent<Engine::UI::Button>());
        });
    }
    // Raises the click event directly, so no pointer input, layout or frame is involved and the
    // handler has run when Click returns.
    static void Click(GameKit::NetworkButton& button) { button.button()->onClick().Invoke(); }

    // A quick-play reboot from the offline room into a room of its own.
    void PlayOnline(NetworkManager& manager, std::any context = {}) {
        NetworkManager::PlayOnlineQuick(std::move(context));
        ASSERT_TRUE(StepUntilIdleIn(manager, State::OnlineRoom));
    }

    Testing::InputFeed& feed;
    int reboots = 0;
    // Declared after reboots, so it is destroyed first and the callback cannot write to a counter
    // that is already gone.
    Engine::ScopedConnection<const NetworkManager::RebootContext&> rebootWatch{
        NetworkManager::onReboot, [this](const NetworkManager::RebootContext&) { ++reboots; }};
};

// ---------------------------------------------------------------- buttons

TEST_F(NetworkUiTest, RebootButtonsWithoutAManagerOnlySayItIsMissing) {
    client();
    struct Case {
        std::string type;
        std::function<GameKit::NetworkButton&()> build;
    };
    // The lambdas spell out a reference as their return type, since a deduced one would try to
    // return the button by value. Each button is built inside the loop, after the log has been
    // cleared for its row.
    const std::vector<Case> cases{
        {"GameKit::NetworkPlayOfflineButton",
         [&]() -> GameKit::NetworkButton& {
             return BuildButton<GameKit::NetworkPlayOfflineButton>("Offline");
         }},
        {"GameKit::NetworkPlayOnlineQuickButton",
         [&]() -> GameKit::NetworkButton& {
             return BuildButton<GameKit::NetworkPlayOnlineQuickButton>("Quick");
         }},
        {"GameKit::NetworkPlayOnlineCreatePrivateButton",
         [&]() -> GameKit::NetworkButton& {
             return BuildButton<GameKit::NetworkPlayOnlineCreatePrivateButton>("Private");
         }},
        {"GameKit::NetworkRebootButton",
         [&]() -> GameKit::NetworkButton& {
             return BuildButton<GameKit::NetworkRebootButton>("Reboot");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        log().Clear();
        Click(c.build());
        // Two frames give a wrongly started reboot time to show itself before the counter and the
        // client state are checked.
        Frames(2);
        EXPECT_EQ(log().Count(LogType::Error, c.type + ": NetworkManager not found"), 1);
        EXPECT_EQ(reboots, 0);
        EXPECT_EQ(client().state(), Net::ClientState::Idle);
    }
}

TEST_F(NetworkUiTest, OfflineButtonRebootsAndListensOnlyWhileEnabled) {
    NetworkManager& manager = StartOffline();
    auto& offline = BuildButton<GameKit::NetworkPlayOfflineButton>("Offline");
    // The same button is used before the reboot and has to live through it, so it is kept across
    // scene loads.
    world.DontDestroyOnLoad(offline.sceneObject());

    // A disabled button must not react even though the click event is raised, which shows that the
    // listener is removed and not just ignored visually.
    offline.SetEnabled(false);
    Click(offline);
    Frames(2);
    EXPECT_EQ(reboots, 0);

    offline.SetEnabled(true);
    Click(offline);
    // The manager is busy as soon as the click returns, so the wait below cannot be satisfied by
    // the offline room the test started in.
    EXPECT_TRUE(manager.isBusy());
    ASSERT_TRUE(StepUntilIdleIn(manager, State::OfflineRoom));
    EXPECT_EQ(reboots, 1);
    EXPECT_FALSE(manager.lastRebootContext().has_value());
    EXPECT_FALSE(NetworkManager::lastRebootOfflineNoOtherPlayers());
}

TEST_F(NetworkUiTest, QuickPlayButtonPassesItsObjectOrTheLastRebootsContext) {
    StartServer();
    NetworkManager& manager = StartOffline();
    Engine::SceneObject& mode = world.CreateObject("GameMode");
    // The context holds a plain pointer to this object, so the object has to survive the reboots
    // for the comparisons below to make sense.
    world.DontDestroyOnLoad(mode);
    auto& chosen = Build<GameKit::NetworkPlayOnlineQuickButton>(
        "Quick",
        [&](GameKit::NetworkPlayOnlineQuickButton& button) {
            button.SetButton(&button.sceneObject().AddComponent<Engine::UI::Button>());
            button.SetContext(&mode);
        },
        true);
    auto& rematch = Build<GameKit::NetworkPlayOnlineQuickButton>(
        "Rematch",
        [&](GameKit::NetworkPlayOnlineQuickButton& button) {
            button.SetButton(&button.sceneObject().AddComponent<Engine::UI::Button>());
            button.SetUseLastContext(true);
        },
        true);

    Click(chosen);
    ASSERT_TRUE(StepUntilIdleIn(manager, State::OnlineRoom));
    // The pointer form of any_cast gives null when the context is empty or holds another type. The
    // check that follows therefore also proves that a SceneObject* was passed.
    const auto* first = std::any_cast<Engine::SceneObject*>(&manager.lastRebootContext());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(*first, &mode);

    // The match's own reboot back offline would lose it; a rematch takes what the last one had.
    Click(rematch);
    // The manager is already in an online room before this click, so waiting for that state alone
    // could pass on the old room. The counter first proves that the second reboot began.
    ASSERT_TRUE(StepUntil([&] { return reboots == 2; }));
    ASSERT_TRUE(StepUntilIdleIn(manager, State::OnlineRoom));
    const auto* again = std::any_cast<Engine::SceneObject*>(&manager.lastRebootContext());
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(*again, &mode);

    // A destroyed context object gives no context rather than a dangling one.
    Engine::DestroyImmediate(&mode);
    EXPECT_FALSE(chosen.context().has_value());
}

TEST_F(NetworkUiTest, PrivateButtonMakesAnInvisibleRoom) {
    StartServer();
    NetworkManager& manager = StartOffline();
    Click(BuildButton<GameKit::NetworkPlayOnlineCreatePrivateButton>("Private"));
    ASSERT_TRUE(StepUntilIdleIn(manager, State::OnlineRoom));
    ASSERT_NE(client().currentRoom(), nullptr);
    // A private room exists like any other but is not visible, so it has to be joined by its name.
    EXPECT_FALSE(client().currentRoom()->isVisible());
}

TEST_F(NetworkUiTest, LeaveAndDisconnectButtonsActOnlyWhenThereIsSomethingToEnd) {
    client();
    auto& leave = BuildButton<GameKit::NetworkLeaveRoomButton>("Leave");
    auto& disconnect = BuildButton<GameKit::NetworkDisconnectButton>("Disconnect");
    const std::string leaveLine = "GameKit::NetworkLeaveRoomButton: Client.LeaveRoom: ";
    const std::string disconnectLine = "GameKit::NetworkDisconnectButton: Client.";

    // Nothing has been connected yet, so both buttons take their skipping branch. The disconnect
    // button logs the client's state before it decides, which is why it leaves two lines.
    Click(leave);
    Click(disconnect);
    EXPECT_TRUE(log().Contains(LogType::Info, leaveLine + "skipped, not in a room"));
    EXPECT_TRUE(log().Contains(LogType::Info, disconnectLine + "state: Idle"));
    EXPECT_TRUE(
        log().Contains(LogType::Info, disconnectLine + "Disconnect: skipped, never connected"));

    ASSERT_TRUE(client().ConnectOffline());
    ASSERT_TRUE(client().CreateRoom("", {}, std::nullopt));
    ASSERT_TRUE(client().inRoom());
    // Without clearing, the lines from the first round would still be in the log and could be
    // mistaken for this round's.
    log().Clear();
    Click(leave);
    EXPECT_TRUE(log().Contains(LogType::Info, leaveLine + "called"));
    EXPECT_FALSE(client().inRoom());
    // Leaving the room keeps the connection. That is what leaves the disconnect button something
    // to end in the next step.
    EXPECT_TRUE(client().isConnected());

    Click(disconnect);
    EXPECT_TRUE(log().Contains(LogType::Info, disconnectLine + "state: Ready"));
    EXPECT_TRUE(log().Contains(LogType::Info, disconnectLine + "Disconnect: called"));
    EXPECT_FALSE(client().isConnected());
}

TEST_F(NetworkUiTest, QuitButtonAsksTheWorldToQuit) {
    auto& quit = BuildButton<GameKit::QuitApplicationButton>("Quit");
    // The test reads a request flag on the world, so the click can be checked without ending the
    // process that runs the tests.
    EXPECT_FALSE(world.quitRequested());
    Click(quit);
    EXPECT_TRUE(world.quitRequested());
}

// ---------------------------------------------------------------- canvas group

TEST_F(NetworkUiTest, CanvasGroupIsLockedWhileARebootRunsAndKeepsItsDesign) {
    // Builds a persistent group whose interactable flag is set to designed before the network
    // component wakes. The component has to remember that value, because it is the one to restore
    // after a reboot.
    auto group = [&](const std::string& name, bool designed) -> Engine::UI::CanvasGroup& {
        auto& network = Build<GameKit::NetworkCanvasGroup>(
            name,
            [&](GameKit::NetworkCanvasGroup& component) {
                auto& canvasGroup = component.sceneObject().AddComponent<Engine::UI::CanvasGroup>();
                canvasGroup.SetInteractable(designed);
                component.SetCanvasGroup(&canvasGroup);
            },
            true);
        return *network.canvasGroup();
    };
    NetworkManager& manager = Start();
    Engine::UI::CanvasGroup& open = group("Menu", true);
    Engine::UI::CanvasGroup& locked = group("Locked", false);

    // Locked until the first offline room is reached.
    Frames(1);
    ASSERT_TRUE(StepUntilIdleIn(manager, State::OfflineRoom));
    EXPECT_TRUE(open.interactable());
    EXPECT_FALSE(locked.interactable());

    NetworkManager::Reboot();
    // The lock is in place when Reboot returns, with no frame in between, so no click can slip
    // through at the start.
    EXPECT_FALSE(open.interactable());
    bool openDuringReboot = false;
    bool lockedEverOpen = false;
    ASSERT_TRUE(StepUntil([&] {
        // Samples every step and remembers any slip. The menu counts only while the manager is
        // busy, since it may rightly open in the very step that ends the reboot.
        openDuringReboot |= manager.isBusy() && open.interactable();
        lockedEverOpen |= locked.interactable();
        return !manager.isBusy();
    }));
    EXPECT_FALSE(openDuringReboot);
    // Unlocking restores the designed value and does not simply switch the group on, so a group
    // designed as locked must stay shut all the way through.
    EXPECT_FALSE(lockedEverOpen);
    EXPECT_TRUE(open.interactable());
    EXPECT_FALSE(locked.interactable());
}

TEST_F(NetworkUiTest, CanvasGroupWithoutAManagerKeepsItsDesignAndSaysSo) {
    auto& network = Build<GameKit::NetworkCanvasGroup>("Menu", [](auto& component) {
        component.SetCanvasGroup(
            &component.sceneObject().template AddComponent<Engine::UI::CanvasGroup>());
    });
    auto& missing = Build<GameKit::NetworkCanvasGroup>("Bare");
    Frames(2);
    EXPECT_TRUE(network.canvasGroup()->interactable());
    // Both components lack a manager, which makes two lines. Only "Bare" also lacks a canvas
    // group, so that message appears once.
    EXPECT_EQ(
        log().Count(LogType::Error, "GameKit::NetworkCanvasGroup: NotNull failed: NetworkManager"),
        2);
    EXPECT_EQ(
        log().Count(LogType::Error, "GameKit::NetworkCanvasGroup: NotNull failed: _canvasGroup"),
        1);
    (void)missing;
}

// ---------------------------------------------------------------- shown offline or online

TEST_F(NetworkUiTest, ActivateNetworkStateShowsItsRootOnlyInTheChosenMode) {
    StartServer();
    NetworkManager& manager = StartOffline();
    struct Case {
        bool offline;
        bool online;
        bool shownOffline;
        bool shownOnline;
    };
    // The online test wins when both are set; with neither the root never shows.
    const std::vector<Case> cases{
        {false, false, false, false},
        {true, false, true, false},
        {false, true, false, true},
        {true, true, false, true},
    };
    // Reads the root straight after the switch has been activated, without running a frame, so the
    // choice has to be made on waking. Each call makes a new root and switch.
    auto show = [&](const Case& c) {
        Engine::SceneObject& root = world.CreateObject("Root");
        Build<ActivateNetworkState>("Switch", [&](ActivateNetworkState& state) {
            state.SetRoot(&root);
            state.SetOffline(c.offline);
            state.SetOnline(c.online);
        });
        return root.activeSelf();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.offline) + std::to_string(c.online));
        EXPECT_EQ(show(c), c.shownOffline);
    }
    // The same rows run again online with newly built switches. The last row is the telling one:
    // with both flags set it was hidden offline and is shown now.
    PlayOnline(manager);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.offline) + std::to_string(c.online));
        EXPECT_EQ(show(c), c.shownOnline);
    }
}

// ---------------------------------------------------------------- nickname field

class NicknameFieldTest : public NetworkUiTest {
protected:
    void SetUp() override {
        NetworkUiTest::SetUp();
        StartServer();
        Engine::SceneObject& canvas = Engine::UI::CreateCanvasObject(world);
        // Making the canvas persistent carries the field below it through reboots as well, which
        // the test with a second player needs.
        world.DontDestroyOnLoad(canvas);
        Engine::SceneObject& object = Engine::UI::CreateUIObject(canvas, "Nickname");
        object.SetActive(false);
        fieldPtr = &object.AddComponent<Engine::UI::InputField>();
        nicknamePtr = &object.AddComponent<GameKit::NetworkNicknameInputField>();
        // The field is handed over while the object is still inactive, so the nickname component
        // finds it when it wakes.
        nicknamePtr->SetInputField(fieldPtr);
        object.SetActive(true);
    }

    // Holds Return down for one frame and releases it for the next. Without the release the key
    // would stay down and a later Submit would bring no new press.
    void Submit() {
        feed.Add([] { Engine::Input::SetKey(Engine::KeyCode::Return, true); });
        Frames(1);
        feed.Add([] { Engine::Input::SetKey(Engine::KeyCode::Return, false); });
        Frames(1);
    }
    void Erase() {
        // The field holds no more than MaxLength characters, so this many backspaces empty it
        // whatever the stored name is.
        for (int i = 0; i < GameKit::Nickname::MaxLength; ++i) {
            field().Backspace();
        }
    }

    Engine::UI::InputField& field() { return *fieldPtr; }
    Engine::UI::InputField* fieldPtr = nullptr;
    GameKit::NetworkNicknameInputField* nicknamePtr = nullptr;
};

TEST_F(NicknameFieldTest, ShowsTheStoredNameAndTakesNoMoreThanTwelveCharacters) {
    Frames(1);
    const std::string stored = GameKit::Nickname::Value();
    EXPECT_EQ(field().text(), stored);
    EXPECT_EQ(field().characterLimit(), GameKit::Nickname::MaxLength);
    EXPECT_EQ(client().nickname(), stored);

    field().Focus();
    Erase();
    // Fifteen characters are typed and the first twelve stay: the field drops what goes beyond the
    // limit and keeps the beginning.
    field().Type("ABCDEFGHIJKLMNO");
    EXPECT_EQ(field().text(), "ABCDEFGHIJKL");
}

TEST_F(NicknameFieldTest, LeavingWithoutConfirmingBringsTheStoredNameBack) {
    Frames(1);
    const std::string stored = GameKit::Nickname::Value();
    field().Focus();
    Erase();
    field().Type("Someone");
    // Ends the edit without Return. The typed text is dropped, and neither the stored name nor the
    // client's nickname has changed.
    field().EndEdit();
    EXPECT_EQ(field().text(), stored);
    EXPECT_EQ(GameKit::Nickname::Value(), stored);
    EXPECT_EQ(client().nickname(), stored);

    field().Type("Lost");
    // ResetValue does by a direct call what leaving the field does: it puts the stored name back
    // over the typed text.
    nicknamePtr->ResetValue();
    EXPECT_EQ(field().text(), stored);

    // A screen closed mid-edit shows the stored name when it opens again.
    field().Focus();
    field().Type("Half");
    fieldPtr->sceneObject().SetActive(false);
    fieldPtr->sceneObject().SetActive(true);
    EXPECT_EQ(field().text(), stored);
    EXPECT_EQ(GameKit::Nickname::Value(), stored);
}

TEST_F(NicknameFieldTest, AConfirmedNameIsStoredTrimmedAndRenamesThePlayerInTheRoomAtOnce) {
    NetworkManager& manager = StartOffline();
    PlayOnline(manager);
    Net::Client& other = Other("other");
    ASSERT_TRUE(other.JoinRoom(client().currentRoom()->name()));
    ASSERT_TRUE(StepUntil([&] { return other.currentRoom() != nullptr; }));
    // The actor number names the same player on every client in the room and does not change with
    // the nickname, so the other client can find the player before and after the rename.
    const std::int32_t actor = client().localPlayer()->actorNumber();
    auto seenByOther = [&] {
        const Net::RoomPlayer* player = other.currentRoom()->GetPlayer(actor);
        // A player who has left reads as "(gone)", which keeps a lost player apart from one whose
        // name is merely out of date.
        return player != nullptr ? player->nickname() : std::string("(gone)");
    };
    EXPECT_EQ(seenByOther(), GameKit::Nickname::Value());

    field().Focus();
    Erase();
    field().Type("  Zed  ");
    Submit();
    EXPECT_FALSE(field().isFocused());
    EXPECT_EQ(GameKit::Nickname::Value(), "Zed");
    EXPECT_EQ(field().text(), "Zed");
    EXPECT_EQ(client().nickname(), "Zed");
    // The local values change at once, but the other client learns the new name through the
    // server, so that check has to wait.
    EXPECT_TRUE(StepUntil([&] { return seenByOther() == "Zed"; }));
    EXPECT_TRUE(client().inRoom());
}

// ---------------------------------------------------------------- join by name

class JoinByNameTest : public NetworkUiTest {
protected:
    void SetUp() override {
        NetworkUiTest::SetUp();
        StartServer();
        // Kept across the reboots, like the manager.
        join = &Build<GameKit::NetworkJoinRoomByName>(
            "Join",
            [](GameKit::NetworkJoinRoomByName& c) {
                // Field and button share the component's own object, and both are set before it
                // wakes.
                Engine::SceneObject& object = c.sceneObject();
                c.SetInputField(&object.AddComponent<Engine::UI::InputField>());
                c.SetButton(&object.AddComponent<Engine::UI::Button>());
            },
            true);
    }
    void Press() { join->button()->onClick().Invoke(); }

    Engine::Ref<GameKit::NetworkJoinRoomByName> join;
};

TEST_F(JoinByNameTest, RefusesNamesNoRoomCanHaveAndKeepsWhatWasTyped) {
    NetworkManager& manager = StartOffline();
    struct Case {
        std::string typed;
        std::string reason;
    };
    // U+3000 is a wide space, so the second row is empty once trimmed. Sixty-five letters are one
    // byte over the limit of 64. The byte 0xFF cannot occur in UTF-8. U+202E reverses the
    // direction of displayed text and could disguise a name, so it is refused along with the line
    // break.
    const std::vector<Case> cases{
        {"", "no room name"},
        {" \u3000 ", "no room name"},
        {std::string(65, 'r'), "longer than 64 bytes"},
        {"bad\xff", "not UTF-8"},
        {"two\nlines", "holds control characters"},
        {"mark\u202eed", "holds control characters"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        log().Clear();
        // Sets the text without raising the field's events, so the press below is the only thing
        // that can ask for a join.
        join->inputField()->SetTextWithoutNotify(c.typed);
        Press();
        EXPECT_TRUE(log().ContainsSubstring(
            LogType::Warning,
            "GameKit::NetworkJoinRoomByName: Join: room name refused (" + c.reason + ")"));
        // The refused text stays in the field, so the player can correct it and need not type it
        // again.
        EXPECT_EQ(join->inputField()->text(), c.typed);
    }
    // The frames give a wrongly accepted name time to start a reboot. The counter covers all rows
    // together.
    Frames(2);
    EXPECT_EQ(reboots, 0);
    EXPECT_EQ(manager.state(), State::OfflineRoom);
    // What came from outside reaches the log escaped.
    EXPECT_TRUE(log().Contains(
        LogType::Warning,
        "GameKit::NetworkJoinRoomByName: Join: room name refused (holds control characters): "
        "'mark\\u{202E}ed'"));
}

TEST_F(JoinByNameTest, JoinsTheNamedRoomByItsTrimmedName) {
    Net::Client& host = Other("host");
    // The host uses the lobby from the same settings and the exact name "Den 4", so there is one
    // room for the trimmed text to match.
    ASSERT_TRUE(host.CreateRoom("Den 4", {}, settings->typedLobby()));
    ASSERT_TRUE(PumpUntil([&] { return host.currentRoom() != nullptr; }));
    NetworkManager& manager = StartOffline();

    // The text ends in a no-break space, which has to be trimmed like the ordinary spaces in
    // front. The space inside the name stays.
    join->inputField()->SetTextWithoutNotify("  Den 4\u00a0");
    Press();
    ASSERT_TRUE(StepUntilIdleIn(manager, State::OnlineRoom));
    ASSERT_NE(client().currentRoom(), nullptr);
    EXPECT_EQ(client().currentRoom()->name(), "Den 4");
    // The reboot context carries the trimmed name as a std::string; any_cast throws if it holds
    // anything else.
    EXPECT_EQ(std::any_cast<std::string>(manager.lastRebootContext()), "Den 4");
    // Two players, the host and this client, show that the existing room was joined and not a
    // second one created.
    EXPECT_EQ(client().currentRoom()->playerCount(), 2);
}

TEST_F(JoinByNameTest, ReturnInTheFieldJoinsAndAMissingManagerIsSaid) {
    // No manager has been started, so the error line serves as proof that Return led to a join
    // attempt.
    join->inputField()->Focus();
    join->inputField()->Type("Den");
    feed.Add([] { Engine::Input::SetKey(Engine::KeyCode::Return, true); });
    Frames(1);
    feed.Add([] { Engine::Input::SetKey(Engine::KeyCode::Return, false); });
    Frames(1);
    EXPECT_EQ(
        log().Count(LogType::Error, "GameKit::NetworkJoinRoomByName: NetworkManager not found"), 1);
    // Leaving the field another way is no request to join.
    join->inputField()->Focus();
    // The count stays at 1, so ending the edit without Return made no further attempt.
    join->inputField()->EndEdit();
    EXPECT_EQ(
        log().Count(LogType::Error, "GameKit::NetworkJoinRoomByName: NetworkManager not found"), 1);
}

// ---------------------------------------------------------------- text tokens

TEST(NetworkTimerTextTokenText, RoundsAsAskedAndWritesTheShortForm) {
    using Mode = GameKit::NetworkTimerTextToken::Mode;
    struct Case {
        Mode mode;
        float seconds;
        std::string text;
    };
    // Round takes halves to the even neighbour: 0.5 gives 0, 1.5 gives 2, 2.5 gives 2 and 3.5
    // gives 4, while 2.51 is past the half and gives 3. Raw drops needless zeros, so 3.0 reads
    // "3", and writes a third with seven digits.
    const std::vector<Case> cases{
        {Mode::Round, 0.5f, "0"},     {Mode::Round, 1.5f, "2"},
        {Mode::Round, 2.5f, "2"},     {Mode::Round, 3.5f, "4"},
        {Mode::Round, 2.51f, "3"},    {Mode::Round, 0.49f, "0"},
        {Mode::Ceil, 0.1f, "1"},      {Mode::Ceil, 3.0f, "3"},
        {Mode::Ceil, 0.0f, "0"},      {Mode::Floor, 2.9f, "2"},
        {Mode::Floor, 0.9f, "0"},     {Mode::Raw, 2.5f, "2.5"},
        {Mode::Raw, 3.0f, "3"},       {Mode::Raw, 0.1f, "0.1"},
        {Mode::Raw, 7.125f, "7.125"}, {Mode::Raw, 1.0f / 3.0f, "0.3333333"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.mode)) + " " + std::to_string(c.seconds));
        // Number applies the mode and Text formats its result, so each row checks the two steps
        // together.
        EXPECT_EQ(GameKit::NetworkTimerTextToken::Text(
                      GameKit::NetworkTimerTextToken::Number(c.mode, c.seconds)),
                  c.text);
    }
}

class TextTokenTest : public Testing::NetworkWorldTest {
protected:
    template <class T>
    T& Token(const std::function<void(T&)>& wire = {}) {
        Engine::SceneObject& object = world.CreateObject(Engine::TypeNameOf<T>());
        object.SetActive(false);
        T& token = object.AddComponent<T>();
        if (wire) {
            wire(token);
        }
        // The listener is added before the object is activated, so even the first announcement is
        // recorded. All tokens of a test write to the same list, in the order in which they
        // announce.
        token.onChangeValue.Add([this](const std::string& value) { changes.push_back(value); });
        object.SetActive(true);
        return token;
    }
    std::vector<std::string> changes;
};

TEST_F(TextTokenTest, TimerTokenCountsDownTheNamedTimer) {
    std::int64_t now = 5000;
    // The clock reads the local variable by reference, so assigning to now moves the service time
    // and no real waiting is needed.
    client().SetOfflineClock([&] { return now; });
    ASSERT_TRUE(client().ConnectOffline());
    ASSERT_TRUE(client().CreateRoom("", {}, std::nullopt));
    auto& timers = world.CreateObject("Timers").AddComponent<GameKit::NetworkTimerManager>();
    GameKit::NetworkTimer* timer = timers.GetOrCreateTimer("StartRound", "TRSt");
    ASSERT_NE(timer, nullptr);
    timer->SetDuration(10.0f);

    auto& token = Token<GameKit::NetworkTimerTextToken>([](GameKit::NetworkTimerTextToken& t) {
        t.SetKey("StartRound");
        t.SetMode(GameKit::NetworkTimerTextToken::Mode::Round);
    });
    // The token has no text until its first frame, even though it is already active and its timer
    // exists.
    EXPECT_EQ(token.value(), "");
    Frames(1);
    // Not started yet.
    EXPECT_EQ(token.value(), "0");
    ASSERT_TRUE(timer->SetStartTime());
    Frames(2);
    EXPECT_EQ(token.value(), "10");
    now = 7500;
    Frames(2);
    // The start was stored at 5000, so 2.5 s are gone and 7.5 are left. Half goes to the even
    // neighbour, which is 8.
    EXPECT_EQ(token.value(), "8");
    now = 8500;
    Frames(1);
    // Now 3.5 s are gone and 6.5 are left. The even neighbour is below this time, so the text
    // jumps from 8 to 6.
    EXPECT_EQ(token.value(), "6");
    now = 20000;
    Frames(1);
    // Fifteen seconds have passed on a timer of ten. The time left stops at 0 and does not turn
    // negative.
    EXPECT_EQ(token.value(), "0");
    // Announced once per new text, not every frame.
    EXPECT_EQ(changes, (std::vector<std::string>{"0", "10", "8", "6", "0"}));
    EXPECT_TRUE(token.enabled());
}

TEST_F(TextTokenTest, TimerTokenWithAnUnknownNameDisablesItselfOnItsFirstFrame) {
    // The manager is there, so the unknown timer name is what makes the token give up.
    world.CreateObject("Timers").AddComponent<GameKit::NetworkTimerManager>();
    auto& token = Token<GameKit::NetworkTimerTextToken>(
        [](GameKit::NetworkTimerTextToken& t) { t.SetKey("Nowhere"); });
    EXPECT_TRUE(token.enabled());
    Frames(1);
    EXPECT_FALSE(token.enabled());
    EXPECT_EQ(token.value(), "");
    // Disabling itself is silent: the text stays empty and no listener is called.
    EXPECT_TRUE(changes.empty());
}

TEST_F(TextTokenTest, PlayerCountsFollowTheRoom) {
    StartServer();
    auto& players = Token<GameKit::NetworkNumPlayersTextToken>();
    auto& max = Token<GameKit::NetworkMaxPlayersTextToken>();
    EXPECT_EQ(players.value(), "");
    Frames(1);
    // Without a room the token shows 0 after its first frame, not an empty text.
    EXPECT_EQ(players.value(), "0");

    ASSERT_TRUE(client().Connect(ServerSettings()));
    ASSERT_TRUE(StepUntil([&] { return client().isConnectedAndReady(); }));
    Net::RoomCreationOptions options;
    options.maxPlayers = 3;
    ASSERT_TRUE(client().CreateRoom("Counted", options, std::nullopt));
    ASSERT_TRUE(StepUntil([&] { return players.value() == "1"; }));
    // Both tokens react to the same room change, so the maximum is already up to date when the
    // player count shows 1.
    EXPECT_EQ(max.value(), "3");

    Net::Client& other = Other("second");
    ASSERT_TRUE(other.JoinRoom("Counted"));
    ASSERT_TRUE(StepUntil([&] { return players.value() == "2"; }));

    ASSERT_TRUE(client().LeaveRoom());
    ASSERT_TRUE(StepUntil([&] { return players.value() == "0"; }));
    EXPECT_EQ(max.value(), "0");
    // Only changes are announced, each once, for both tokens.
    EXPECT_EQ(changes, (std::vector<std::string>{"0", "0", "1", "3", "2", "0", "0"}));
}

TEST_F(TextTokenTest, PlayerCountShowsTheRoomWhenEnabledAgain) {
    auto& players = Token<GameKit::NetworkNumPlayersTextToken>();
    Frames(1);
    players.SetEnabled(false);
    ASSERT_TRUE(client().ConnectOffline());
    ASSERT_TRUE(client().CreateRoom("", {}, std::nullopt));
    // Disabled: it heard nothing and keeps its last text.
    EXPECT_EQ(players.value(), "0");
    players.SetEnabled(true);
    // Enabling reads the room at once, so the text is right without another frame or room event.
    EXPECT_EQ(players.value(), "1");
}

TEST_F(TextTokenTest, UserAndClientStateTokensDescribeTheConnection) {
    client().SetNickname("Ann");
    auto& user = Token<GameKit::NetworkUserTextToken>(
        [](GameKit::NetworkUserTextToken& t) { t.SetUserId(true); });
    auto& state = Token<GameKit::NetworkClientStateTextToken>();
    EXPECT_EQ(user.value(), "");
    EXPECT_EQ(state.value(), "");
    Frames(1);
    // There is no user id before the first connection, so "(null)" stands inside the token's own
    // brackets.
    EXPECT_EQ(user.value(), "Ann ((null))");
    EXPECT_EQ(state.value(), "Idle offline:0 IsMasterClient:0 NotConnected");

    ASSERT_TRUE(client().ConnectOffline());
    // No frame is run after connecting: once a token has started, the client's callbacks update
    // its text directly.
    EXPECT_EQ(state.value(), "Ready offline:1 IsMasterClient:0 OnConnectedToMaster");
    ASSERT_TRUE(client().CreateRoom("", {}, std::nullopt));
    // The only player in a new room is its master client, so the flag turns to 1 on joining.
    // Outside a room it is 0.
    EXPECT_EQ(state.value(), "Joined offline:1 IsMasterClient:1 OnJoinedRoom");
    ASSERT_FALSE(client().userId().empty());
    EXPECT_EQ(user.value(), "Ann (" + client().userId() + ")");

    // Enabled again, it reads the state afresh.
    state.SetEnabled(false);
    // The leave happens while the token is disabled and goes unheard, so the text below can only
    // come from reading the client's state on enabling.
    ASSERT_TRUE(client().LeaveRoom());
    state.SetEnabled(true);
    EXPECT_EQ(state.value(), "Ready offline:1 IsMasterClient:0 OnConnectedToMaster");

    client().Disconnect();
    EXPECT_EQ(state.value(), "Disconnected offline:0 IsMasterClient:0 OnDisconnected");
    state.SetEnabled(false);
    state.SetEnabled(true);
    // After a disconnect the callback had set the label to OnDisconnected. Enabling again derives
    // the label from the state, which cannot tell a lost connection from one never made, so it
    // reads NotConnected.
    EXPECT_EQ(state.label(), "NotConnected");
}

}  // namespace
