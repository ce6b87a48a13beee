/*
 * Sends hand-made SDL events through an InputFeeder and checks what the game then reads from
 * Input, the display, the UI screen and the world. Frame queues its events and steps the world
 * once, so the checks after it see the state of exactly that frame. Edges such as GetKeyDown last
 * one frame, which is why many tests run an empty frame to see them pass. The feeder has no
 * window, so the tests set the size on the display themselves or send a resize event.
 */
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstring>
#include <vector>

#include "engine/Input.h"
#include "render/RenderSystem.h"
#include "render/Screen.h"
#include "testing/WorldFixture.h"
#include "ui/Screen.h"
#include "window/InputFeeder.h"

using namespace Engine;

namespace {

// A feeder without a window: scripted SDL events in a 640 x 480 window, fed at frame starts.
class FeederTest : public Testing::WorldTest {
protected:
    FeederTest() {
        RenderSystem::Of(world).display().SetWindowSize(640, 480);
        feeder = std::make_unique<Window::InputFeeder>(world, nullptr);
    }
    ~FeederTest() override {
        // The feeder goes first, while the world it was built on still exists. The UI screen size
        // is shared outside the world, so it must return to its default or later tests would start
        // with this one's size.
        feeder.reset();
        UI::SetScreenSize(UI::kDefaultScreenWidth, UI::kDefaultScreenHeight);
    }

    // One frame with these events arriving during it.
    void Frame(std::vector<SDL_Event> events) {
        // Everything is queued before the step, so all events in the list belong to the same frame
        // and keep their order.
        for (const SDL_Event& e : events) {
            feeder->Queue(e);
        }
        world.Step(0.02f);
    }

    static SDL_Event Key(Uint32 type, SDL_Scancode code, bool repeat = false) {
        // SDL_Event is a union; clearing it first leaves the fields a helper does not set at zero.
        SDL_Event e{};
        e.type = type;
        e.key.keysym.scancode = code;
        e.key.repeat = repeat ? 1 : 0;
        return e;
    }
    static SDL_Event Mouse(Uint32 type, int x, int y, Uint8 button = SDL_BUTTON_LEFT) {
        SDL_Event e{};
        e.type = type;
        // Motion and button events keep x and y in different members of the union, so the type
        // decides which to fill.
        if (type == SDL_MOUSEMOTION) {
            e.motion.x = x;
            e.motion.y = y;
        } else {
            e.button.x = x;
            e.button.y = y;
            e.button.button = button;
        }
        return e;
    }
    static SDL_Event Finger(Uint32 type, SDL_FingerID finger, float x, float y) {
        SDL_Event e{};
        e.type = type;
        // Any fixed touch device will do, as the tests tell fingers apart by fingerId alone.
        // Finger positions are fractions of the window, from 0 to 1, with y going down.
        e.tfinger.touchId = 7;
        e.tfinger.fingerId = finger;
        e.tfinger.x = x;
        e.tfinger.y = y;
        return e;
    }
    // Shares its name with the Window namespace. Window::InputFeeder still works inside this
    // class, because a name before :: is looked up among namespaces and types, not functions.
    static SDL_Event Window(Uint8 what, int a = 0, int b = 0) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = what;
        e.window.data1 = a;
        e.window.data2 = b;
        return e;
    }
    static SDL_Event Pad(Uint32 type, Uint8 which, Sint16 value = 0) {
        SDL_Event e{};
        e.type = type;
        if (type == SDL_CONTROLLERAXISMOTION) {
            e.caxis.axis = which;
            e.caxis.value = value;
        } else {
            e.cbutton.button = which;
        }
        return e;
    }

    std::unique_ptr<Window::InputFeeder> feeder;
};

TEST_F(FeederTest, KeysArriveByTheirPlaceOnTheKeyboard) {
    const struct {
        SDL_Scancode code;
        KeyCode key;
    } keys[] = {
        {SDL_SCANCODE_A, KeyCode::A},
        {SDL_SCANCODE_D, KeyCode::D},
        {SDL_SCANCODE_W, KeyCode::W},
        {SDL_SCANCODE_S, KeyCode::S},
        {SDL_SCANCODE_LEFT, KeyCode::LeftArrow},
        {SDL_SCANCODE_RIGHT, KeyCode::RightArrow},
        {SDL_SCANCODE_UP, KeyCode::UpArrow},
        {SDL_SCANCODE_DOWN, KeyCode::DownArrow},
        {SDL_SCANCODE_SPACE, KeyCode::Space},
        {SDL_SCANCODE_RETURN, KeyCode::Return},
        {SDL_SCANCODE_KP_ENTER, KeyCode::Return},
        {SDL_SCANCODE_ESCAPE, KeyCode::Escape},
        {SDL_SCANCODE_0, KeyCode::Alpha0},
        {SDL_SCANCODE_9, KeyCode::Alpha9},
        {SDL_SCANCODE_F12, KeyCode::F12},
        {SDL_SCANCODE_BACKSPACE, KeyCode::Backspace},
    };
    // Each key goes through press, hold and release in three frames. It is up again before the
    // next row, which matters for Return, as two places on the keyboard lead to it.
    for (const auto& k : keys) {
        Frame({Key(SDL_KEYDOWN, k.code)});
        EXPECT_TRUE(Input::GetKeyDown(k.key)) << static_cast<int>(k.code);
        EXPECT_TRUE(Input::GetKey(k.key)) << static_cast<int>(k.code);
        Frame({});
        EXPECT_FALSE(Input::GetKeyDown(k.key));
        EXPECT_TRUE(Input::GetKey(k.key));
        Frame({Key(SDL_KEYUP, k.code)});
        EXPECT_TRUE(Input::GetKeyUp(k.key));
        EXPECT_FALSE(Input::GetKey(k.key));
    }
}

TEST_F(FeederTest, TheGameReadsSteeringThrottleAndJump) {
    Frame({Key(SDL_KEYDOWN, SDL_SCANCODE_D), Key(SDL_KEYDOWN, SDL_SCANCODE_W),
           Key(SDL_KEYDOWN, SDL_SCANCODE_SPACE)});
    EXPECT_EQ(Input::GetAxisRaw("Horizontal"), 1.f);
    EXPECT_EQ(Input::GetAxisRaw("Vertical"), 1.f);
    EXPECT_TRUE(Input::GetButtonDown("Jump"));
    // A pushed stick wins over released keys; pads report up as negative.
    Frame({Key(SDL_KEYUP, SDL_SCANCODE_D), Key(SDL_KEYUP, SDL_SCANCODE_W),
           Pad(SDL_CONTROLLERAXISMOTION, SDL_CONTROLLER_AXIS_LEFTX, -32768),
           Pad(SDL_CONTROLLERAXISMOTION, SDL_CONTROLLER_AXIS_LEFTY, -16384),
           Pad(SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLER_BUTTON_A)});
    EXPECT_FLOAT_EQ(Input::GetAxisRaw("Horizontal"), -1.f);
    // Half of the 16-bit range, with the sign turned so that up is positive: -16384 becomes about
    // 0.5.
    EXPECT_NEAR(Input::GetAxisRaw("Vertical"), 0.5f, 1e-3f);
    // Space is still held from the first frame, so this new press can only come from the pad's
    // button.
    EXPECT_TRUE(Input::GetButtonDown("Jump"));
    EXPECT_TRUE(Input::GetKey(KeyCode::JoystickButton0));
}

TEST_F(FeederTest, HeldBackspaceKeepsErasingAndTextArrives) {
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    std::strcpy(text.text.text, "é!");
    Frame({text, Key(SDL_KEYDOWN, SDL_SCANCODE_BACKSPACE)});
    // The first press of Backspace adds nothing to the text and shows up as a key press instead.
    EXPECT_EQ(Input::InputString(), "é!");
    EXPECT_TRUE(Input::GetKeyDown(KeyCode::Backspace));
    Frame({Key(SDL_KEYDOWN, SDL_SCANCODE_BACKSPACE, true),
           Key(SDL_KEYDOWN, SDL_SCANCODE_BACKSPACE, true)});
    // Each repeat adds one \b, even two in one frame, without counting as a new key press.
    EXPECT_EQ(Input::InputString(), "\b\b");
    EXPECT_FALSE(Input::GetKeyDown(KeyCode::Backspace));
}

TEST_F(FeederTest, MousePositionsAreInRenderPixelsFromTheBottomLeft) {
    Frame({Mouse(SDL_MOUSEMOTION, 100, 80)});
    // SDL counts y from the top and Input from the bottom: 480 - 80 = 400.
    EXPECT_EQ(Input::MousePosition(), (Vector2{100.f, 400.f}));
    RenderSystem::Of(world).display().SetRenderScale(0.5f);
    Frame({Mouse(SDL_MOUSEBUTTONDOWN, 100, 80, SDL_BUTTON_RIGHT)});
    // At half scale the render size is 320 x 240, so (100, 400) in the window becomes (50, 200).
    EXPECT_EQ(Input::MousePosition(), (Vector2{50.f, 200.f}));
    // SDL numbers the right button 3, while Input calls it 1.
    EXPECT_TRUE(Input::GetMouseButtonDown(1));
    // The UI screen follows the render size.
    EXPECT_EQ(UI::ScreenSize(), (Vector2{320.f, 240.f}));
}

TEST_F(FeederTest, MouseEventsMadeUpFromTouchesAreIgnored) {
    SDL_Event press = Mouse(SDL_MOUSEBUTTONDOWN, 10, 10);
    // SDL marks the mouse events it makes from touches with this id. Taking them too would report
    // one tap both as a touch and as a mouse press.
    press.button.which = SDL_TOUCH_MOUSEID;
    Frame({press});
    EXPECT_FALSE(Input::GetMouseButton(0));
}

TEST_F(FeederTest, AQuickTapIsSeenBeginningAndThenEnding) {
    // Both events arrive in one frame, but a touch has a single phase per frame. The end is
    // therefore held back to the next frame, or the game would never see the tap begin.
    Frame({Finger(SDL_FINGERDOWN, 500, 0.25f, 0.5f), Finger(SDL_FINGERUP, 500, 0.25f, 0.5f)});
    ASSERT_EQ(Input::TouchCount(), 1);
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Began);
    EXPECT_EQ(Input::GetTouch(0).fingerId, 0);
    EXPECT_EQ(Input::GetTouch(0).position, (Vector2{160.f, 240.f}));
    Frame({});
    ASSERT_EQ(Input::TouchCount(), 1);
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Ended);
    Frame({});
    EXPECT_EQ(Input::TouchCount(), 0);
}

TEST_F(FeederTest, FingersGetSmallIdsAndPhasesPerFrame) {
    Frame({Finger(SDL_FINGERDOWN, 900, 0.1f, 0.1f), Finger(SDL_FINGERDOWN, 901, 0.9f, 0.9f)});
    ASSERT_EQ(Input::TouchCount(), 2);
    EXPECT_EQ(Input::GetTouch(0).fingerId, 0);
    EXPECT_EQ(Input::GetTouch(1).fingerId, 1);
    Frame({Finger(SDL_FINGERMOTION, 901, 0.8f, 0.9f), Finger(SDL_FINGERUP, 900, 0.1f, 0.1f)});
    ASSERT_EQ(Input::TouchCount(), 2);
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Ended);
    EXPECT_EQ(Input::GetTouch(1).phase, TouchPhase::Moved);
    // From 0.9 to 0.8 of a width of 640 is -64 pixels.
    EXPECT_NEAR(Input::GetTouch(1).deltaPosition.x, -64.f, 1e-3f);
    // A new finger takes the lowest free id again.
    Frame({Finger(SDL_FINGERDOWN, 902, 0.5f, 0.5f)});
    ASSERT_EQ(Input::TouchCount(), 2);
    // The ended touch has left the list, so finger 1 moves up to index 0 and the new finger, with
    // id 0, comes after it. Code that follows a finger must compare fingerId, not the index.
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Stationary);
    EXPECT_EQ(Input::GetTouch(0).fingerId, 1);
    EXPECT_EQ(Input::GetTouch(1).fingerId, 0);
    EXPECT_EQ(Input::GetTouch(1).phase, TouchPhase::Began);
}

TEST_F(FeederTest, TheMouseCanStandInForAFinger) {
    feeder->SetMouseAsTouch(true);
    Frame({Mouse(SDL_MOUSEBUTTONDOWN, 320, 240)});
    ASSERT_EQ(Input::TouchCount(), 1);
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Began);
    // While it plays a finger, the mouse must not report its button as well.
    EXPECT_FALSE(Input::GetMouseButton(0));
    Frame({Mouse(SDL_MOUSEMOTION, 330, 240)});
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Moved);
    Frame({Mouse(SDL_MOUSEBUTTONUP, 330, 240)});
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Ended);
}

TEST_F(FeederTest, ResizesReachTheDisplayAndTheUiScreen) {
    auto& display = RenderSystem::Of(world).display();
    display.SetRenderScale(0.5f);
    Frame({Window(SDL_WINDOWEVENT_SIZE_CHANGED, 800, 600)});
    EXPECT_EQ(display.windowWidth(), 800);
    EXPECT_EQ(display.windowHeight(), 600);
    EXPECT_EQ(UI::ScreenSize(), (Vector2{400.f, 300.f}));
    // Mouse positions follow the new size.
    Frame({Mouse(SDL_MOUSEMOTION, 800, 0)});
    // The top right corner of the window: x is 800 * 0.5, and y is (600 - 0) * 0.5.
    EXPECT_EQ(Input::MousePosition(), (Vector2{400.f, 300.f}));
}

TEST_F(FeederTest, LosingTheFocusReleasesEverything) {
    Frame({Key(SDL_KEYDOWN, SDL_SCANCODE_W), Mouse(SDL_MOUSEBUTTONDOWN, 5, 5),
           Pad(SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLER_BUTTON_A)});
    // No release events are sent here; the feeder has to let go of keys, mouse and pad by itself.
    // The key still gets its release edge, so code waiting for GetKeyUp is not left hanging.
    Frame({Window(SDL_WINDOWEVENT_FOCUS_LOST)});
    EXPECT_FALSE(Input::GetKey(KeyCode::W));
    EXPECT_FALSE(Input::GetMouseButton(0));
    EXPECT_FALSE(Input::GetButton("Jump"));
    EXPECT_TRUE(Input::GetKeyUp(KeyCode::W));
}

TEST_F(FeederTest, QuitAndCloseAskTheWorldToQuit) {
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    Frame({quit});
    EXPECT_TRUE(world.quitRequested());
}

TEST_F(FeederTest, ClosingTheWindowAsksTheWorldToQuit) {
    // The close event alone must be enough, without an SDL_QUIT after it.
    Frame({Window(SDL_WINDOWEVENT_CLOSE)});
    EXPECT_TRUE(world.quitRequested());
}

TEST_F(FeederTest, AGoneFeederIsNoLongerPumped) {
    // Destroying the feeder must also clear the pointer the input system holds, since the next
    // step would otherwise call into freed memory.
    feeder.reset();
    EXPECT_EQ(Window::InputSystem::Of(world).feeder(), nullptr);
    world.Step(0.02f);  // must not touch the dead feeder
}

}  // namespace

namespace {

// Touch controls size themselves in centimetres: the density follows the render size.
TEST_F(FeederTest, ScreenDensityWithoutADisplayReportIsTheDefaultPerWindowPoint) {
    Frame({});
    EXPECT_FLOAT_EQ(Screen::dpi(), Window::InputFeeder::kDefaultDpi);
    RenderSystem::Of(world).display().SetRenderScale(0.5f);
    // The density is brought up to date by a frame, so the new scale needs one before it can be
    // read. Half the pixels on the same glass means half the dots per inch.
    Frame({});
    EXPECT_FLOAT_EQ(Screen::dpi(), Window::InputFeeder::kDefaultDpi * 0.5f);
}

}  // namespace
