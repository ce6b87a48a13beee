/*
 * Plays the game in an offscreen window with synthesized touches, keys, clicks and a virtual
 * gamepad, and judges the result by how far the car turned and how often it jumped. Open builds
 * the world and the session; Play feeds a script into the session's input frame by frame. Jumps
 * are counted by a handler on the local car's motor, so a test must wait for that car before it
 * calls CountJumps. Turns are summed by Heading, which has to be read often enough to follow them.
 */
#include <gtest/gtest.h>

#include <SDL.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "content/ClassicMatch.h"
#include "engine/Input.h"
#include "engine/Log.h"
#include "engine/Random.h"
#include "engine/Resources.h"
#include "engine/SceneObject.h"
#include "engine/Settings.h"
#include "engine/Transform.h"
#include "engine/World.h"
#include "gameplay/GameplayManager.h"
#include "gameplay/volteka/GameplayManagerVolteka.h"
#include "input/InputManager.h"
#include "players/NetworkPlayerController.h"
#include "players/PlayerDescriptor.h"
#include "players/PlayerMotor.h"
#include "testing/WorldFixture.h"
#include "ui/UI.h"
#include "window/InputScript.h"
#include "window/InputScriptPlayer.h"
#include "window/WindowedSession.h"

namespace {

using State = GameplayManagerVolteka::State;

constexpr float kFrameSeconds = 1.f / 60.f;

State CurrentState() {
    const auto* manager =
        dynamic_cast<GameplayManagerVolteka*>(GameKit::GameplayManager::InstanceDoNotFind());
    return manager != nullptr ? manager->state() : State::None;
}

// Null until the car has spawned, so the tests wait for it first.
GameKit::NetworkPlayerController* LocalCar() {
    return GameKit::NetworkPlayerController::localPlayer();
}

// The car's heading in degrees, unwrapped against the previous reading so turns add up.
class Heading {
public:
    // A reading of 350 followed by 10 gives a step of -340, which is raised by 360 to a turn of
    // +20. This holds only while the car turns less than 180 degrees between readings. The first
    // reading just sets the base and returns 0.
    float Read() {
        const GameKit::NetworkPlayerController* car = LocalCar();
        const GameKit::PlayerDescriptor* descriptor = car != nullptr ? car->descriptor() : nullptr;
        const Engine::Transform* root =
            descriptor != nullptr ? descriptor->transformRoot() : nullptr;
        // Without a car the sum stays as it was and the last angle is kept for the next valid
        // reading.
        if (root == nullptr) {
            return total_;
        }
        // The heading lives on the car's visible root.
        const float now = root->eulerAngles().y;
        if (has_) {
            float step = now - last_;
            while (step > 180.f) {
                step -= 360.f;
            }
            while (step < -180.f) {
                step += 360.f;
            }
            total_ += step;
        }
        last_ = now;
        has_ = true;
        return total_;
    }

private:
    float last_ = 0.f;
    float total_ = 0.f;
    bool has_ = false;
};

// The window game (no bot at the wheel) in SDL's offscreen driver, its input played as the
// window's --input-script plays it: synthesized SDL events through the window's own input.
class TouchControlsWindowTest : public testing::Test {
protected:
    // Must be called before anything else in a test. With a path given, the game loads its assets
    // from there; an empty one leaves the current root in place.
    void Open(const std::filesystem::path& assets = {}) {
        EXPECT_TRUE(Engine::Settings::Open(data_.path() / "settings.db"));
        if (!assets.empty()) {
            // The root is shared by the whole process, so the old one is kept for the destructor
            // to put back. It has to change before the world is set up.
            savedRoot_ = Engine::Resources::Root();
            Engine::Resources::SetRoot(assets);
        }
        Engine::Input::Reset();
        Engine::Random::InitState(7);
        Content::ClassicMatchOptions options;
        options.seed = 7;
        // With no bot driving, the car's steering comes from the injected input.
        options.bot = false;
        options.autoRestart = false;
        options.matches = 0;
        options.mapSize = 30;
        world_ = std::make_unique<Engine::World>();
        std::string error;
        ASSERT_TRUE(Content::SetUpClassicMatch(*world_, options, error)) << error;
        world_->scenes().LoadSceneImmediate(0);
        Window::SessionOptions session;
        session.window.offscreen = true;
        session.window.width = 640;
        session.window.height = 360;
        session.window.vSync = 0;
        session.audio = false;
        session_ = Window::WindowedSession::Open(*world_, session);
        ASSERT_NE(session_, nullptr);
    }
    ~TouchControlsWindowTest() override {
        // The pad is closed and detached before the session goes. SDL counts subsystem starts, so
        // this quit balances the one in PlugInGamepad.
        if (pad_ != nullptr) {
            SDL_JoystickClose(pad_);
            SDL_JoystickDetachVirtual(padIndex_);
            SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
            SDL_ResetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS);
        }
        session_.reset();
        if (world_) {
            world_->Quit();
            world_.reset();
        }
        if (savedRoot_) {
            Engine::Resources::SetRoot(*savedRoot_);
        }
        Engine::Input::Reset();
        Engine::Settings::Close();
    }

    // Plays the script's lines from frame 1 (of this call) for `frames` frames, calling `each`
    // after every frame.
    void Play(const std::string& text, int frames, const std::function<void(int)>& each = {}) {
        Window::InputScript script = Window::InputScript::Parse(text);
        ASSERT_TRUE(script.errors.empty()) << script.errors.front().message;
        Window::InputScriptPlayer player(std::move(script));
        for (int frame = 1; frame <= frames; ++frame) {
            // Input goes in before the frame is stepped, so a line for frame 1 already acts in
            // frame 1.
            player.Inject(frame, session_->input(), *world_);
            session_->Frame(kFrameSeconds);
            if (each) {
                each(frame);
            }
        }
        EXPECT_EQ(player.failures(), 0);
    }
    void Frames(int frames) {
        for (int i = 0; i < frames; ++i) {
            session_->Frame(kFrameSeconds);
        }
    }
    // Tests before each frame and again after the last, so a condition that already holds costs
    // nothing and one met by the final frame still counts.
    bool FramesUntil(const std::function<bool()>& done, int frames) {
        for (int i = 0; i < frames && !done(); ++i) {
            session_->Frame(kFrameSeconds);
        }
        return done();
    }
    bool CoverShown() {
        return FramesUntil(
            [&] { return Window::FindUiObjectCentre(*world_, "Cover_PlayOffline").has_value(); },
            600);
    }
    int Jumps() const { return jumps_; }
    // Call it once per car: each call adds another handler, and a second one would count every
    // jump twice. The handler writes to this fixture, whose destructor destroys the world before
    // the counter goes.
    void CountJumps() {
        GameKit::NetworkPlayerController* car = LocalCar();
        ASSERT_NE(car, nullptr);
        ASSERT_NE(car->motor(), nullptr);
        car->motor()->onJump.Add([this] { ++jumps_; });
    }
    bool JoystickShown() const {
        const Engine::SceneObject* drawing = world_->Find("TouchJoystick");
        return drawing != nullptr && drawing->activeInHierarchy();
    }

    // Needs an open session, because it waits for the session's input to notice the pad.
    void PlugInGamepad() {
        // SDL otherwise ignores joystick input while no window has the focus, and an offscreen
        // window may not have it.
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
        SDL_VirtualJoystickDesc desc{};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        // Axes and buttons follow SDL's controller numbering, so the setters below can use the
        // controller constants as plain indices.
        desc.naxes = SDL_CONTROLLER_AXIS_MAX;
        desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        desc.name = "Test pad";
        padIndex_ = SDL_JoystickAttachVirtualEx(&desc);
        ASSERT_GE(padIndex_, 0) << SDL_GetError();
        pad_ = SDL_JoystickOpen(padIndex_);
        ASSERT_NE(pad_, nullptr) << SDL_GetError();
        ASSERT_TRUE(FramesUntil([&] { return session_->input().gamepadCount() == 1; }, 10));
    }
    // Takes -1 to 1, full left to full right, and scales it to the axis range: -1 becomes -32767.
    // Values beyond that do not fit the type. The new position takes effect in a later frame.
    void PadStickX(float x) {
        ASSERT_EQ(SDL_JoystickSetVirtualAxis(pad_, SDL_CONTROLLER_AXIS_LEFTX,
                                             static_cast<Sint16>(x * 32767.f)),
                  0);
    }
    void PadA(bool down) {
        ASSERT_EQ(SDL_JoystickSetVirtualButton(pad_, SDL_CONTROLLER_BUTTON_A,
                                               down ? SDL_PRESSED : SDL_RELEASED),
                  0);
    }

    Engine::ScopedLogCapture log_;
    Testing::TempDir data_;
    std::optional<std::filesystem::path> savedRoot_;
    std::unique_ptr<Engine::World> world_;
    std::unique_ptr<Window::WindowedSession> session_;
    SDL_Joystick* pad_ = nullptr;
    int padIndex_ = -1;
    int jumps_ = 0;
};

// The whole match from the cover with fingers only: the first finger shows the stick, holding
// it steers right then left, a second finger's tap jumps, and a key brings the keyboard back.
TEST_F(TouchControlsWindowTest, FingersAloneStartSteerAndJump) {
    Open();
    ASSERT_TRUE(CoverShown());
    Play("1 tap-ui Cover_PlayOffline\n", 30);
    ASSERT_TRUE(FramesUntil([] { return LocalCar() != nullptr; }, 300));
    EXPECT_TRUE(log_.sink().Contains(Engine::LogType::Info, "Input: touch controls shown"));
    CountJumps();

    Heading heading;
    float start = 0.f;
    float right = 0.f;
    float left = 0.f;
    // Starts at -1, so the check for 0 fails if frame 130 is never reached.
    int jumpsBeforeTap = -1;
    // The offsets add up to: finger down in frame 1, right in 11, left in 71, second finger's tap
    // in 131, first finger up in 161. The headings are taken in frames 70 and 130, the last ones
    // before the direction changes and before the tap.
    Play(R"(1   touch down 1 0.5 0.7
            +10 touch move 1 0.62 0.7
            +60 touch move 1 0.38 0.7
            +60 touch tap 2 0.85 0.3
            +30 touch up 1 0.38 0.7)",
         170, [&](int frame) {
             // Read in every frame, not just the three that are stored, so that no turn is long
             // enough to be unwrapped the wrong way.
             const float now = heading.Read();
             if (frame == 1) {
                 start = now;
                 EXPECT_TRUE(JoystickShown());
             } else if (frame == 70) {
                 right = now;
             } else if (frame == 130) {
                 left = now;
                 jumpsBeforeTap = Jumps();
             }
         });
    EXPECT_EQ(CurrentState(), State::Playing);
    EXPECT_GT(right - start, 20.f) << "steering right turns the car clockwise from above";
    EXPECT_LT(left - right, -20.f) << "then steering left turns it back";
    EXPECT_EQ(jumpsBeforeTap, 0) << "holding and dragging the stick is no tap";
    EXPECT_EQ(Jumps(), 1);

    // A key press switches the HUD back to the keyboard.
    Play("1 key tap Up\n", 5);
    EXPECT_FALSE(JoystickShown());
    EXPECT_TRUE(log_.sink().Contains(Engine::LogType::Info, "Input: touch controls hidden"));
}

// Keyboard, gamepad and touch steer the same car, each through its scheme of the named-input
// layer: without a device's scheme that device does nothing.
TEST_F(TouchControlsWindowTest, EveryDeviceDrivesThroughItsScheme) {
    Open();
    PlugInGamepad();
    ASSERT_TRUE(CoverShown());
    ASSERT_TRUE(FramesUntil([] { return LocalCar() != nullptr; }, 300));
    ASSERT_NE(UniButton::InputManager::Instance(), nullptr);
    CountJumps();
    Heading heading;
    // Up goes down in frame 21 and is never released, so the car keeps driving while the steering
    // is tried.
    Play("1 click-ui Cover_PlayOffline\n+20 key down Up\n", 30);
    ASSERT_EQ(CurrentState(), State::Playing);

    // Returns the degrees turned from before the press until two frames after the release. The 40
    // frames are stepped one at a time to let the heading follow; frames run inside press and
    // release count as well.
    const auto turn = [&](const std::function<void()>& press,
                          const std::function<void()>& release) {
        const float before = heading.Read();
        press();
        for (int i = 0; i < 40; ++i) {
            Frames(1);
            heading.Read();
        }
        release();
        Frames(2);
        return heading.Read() - before;
    };
    const auto keys = [&](bool down) { Play(down ? "1 key down Right\n" : "1 key up Right\n", 1); };
    const auto stick = [&](float x) { PadStickX(x); };
    // The finger lands in the first frame and is dragged left in the second, hence two frames;
    // lifting takes one. The stick is measured from where the finger landed, so the drag from 0.5
    // to 0.3 steers left.
    const auto finger = [&](bool down) {
        Play(down ? "1 touch down 4 0.5 0.7\n+1 touch move 4 0.3 0.7\n" : "1 touch up 4 0.3 0.7\n",
             down ? 2 : 1);
    };

    EXPECT_GT(turn([&] { keys(true); }, [&] { keys(false); }), 15.f);
    EXPECT_LT(turn([&] { stick(-1.f); }, [&] { stick(0.f); }), -15.f);
    EXPECT_LT(turn([&] { finger(true); }, [&] { finger(false); }), -15.f);

    // Each jump lands before the next.
    PadA(true);
    // The button is held for three frames, so the press is seen before it is let go.
    Frames(3);
    PadA(false);
    // A second and a half for the car to come down.
    Frames(90);
    EXPECT_EQ(Jumps(), 1);
    Play("1 key tap Space\n", 90);
    EXPECT_EQ(Jumps(), 2);

    // The same presses with their schemes switched off.
    UniButton::InputManager::ActivateScheme("Keyboard", false);
    UniButton::InputManager::ActivateScheme("Gamepad", false);
    UniButton::InputManager::ActivateScheme("Touch", false);
    // The same press that had to turn the car by more than 15 degrees may now move it by 2 at
    // most.
    EXPECT_NEAR(turn([&] { keys(true); }, [&] { keys(false); }), 0.f, 2.f);
    EXPECT_NEAR(turn([&] { stick(-1.f); }, [&] { stick(0.f); }), 0.f, 2.f);
    EXPECT_NEAR(turn([&] { finger(true); }, [&] { finger(false); }), 0.f, 2.f);
    // The schemes are switched through static calls, so they are turned on again for whatever runs
    // afterwards.
    for (const char* scheme : {"Keyboard", "Gamepad", "Touch"}) {
        UniButton::InputManager::ActivateScheme(scheme, true);
    }
}

// A key remapped in the settings asset plays from the next run: Jump on J instead of Space.
TEST_F(TouchControlsWindowTest, AKeyRemappedInTheAssetTakesEffectOnTheNextRun) {
    // The change is made to a copy in the temporary directory, so the real assets stay as they
    // are.
    const std::filesystem::path assets = data_.path() / "assets";
    std::filesystem::copy(Engine::Resources::Root(), assets,
                          std::filesystem::copy_options::recursive);
    const std::filesystem::path mapping = assets / "input" / "InputMapping.json";
    std::string text;
    {
        // The inner block closes the reader before the same file is written again.
        std::ifstream in(mapping);
        text.assign(std::istreambuf_iterator<char>(in), {});
    }
    // Matched character by character, spacing included; if the asset is laid out differently, the
    // assertion below stops the test.
    const std::string space = R"("Jump": [{"key": "Space"}])";
    const std::size_t at = text.find(space);
    ASSERT_NE(at, std::string::npos);
    text.replace(at, space.size(), R"("Jump": [{"key": "J"}])");
    // The temporary stream is closed at the end of this statement, so the new text is on disk
    // before Open loads it.
    std::ofstream(mapping, std::ios::trunc) << text;

    Open(assets);
    ASSERT_TRUE(CoverShown());
    ASSERT_TRUE(FramesUntil([] { return LocalCar() != nullptr; }, 300));
    CountJumps();
    Play("1 click-ui Cover_PlayOffline\n+20 key down Up\n", 30);
    ASSERT_EQ(CurrentState(), State::Playing);
    // Space is tried first and must do nothing, which shows that J replaced it and was not merely
    // added.
    Play("1 key tap Space\n", 30);
    EXPECT_EQ(Jumps(), 0);
    Play("1 key tap J\n", 30);
    EXPECT_EQ(Jumps(), 1);
}

}  // namespace
