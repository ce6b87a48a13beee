/*
 * Plays a bot's match to its result screen and checks which presses start the next one. The
 * fixture builds the world, loads its scene and opens an offscreen session; each test then
 * advances the game by calling Frame(), directly or through FramesUntil(). Mouse, finger and key
 * helpers push SDL events, while the gamepad is a virtual device whose button state is set. A
 * restart is recognised by a new manager instance, so PlayFirstMatch() must have recorded the
 * first one before SecondMatchStarted() or StillOnTheResult() is asked.
 */
#include <gtest/gtest.h>

#include <SDL.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "content/ClassicMatch.h"
#include "engine/Input.h"
#include "engine/Log.h"
#include "engine/Random.h"
#include "engine/Settings.h"
#include "engine/World.h"
#include "framework/Game.h"
#include "gameplay/GameplayManager.h"
#include "gameplay/volteka/GameplayManagerVolteka.h"
#include "testing/WorldFixture.h"
#include "window/WindowedSession.h"

namespace {

using State = GameplayManagerVolteka::State;

constexpr float kFrameSeconds = 1.f / 60.f;
constexpr int kWidth = 320;
constexpr int kHeight = 180;
// A bot's match on the smallest arena ends well within this much game time.
constexpr int kMatchFrames = 60 * 240;

// Null both when there is no manager, as may be the case between two scenes, and when the current
// one is of another type.
GameplayManagerVolteka* Manager() {
    return dynamic_cast<GameplayManagerVolteka*>(GameKit::GameplayManager::InstanceDoNotFind());
}

// Gives None in place of a missing manager, so that the waiting loops can poll it at any frame.
State CurrentState() {
    const GameplayManagerVolteka* manager = Manager();
    return manager != nullptr ? manager->state() : State::None;
}

// The game as the windowed app plays it (a bot at the wheel, no restart by itself), in a window
// of SDL's offscreen driver stepped frame by frame as Window::RunWindowed steps it. Input goes
// into SDL's own event queue and reaches the game the way a player's does.
class ClassicMatchWindowTest : public testing::Test {
protected:
    ClassicMatchWindowTest() {
        EXPECT_TRUE(Engine::Settings::Open(data_.path() / "settings.db"));
        // Input state is global to the process. It is reset here and again in the destructor, so a
        // key still held in one test is not held in the next.
        Engine::Input::Reset();
        // The same fixed seed goes to the global generator and to the match, to keep the bot's
        // match repeatable.
        Engine::Random::InitState(5);
        Content::ClassicMatchOptions options;
        options.seed = 5;
        options.bot = true;
        // With automatic restarts on, a second match would prove nothing about the press.
        options.autoRestart = false;
        options.matches = 0;
        options.mapSize = 10;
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
    ~ClassicMatchWindowTest() override {
        // Only set when PlugInGamepad() got as far as opening the device. The steps undo that
        // method in reverse: close the handle, detach the device, leave the subsystem, and last
        // restore the hint.
        if (pad_ != nullptr) {
            SDL_JoystickClose(pad_);
            SDL_JoystickDetachVirtual(padIndex_);
            SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
            SDL_ResetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS);
        }
        // The session holds on to the world's window and input, so it goes first. The settings are
        // closed at the end, while the temporary directory with their file still exists.
        session_.reset();
        world_->Quit();
        world_.reset();
        Engine::Input::Reset();
        Engine::Settings::Close();
    }

    void Frame() { session_->Frame(kFrameSeconds); }
    // Tests the condition before each frame and once more after the last, so a condition that
    // already holds costs no frame and one met by the final frame still counts.
    bool FramesUntil(const std::function<bool()>& done, int frames) {
        for (int i = 0; i < frames; ++i) {
            if (done()) {
                return true;
            }
            Frame();
        }
        return done();
    }

    // The first match played to its end, and the result up long enough to be dismissed.
    void PlayFirstMatch() {
        // 600 frames are ten seconds of game time. When the match is already being played, as in
        // both tests here, this returns at once.
        ASSERT_TRUE(FramesUntil([] { return CurrentState() == State::Playing; }, 600))
            << "state " << ToString(CurrentState());
        // Taken while the first match is still running; the restart checks compare against it.
        first_ = Manager()->GetInstanceId();
        ASSERT_TRUE(
            FramesUntil([] { return CurrentState() == State::LevelCompleted; }, kMatchFrames));
        // The result cannot be dismissed from its first frame. Without this wait of up to a
        // second, a test's press could come too early and be ignored.
        ASSERT_TRUE(FramesUntil(
            [] {
                const GameFramework::Game* game = GameFramework::Game::Instance();
                return game != nullptr && game->CanRestart();
            },
            60));
    }
    // The state alone is not enough, since the first match was Playing too; the instance must also
    // be a new one.
    bool SecondMatchStarted() {
        const GameplayManagerVolteka* manager = Manager();
        return manager != nullptr && manager->GetInstanceId() != first_ &&
               manager->state() == State::Playing;
    }
    bool StillOnTheResult() {
        const GameplayManagerVolteka* manager = Manager();
        return manager != nullptr && manager->GetInstanceId() == first_ &&
               manager->state() == State::LevelCompleted;
    }

    // Takes the event by value because it stamps the time into it. SDL_PushEvent returns 1 when
    // the event was queued, 0 when a filter dropped it and a negative number on error, so only 1
    // passes. The game sees the event in a later Frame().
    void Push(SDL_Event event) {
        event.common.timestamp = SDL_GetTicks();
        ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
    }
    void Mouse(bool down) {
        SDL_Event event{};
        event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        // Events carry the id of the session's window, as real ones do.
        event.button.windowID = session_->window().id();
        event.button.button = SDL_BUTTON_LEFT;
        event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        event.button.clicks = 1;
        event.button.x = kWidth / 2;
        event.button.y = kHeight / 2;
        Push(event);
    }
    void Finger(bool down) {
        SDL_Event event{};
        event.type = down ? SDL_FINGERDOWN : SDL_FINGERUP;
        event.tfinger.touchId = 1;
        event.tfinger.fingerId = 0;
        // SDL gives finger positions as fractions of the window, from 0 to 1, so 0.5 is the
        // middle; the mouse event above uses pixels for the same point.
        event.tfinger.x = 0.5f;
        event.tfinger.y = 0.5f;
        event.tfinger.pressure = down ? 1.f : 0.f;
        event.tfinger.windowID = session_->window().id();
        Push(event);
    }
    void Key(SDL_Scancode code, bool down) {
        SDL_Event event{};
        event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        event.key.windowID = session_->window().id();
        event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        event.key.keysym.scancode = code;
        // The key code is derived from the physical key through the current layout, so both fields
        // agree as they do in a real key event.
        event.key.keysym.sym = SDL_GetKeyFromScancode(code);
        Push(event);
    }

    // A virtual gamepad that SDL reports like a plugged-in one, opened by the window's input.
    void PlugInGamepad() {
        // An offscreen window never has the focus, and SDL keeps gamepads from unfocused ones.
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        // The joystick subsystem must be running before a virtual device can be attached, and the
        // hint above is set before it starts.
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
        SDL_VirtualJoystickDesc desc{};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = SDL_CONTROLLER_AXIS_MAX;
        desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        desc.name = "Test pad";
        // This is a device index, which is what opening and detaching take; it is negative on
        // failure.
        padIndex_ = SDL_JoystickAttachVirtualEx(&desc);
        ASSERT_GE(padIndex_, 0) << SDL_GetError();
        pad_ = SDL_JoystickOpen(padIndex_);
        ASSERT_NE(pad_, nullptr) << SDL_GetError();
        // The window's input learns of the pad through SDL's events, so it takes frames to be
        // counted.
        ASSERT_TRUE(FramesUntil([&] { return session_->input().gamepadCount() == 1; }, 10));
    }
    // Sets the state of the virtual device instead of pushing an event; SDL turns the change into
    // events when it next updates its joysticks. The pad must be open.
    void PadButtonA(bool down) {
        ASSERT_EQ(SDL_JoystickSetVirtualButton(pad_, SDL_CONTROLLER_BUTTON_A,
                                               down ? SDL_PRESSED : SDL_RELEASED),
                  0)
            << SDL_GetError();
    }

    // Members are destroyed in reverse order, so the log capture and the temporary directory
    // outlast the world and the session.
    Engine::ScopedLogCapture quiet_;
    Testing::TempDir data_;
    std::unique_ptr<Engine::World> world_;
    std::unique_ptr<Window::WindowedSession> session_;
    Engine::InstanceId first_ = 0;
    SDL_Joystick* pad_ = nullptr;
    int padIndex_ = -1;
};

enum class Press { Click, Tap, Return, Space, GamepadA };

struct PressCase {
    const char* name;
    Press press;
};

// gtest finds this overload by argument lookup and prints the case's name in place of its raw
// bytes.
void PrintTo(const PressCase& c, std::ostream* out) {
    *out << c.name;
}

// Runs the same test once for each way to press, with Down() mapping the case to the matching
// helper.
class RestartFromTheResultTest : public ClassicMatchWindowTest,
                                 public testing::WithParamInterface<PressCase> {
protected:
    void Down(Press press, bool down) {
        switch (press) {
            case Press::Click:
                Mouse(down);
                break;
            case Press::Tap:
                Finger(down);
                break;
            case Press::Return:
                Key(SDL_SCANCODE_RETURN, down);
                break;
            case Press::Space:
                Key(SDL_SCANCODE_SPACE, down);
                break;
            case Press::GamepadA:
                PadButtonA(down);
                break;
        }
    }
};

TEST_P(RestartFromTheResultTest, APressAfterTheMatchStartsTheNextOne) {
    ASSERT_NE(session_, nullptr);
    const Press press = GetParam().press;
    if (press == Press::GamepadA) {
        // Plugging in runs frames of its own, so it is done before the match is waited for.
        PlugInGamepad();
    }
    // Pressed during the match, nothing restarts it.
    ASSERT_TRUE(FramesUntil([] { return CurrentState() == State::Playing; }, 600));
    // Press and release are a frame apart, so that the game has a frame in which the button is
    // down.
    Down(press, true);
    Frame();
    Down(press, false);
    Frame();
    ASSERT_EQ(CurrentState(), State::Playing);

    PlayFirstMatch();
    // A frame with nothing pressed: the result could be dismissed by now but stays, so the restart
    // that follows is owed to the press.
    Frame();
    EXPECT_TRUE(StillOnTheResult());
    Down(press, true);
    Frame();
    // Only queued or set here; the first frame of the wait below delivers the release.
    Down(press, false);
    EXPECT_TRUE(FramesUntil([&] { return SecondMatchStarted(); }, 600))
        << "state " << ToString(CurrentState());
}

// The last argument names each instance after its case, so a failure ends in /Click or /Tap and
// not in a number. gtest allows only letters, digits and underscores in such names.
INSTANTIATE_TEST_SUITE_P(Presses, RestartFromTheResultTest,
                         testing::Values(PressCase{"Click", Press::Click},
                                         PressCase{"Tap", Press::Tap},
                                         PressCase{"Return", Press::Return},
                                         PressCase{"Space", Press::Space},
                                         PressCase{"GamepadA", Press::GamepadA}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ClassicMatchWindowTest, AJumpHeldPastTheEndOfTheMatchDoesNotRestartIt) {
    ASSERT_NE(session_, nullptr);
    ASSERT_TRUE(FramesUntil([] { return CurrentState() == State::Playing; }, 600));
    // No release follows until the match is over, so the game sees one long hold across the end of
    // the match.
    Key(SDL_SCANCODE_SPACE, true);
    PlayFirstMatch();
    Key(SDL_SCANCODE_SPACE, false);
    // Half a second in which neither the old hold nor its release may be taken for a fresh press.
    for (int i = 0; i < 30; ++i) {
        Frame();
    }
    EXPECT_TRUE(StillOnTheResult()) << "state " << ToString(CurrentState());

    // A new press does restart, which shows that the result was ready to be dismissed and the hold
    // was really passed over.
    Key(SDL_SCANCODE_SPACE, true);
    Frame();
    Key(SDL_SCANCODE_SPACE, false);
    EXPECT_TRUE(FramesUntil([&] { return SecondMatchStarted(); }, 600))
        << "state " << ToString(CurrentState());
}

}  // namespace
