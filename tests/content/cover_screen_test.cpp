/*
 * Drives the cover, the menu and the online buttons of the windowed game through SDL events and
 * checks what the player sees, what is stored and whether time runs. CoverScreenTest builds the
 * world and an offscreen session, and SetUp() waits until the match is pending on the player's
 * input; from there the helpers look up UI objects by name, click them and run frames. The online
 * fixtures add a room server on its own thread or an address where none listens, and hand that
 * address to the base constructor. Those tests wait in real time, the others count frames.
 */
#include <gtest/gtest.h>

#include <SDL.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "app/DisplayOptions.h"
#include "content/ClassicMatch.h"
#include "engine/Clipboard.h"
#include "engine/Input.h"
#include "engine/Log.h"
#include "engine/Random.h"
#include "engine/SceneObject.h"
#include "engine/Settings.h"
#include "engine/Time.h"
#include "engine/World.h"
#include "gameplay/GameplayManager.h"
#include "gameplay/links/DynamicLinksHandler.h"
#include "gameplay/volteka/GameplayManagerVolteka.h"
#include "network/NetworkManager.h"
#include "network/Nickname.h"
#include "server/RoomServer.h"
#include "testing/WorldFixture.h"
#include "ui/Button.h"
#include "ui/CanvasGroup.h"
#include "ui/EventSystem.h"
#include "ui/InputField.h"
#include "ui/Text.h"
#include "ui/UIRect.h"
#include "window/WindowedSession.h"

namespace {

using State = GameplayManagerVolteka::State;

constexpr float kFrameSeconds = 1.f / 60.f;
constexpr int kWidth = 640;
constexpr int kHeight = 360;

// Gives None while there is no manager, so waiting loops can poll it while a scene is being
// replaced.
State CurrentState() {
    const auto* manager =
        dynamic_cast<GameplayManagerVolteka*>(GameKit::GameplayManager::InstanceDoNotFind());
    return manager != nullptr ? manager->state() : State::None;
}

// The windowed game as a person meets it: nobody at the wheel but the player, whose clicks, keys
// and typed text go through SDL's event queue.
class CoverScreenTest : public testing::Test {
protected:
    // The address is empty for the offline tests; the online fixtures pass one on. It must be
    // known here, since it goes into the match options before the scene loads.
    explicit CoverScreenTest(std::string server = {}) {
        EXPECT_TRUE(Engine::Settings::Open(data_.path() / "settings.db"));
        Engine::Input::Reset();
        Engine::Random::InitState(3);
        Content::ClassicMatchOptions options;
        options.seed = 3;
        options.autoRestart = false;
        // The tests of a failed attempt need the run to go on afterwards, back to the cover.
        options.stopOnOnlineFailure = false;
        options.matches = 0;
        options.mapSize = 10;
        options.server = std::move(server);
        world_ = std::make_unique<Engine::World>();
        std::string error;
        EXPECT_TRUE(Content::SetUpClassicMatch(*world_, options, error)) << error;
        world_->scenes().LoadSceneImmediate(0);
        Window::SessionOptions session;
        session.window.offscreen = true;
        session.window.width = kWidth;
        session.window.height = kHeight;
        session.window.vSync = 0;
        session.audio = false;
        session_ = Window::WindowedSession::Open(*world_, session);
    }
    ~CoverScreenTest() override {
        // The session goes before the world it was opened on, and the settings close before data_
        // deletes their directory.
        session_.reset();
        world_->Quit();
        world_.reset();
        Engine::Input::Reset();
        Engine::Settings::Close();
    }

    // ASSERT works here, unlike in the constructor, and a failure keeps the test body from
    // running. A test can therefore rely on an open session and a match waiting on the cover.
    void SetUp() override {
        ASSERT_NE(session_, nullptr);
        ASSERT_TRUE(Frames([] { return CurrentState() == State::PendingLocalPlayerInput; }, 300));
        Run(2);
    }

    void Run(int frames) {
        for (int i = 0; i < frames; ++i) {
            session_->Frame(kFrameSeconds);
        }
    }
    bool Frames(const std::function<bool()>& done, int frames) {
        // The condition is checked before each frame, so nothing runs when it already holds, and
        // again after the last one for the result.
        for (int i = 0; i < frames && !done(); ++i) {
            session_->Frame(kFrameSeconds);
        }
        return done();
    }
    // Frames until `done`, for at most `seconds` of real time: the network's clock.
    bool FramesFor(const std::function<bool()>& done, double seconds) {
        // Each frame moves the game on by a sixtieth of a second however little time really
        // passed, so a frame count would not bound a wait for a reply. The deadline uses the
        // steady clock, and the short sleep leaves the server's thread time to run.
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!done() && std::chrono::steady_clock::now() < end) {
            session_->Frame(kFrameSeconds);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return done();
    }

    Engine::SceneObject* Object(const char* name) const { return world_->Find(name); }
    // Joins the captured log lines, both to search them and to explain a failed wait.
    std::string LogText() const {
        std::string text;
        for (const auto& entry : quiet_.sink().Entries()) {
            text += entry.line + "\n";
        }
        return text;
    }
    // False for a missing object as well as for one switched off, itself or through a parent, so
    // Gone() also accepts an object that was destroyed.
    bool Shown(const char* name) const {
        const Engine::SceneObject* object = Object(name);
        return object != nullptr && object->activeInHierarchy();
    }
    // A screen fades out before it goes: gone within half a second.
    bool Gone(const char* name) {
        return Frames([&] { return !Shown(name); }, 30);
    }
    // The label is the first direct child with a Text component. A missing button or label gives
    // an empty string, which then fails the comparison in the test without a crash.
    std::string Label(const char* button) const {
        const Engine::SceneObject* object = Object(button);
        if (object == nullptr) {
            return {};
        }
        for (Engine::Transform* child : object->transform().children()) {
            if (const auto* text = child->sceneObject().GetComponent<Engine::UI::Text>()) {
                return text->text();
            }
        }
        return {};
    }

    // The timestamp is filled in on a copy. SDL_PushEvent returns 1 only when the event was
    // queued; the game handles it in the next frame run.
    void Push(SDL_Event event) {
        event.common.timestamp = SDL_GetTicks();
        ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
    }
    // A left click at the centre of the UI object `name`, pressed and released a frame apart.
    void Click(const char* name) {
        // A failed ASSERT in this helper ends the helper, not the test that called it.
        Engine::SceneObject* object = Object(name);
        ASSERT_NE(object, nullptr) << name;
        const auto* rect = object->GetComponent<Engine::UI::UIRect>();
        ASSERT_NE(rect, nullptr) << name;
        // Read once before the press, so both events hit the same point even if the press moves or
        // resizes the object.
        const Engine::Rect r = rect->rect();
        for (const bool down : {true, false}) {
            SDL_Event event{};
            event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
            event.button.windowID = session_->window().id();
            event.button.button = SDL_BUTTON_LEFT;
            event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
            event.button.clicks = 1;
            event.button.x = static_cast<int>(r.x + r.width / 2);
            // UI rectangles count y upwards and SDL counts it downwards. A button with y = 100 and
            // height 40 has its centre at 120, so the click goes to 360 - 120 = 240.
            event.button.y = kHeight - static_cast<int>(r.y + r.height / 2);
            Push(event);
            // A frame after each event lets the UI see the button down before it sees it up.
            Run(1);
        }
    }
    void Key(SDL_Scancode code, bool down) {
        SDL_Event event{};
        event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        event.key.windowID = session_->window().id();
        event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        event.key.keysym.scancode = code;
        // Derived from the scancode through the current layout, so that both key fields name the
        // same key.
        event.key.keysym.sym = SDL_GetKeyFromScancode(code);
        Push(event);
    }
    // Down and up each get a frame, so a tap is never lost between two frames. Key() alone runs
    // none, which lets a test hold a key.
    void Tap(SDL_Scancode code) {
        Key(code, true);
        Run(1);
        Key(code, false);
        Run(1);
    }
    // SDL reports typed text in an event separate from the key presses, so this enters characters
    // without any key going down.
    void Type(const char* text) {
        SDL_Event event{};
        event.type = SDL_TEXTINPUT;
        event.text.windowID = session_->window().id();
        // Copies at most one byte less than the buffer holds. The event was zeroed, so the text
        // stays terminated, and anything longer is cut off.
        std::strncpy(event.text.text, text, sizeof(event.text.text) - 1);
        Push(event);
        Run(1);
    }

    // Declared first and so destroyed last: the log is captured through the whole teardown, and
    // the directory outlives the settings file in it.
    Engine::ScopedLogCapture quiet_;
    Testing::TempDir data_;
    std::unique_ptr<Engine::World> world_;
    std::unique_ptr<Window::WindowedSession> session_;
};

TEST_F(CoverScreenTest, TheMatchWaitsOnTheCoverUntilPlayOfflineIsPressed) {
    EXPECT_TRUE(Shown("Cover"));
    // The keys that move a menu's focus do not steer the waiting car into the match.
    Key(SDL_SCANCODE_RIGHT, true);
    // The key is held for a third of a second, long enough for steering to show if it were read.
    Run(20);
    Key(SDL_SCANCODE_RIGHT, false);
    Run(2);
    EXPECT_EQ(CurrentState(), State::PendingLocalPlayerInput);

    Click("Cover_PlayOffline");
    // Five frames at most: the match starts on the press and does not wait for the cover to fade.
    ASSERT_TRUE(Frames([] { return CurrentState() == State::Playing; }, 5));
    // The cover fades out: still there a frame later, locked, then gone.
    Run(1);
    EXPECT_TRUE(Shown("Cover"));
    // A button still visible in the fade must not take a second press.
    EXPECT_FALSE(Object("Cover_PlayOffline")->GetComponent<Engine::UI::Button>()->IsInteractable());
    EXPECT_TRUE(Gone("Cover"));
}

TEST_F(CoverScreenTest, ANicknameTypedAndConfirmedIsStoredTrimmedAndStartsNothing) {
    // Kept to show at the end that the name really changed and was not "Dad" from the start.
    const std::string before = GameKit::Nickname::Value();
    Click("Cover_Nickname");
    // Empties the field as long as the current name has at most twelve characters; any left over
    // would show up in the comparison with "Dad".
    for (int i = 0; i < 12; ++i) {
        Tap(SDL_SCANCODE_BACKSPACE);
    }
    // "d" steers on its own; typed into the field it is a letter.
    Type("  Dad ");
    // Return confirms the edit. The state check below makes sure that the same key does not also
    // press a button of the cover.
    Tap(SDL_SCANCODE_RETURN);
    EXPECT_EQ(GameKit::Nickname::Value(), "Dad");
    EXPECT_EQ(CurrentState(), State::PendingLocalPlayerInput);

    // An edit left without Return is dropped.
    Click("Cover_Nickname");
    Type("xyz");
    // Clicking elsewhere takes the focus from the field, which ends the edit without confirming
    // it.
    Click("Cover_PlayOffline");
    EXPECT_EQ(GameKit::Nickname::Value(), "Dad");
    EXPECT_NE(before, "Dad");
}

TEST_F(CoverScreenTest, TheMenuChangesTheLanguageAndIsRemembered) {
    EXPECT_EQ(Label("Cover_PlayOffline"), "Play offline");
    // The pointer is used until the end of the test: the language change must relabel this button
    // and leave it in place.
    const auto* play = Object("Cover_PlayOffline")->GetComponent<Engine::UI::Button>();
    ASSERT_TRUE(play->IsInteractable());
    Tap(SDL_SCANCODE_ESCAPE);
    ASSERT_TRUE(Shown("Menu"));
    // The focus stays in the menu: the cover under it is locked.
    EXPECT_FALSE(play->IsInteractable());
    Click("Menu_Language_fr");
    // One frame more for the labels to take on the new language.
    Run(1);
    // The cover lies under the open menu, yet its labels change as well.
    EXPECT_EQ(Label("Cover_PlayOffline"), "Jouer hors ligne");
    EXPECT_EQ(Label("Menu_Resume"), "Reprendre");
    Tap(SDL_SCANCODE_ESCAPE);
    EXPECT_TRUE(Gone("Menu"));
    EXPECT_TRUE(play->IsInteractable());
    // The empty default makes a language that was never stored fail here.
    EXPECT_EQ(Engine::Settings::GetString("SelectedLanguageCode", ""), "fr");
}

TEST_F(CoverScreenTest, TheMenuPausesAnOfflineMatchUntilResumed) {
    Click("Cover_PlayOffline");
    ASSERT_TRUE(Frames([] { return CurrentState() == State::Playing; }, 5));
    Tap(SDL_SCANCODE_ESCAPE);
    ASSERT_TRUE(Shown("Menu"));
    // The pause is a time scale of zero, so anything driven by scaled time stands still.
    EXPECT_EQ(Engine::Time::timeScale(), 0.f);
    // The menu fades in real time over the paused match.
    const auto* fade = Object("MenuScreen")->GetComponent<Engine::UI::CanvasGroup>();
    ASSERT_NE(fade, nullptr);
    // Right after opening, the fade has begun but not ended.
    EXPECT_LT(fade->alpha(), 1.f);
    // Twelve frames are a fifth of a second. Reaching full alpha while the time scale is zero
    // shows that the fade does not use game time.
    Run(12);
    EXPECT_FLOAT_EQ(fade->alpha(), 1.f);
    Click("Menu_Resume");
    EXPECT_TRUE(Gone("Menu"));
    EXPECT_EQ(Engine::Time::timeScale(), 1.f);
}

TEST_F(CoverScreenTest, TheMenuAndALostFocusPauseTheMatchTogether) {
    Click("Cover_PlayOffline");
    ASSERT_TRUE(Frames([] { return CurrentState() == State::Playing; }, 5));
    // Sends the window event that SDL would send, then runs two frames so that the change has
    // taken effect when the caller looks.
    const auto focus = [this](bool gained) {
        SDL_Event event{};
        event.type = SDL_WINDOWEVENT;
        event.window.windowID = session_->window().id();
        event.window.event = gained ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST;
        Push(event);
        Run(2);
    };
    focus(false);
    EXPECT_EQ(Engine::Time::timeScale(), 0.f);
    // Losing the focus pauses the match on its own and does not open the menu.
    EXPECT_FALSE(Shown("Menu"));
    focus(true);
    EXPECT_EQ(Engine::Time::timeScale(), 1.f);

    // The menu open, the focus lost and back: still paused until the menu closes.
    Tap(SDL_SCANCODE_ESCAPE);
    ASSERT_TRUE(Shown("Menu"));
    // The menu and the lost focus are two separate reasons to pause. Either keeps the scale at 0,
    // and it returns to 1 only when both are gone; a single shared flag would let the returning
    // focus resume the match under the menu.
    focus(false);
    focus(true);
    EXPECT_EQ(Engine::Time::timeScale(), 0.f);
    Tap(SDL_SCANCODE_ESCAPE);
    EXPECT_TRUE(Gone("Menu"));
    EXPECT_EQ(Engine::Time::timeScale(), 1.f);

    // The other way round: the menu closed while the window is away stays paused by that.
    Tap(SDL_SCANCODE_ESCAPE);
    focus(false);
    // The menu still takes the click while the focus is away, but closing it removes only one of
    // the two reasons.
    Click("Menu_Resume");
    EXPECT_TRUE(Gone("Menu"));
    EXPECT_EQ(Engine::Time::timeScale(), 0.f);
    focus(true);
    EXPECT_EQ(Engine::Time::timeScale(), 1.f);
}

// The counterpart to the pause above: before a match is being played, a lost focus must leave time
// running, so that the cover and its menu stay live.
TEST_F(CoverScreenTest, ALostFocusOnTheCoverStopsNothing) {
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.windowID = session_->window().id();
    event.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    Push(event);
    Run(2);
    EXPECT_EQ(Engine::Time::timeScale(), 1.f);
}

TEST_F(CoverScreenTest, VibrationIsSwitchedFromTheMenuByKeyboardAndRemembered) {
    Tap(SDL_SCANCODE_ESCAPE);
    ASSERT_TRUE(Shown("Menu"));
    EXPECT_EQ(Label("Menu_Vibration"), "Vibration: on");
    // From the first button up to the row.
    Engine::UI::EventSystem* events = Engine::UI::EventSystem::Current();
    ASSERT_NE(events, nullptr);
    // Goes up one row at a time and stops on the wanted one; the limit of eight keeps a row that
    // is never reached from looping forever, and the ASSERT below then reports it.
    for (int i = 0; i < 8 && events->selectedObject() != Object("Menu_Vibration"); ++i) {
        Tap(SDL_SCANCODE_UP);
    }
    ASSERT_EQ(events->selectedObject(), Object("Menu_Vibration"));
    Tap(SDL_SCANCODE_RETURN);
    EXPECT_EQ(Label("Menu_Vibration"), "Vibration: off");
    // The default given is the opposite of the expected value, here and in the check for 1 below,
    // so a setting that was never written fails the test.
    EXPECT_EQ(Engine::Settings::GetInt("HapticFeedbackUserEnable", 1), 0);

    Click("Menu_Language_de");
    Run(1);
    EXPECT_EQ(Label("Menu_Vibration"), "Vibration: aus");
    // The second switch uses the mouse and a translated label, so both ways to press and the text
    // after a language change are covered.
    Click("Menu_Vibration");
    EXPECT_EQ(Label("Menu_Vibration"), "Vibration: an");
    EXPECT_EQ(Engine::Settings::GetInt("HapticFeedbackUserEnable", 0), 1);
}

TEST_F(CoverScreenTest, QualityAndShowFpsStepFromTheMenuAndAreRemembered) {
    Tap(SDL_SCANCODE_ESCAPE);
    ASSERT_TRUE(Shown("Menu"));
    EXPECT_EQ(Label("Menu_Quality"), "Quality: 100 %");
    // Goes once round the three steps and one further. Ending on 75 % leaves a value unlike the
    // starting 100 %, so the stored scale checked below must come from the clicks.
    for (const char* expected :
         {"Quality: 75 %", "Quality: 50 %", "Quality: 100 %", "Quality: 75 %"}) {
        Click("Menu_Quality");
        EXPECT_EQ(Label("Menu_Quality"), expected);
    }
    EXPECT_FLOAT_EQ(App::RenderScale(), 0.75f);
    EXPECT_FLOAT_EQ(Engine::Settings::GetFloat(App::kRenderScaleKey), 0.75f);

    // The test does not assume how the display starts out. It expects the opposite after one click
    // and the starting value after two.
    const bool shown = App::ShowFps();
    Click("Menu_ShowFps");
    EXPECT_EQ(App::ShowFps(), !shown);
    EXPECT_EQ(Label("Menu_ShowFps"), shown ? "Show FPS: off" : "Show FPS: on");
    Click("Menu_ShowFps");
    EXPECT_EQ(App::ShowFps(), shown);
}

// Only the request is checked: ending the run is left to the loop that steps the session, and here
// that is the test.
TEST_F(CoverScreenTest, QuitOnTheCoverEndsTheRun) {
    EXPECT_FALSE(world_->quitRequested());
    Click("Cover_Quit");
    EXPECT_TRUE(world_->quitRequested());
}

// The server the cover's online buttons reach, started before the game and run on a thread of
// its own as the server program runs it.
class ServerUnderTest {
protected:
    // The body runs after all members are initialised, so server_, started_ and stop_ are ready
    // before the thread reads them. Without a started server there is no thread, and the tests
    // assert started_ first.
    ServerUnderTest() {
        if (started_) {
            thread_ = std::thread([this] {
                while (!stop_) {
                    server_.Poll(5);
                }
            });
        }
    }
    ~ServerUnderTest() {
        // The flag is set before the join, or the loop would never end. Joining is required, as
        // destroying a std::thread that is still joinable terminates the program.
        stop_ = true;
        if (thread_.joinable()) {
            thread_.join();
        }
    }
    static Server::ServerConfig Config() {
        Server::ServerConfig config;
        config.bindAddress = "127.0.0.1";
        // Port 0 lets the system pick a free one, so test runs do not clash; the port actually
        // given is read from the server afterwards.
        config.port = 0;
        return config;
    }
    Server::RoomServer server_{Config()};
    // Starts the server while the members are being initialised, so it must stay declared after
    // server_.
    bool started_ = server_.Start();
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// The order of the bases matters: the server is built first, so its port is known when the game's
// address is made up, and it is destroyed last, after the session and the world that may still be
// connected to it.
class CoverOnlineTest : public ServerUnderTest, public CoverScreenTest {
protected:
    CoverOnlineTest() : CoverScreenTest("127.0.0.1:" + std::to_string(server_.port())) {}
};

TEST_F(CoverOnlineTest, QuickPlayReachesARoomAndShowsItsName) {
    ASSERT_TRUE(started_);
    Click("Cover_QuickPlay");
    // Both conditions are needed. Being online alone does not say that a room was entered, and the
    // match state alone does not say that it is an online match. The log goes into the message
    // because the cause of a failure lies there.
    ASSERT_TRUE(FramesFor(
        [] {
            return !GameKit::NetworkManager::OfflineMode() &&
                   CurrentState() == State::PendingStartMatch;
        },
        10.0))
        << "state " << ToString(CurrentState()) << "\n"
        << LogText();
    EXPECT_TRUE(Gone("Cover"));
    const Engine::SceneObject* room = Object("RoomName");
    ASSERT_NE(room, nullptr);
    EXPECT_NE(room->GetComponent<Engine::UI::Text>()->text().find("Room: "), std::string::npos);
}

// A link pasted into the room-name field (Ctrl+V) and joined with Join room.
class CoverPasteTest : public CoverOnlineTest {
protected:
    void PasteIntoRoomNameAndJoin(const std::string& link) {
        // The line break imitates text copied together with its end of line. The field must drop
        // it, as the check below expects the bare link.
        ASSERT_TRUE(Engine::Clipboard::SetText(link + "\n"));
        Click("Cover_RoomName");
        // Ctrl is held across the tap on V, so the field sees a paste and not the letter.
        Key(SDL_SCANCODE_LCTRL, true);
        Tap(SDL_SCANCODE_V);
        Key(SDL_SCANCODE_LCTRL, false);
        Run(1);
        ASSERT_EQ(Object("Cover_RoomName")->GetComponent<Engine::UI::InputField>()->text(), link);
        Click("Cover_JoinRoom");
    }
    // Empty when the message is missing or hidden, so a test can wait for it to become non-empty.
    std::string FailureText() const {
        const Engine::SceneObject* text = Object("OnlineFailureText");
        return text != nullptr && Shown("OnlineFailureText")
                   ? text->GetComponent<Engine::UI::Text>()->text()
                   : std::string();
    }
};

TEST_F(CoverPasteTest, AnInviteLinkJoinsTheRoomItNames) {
    ASSERT_TRUE(started_);
    const auto* links = GameKit::DynamicLinksHandler::Instance();
    ASSERT_NE(links, nullptr);
    // The scene is rebuilt after a failed attempt and the new cover has the same name. Only the
    // instance id tells it from the old one.
    const Engine::InstanceId cover = Object("Cover")->GetInstanceId();
    // The prefix comes from the handler itself, so the link has the form it accepts. The part
    // between join/ and /end is the room name, which the log is searched for below.
    PasteIntoRoomNameAndJoin(links->linkPrefix() + "join/NoSuchRoom/end");
    // The room the link names is joined; it is not there, so the player is back on a fresh
    // cover and told why.
    ASSERT_TRUE(FramesFor(
        [&] {
            const Engine::SceneObject* now = Object("Cover");
            return now != nullptr && now->GetInstanceId() != cover && !FailureText().empty();
        },
        12.0))
        << LogText();
    EXPECT_NE(LogText().find("PlayOnlineJoin: NoSuchRoom"), std::string::npos) << LogText();
    // The failure must come from the missing room and not from the link, which shows that the link
    // itself was understood.
    EXPECT_EQ(FailureText().find("invalid invite link"), std::string::npos) << FailureText();
}

TEST_F(CoverPasteTest, ALinkFromElsewhereIsRefusedOnTheCover) {
    ASSERT_TRUE(started_);
    PasteIntoRoomNameAndJoin("https://elsewhere.example/volteka/link/join/Room/end");
    // Half a second of frames is enough, since the refusal needs no answer from a server.
    ASSERT_TRUE(Frames([&] { return !FailureText().empty(); }, 30)) << LogText();
    EXPECT_EQ(FailureText(), "Online play failed (invalid invite link): playing offline");
    // No attempt was started: the same offline match still waits on the cover.
    EXPECT_TRUE(GameKit::NetworkManager::OfflineMode());
    EXPECT_EQ(CurrentState(), State::PendingLocalPlayerInput);
    EXPECT_EQ(LogText().find("PlayOnlineJoin"), std::string::npos);
}

// A port where nothing answers: the attempt fails, the player is back on the cover and told why.
class CoverNoServerTest : public CoverScreenTest {
protected:
    // Gets a port that was free a moment ago: a server starts on it, its number is noted, and the
    // server is destroyed on return, which leaves nobody listening there.
    static std::string DeadServer() {
        Server::RoomServer gone(ServerConfig());
        gone.Start();
        return "127.0.0.1:" + std::to_string(gone.port());
    }
    static Server::ServerConfig ServerConfig() {
        Server::ServerConfig config;
        config.bindAddress = "127.0.0.1";
        config.port = 0;
        return config;
    }
    // DeadServer() runs before the base class exists, which is why it and ServerConfig() are
    // static.
    CoverNoServerTest() : CoverScreenTest(DeadServer()) {}
};

TEST_F(CoverNoServerTest, QuickPlayComesBackToTheCoverWithTheReason) {
    // Noted before the click, to tell the cover of the new scene from this one.
    const Engine::InstanceId cover = Object("Cover")->GetInstanceId();
    Click("Cover_QuickPlay");
    // Past the connect timeout, a fresh offline scene with its own cover.
    ASSERT_TRUE(FramesFor(
        [&] {
            const Engine::SceneObject* now = Object("Cover");
            return now != nullptr && now->GetInstanceId() != cover && Shown("Cover") &&
                   Shown("OnlineFailure");
        },
        12.0));
    EXPECT_TRUE(GameKit::NetworkManager::OfflineMode());
    const Engine::SceneObject* text = Object("OnlineFailureText");
    ASSERT_NE(text, nullptr);
    // The message has to name the cause, not just say that online play failed.
    EXPECT_NE(text->GetComponent<Engine::UI::Text>()->text().find("unreachable"),
              std::string::npos);
}

}  // namespace
