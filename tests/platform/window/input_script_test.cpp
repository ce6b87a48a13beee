/*
 * Tests input scripts from text to effect. InputScript::Parse turns lines into events sorted by
 * frame, plus a list of errors; Load adds reading a file and logging; InputScriptPlayer hands the
 * events of one frame number to an InputFeeder, from where they reach Input like real ones. The
 * parser tests are tables with one script line per row. The player tests count frames from 1 and
 * inject before each world step, so the checks after a Frame call see that script frame.
 */
#include <gtest/gtest.h>

#include <SDL.h>

#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "engine/Input.h"
#include "render/RenderSystem.h"
#include "testing/WorldFixture.h"
#include "ui/UI.h"
#include "window/InputFeeder.h"
#include "window/InputScript.h"
#include "window/InputScriptPlayer.h"

using namespace Engine;
using Window::InputScript;
using Window::ScriptAction;
using Window::ScriptEvent;

namespace {

// ---- parsing ----

struct GoodLine {
    const char* line;
    // What the line becomes, in playing order: frame, action, code, and x / y / finger / text
    // where they matter.
    std::vector<ScriptEvent> events;
};

// Googletest finds this by the argument's type, so it must stay in the same namespace as GoodLine.
// A failing row is then named by its script line instead of a dump of bytes.
void PrintTo(const GoodLine& c, std::ostream* out) {
    *out << c.line;
}

// Fields left at their defaults are compared too, so a row also says that its line sets nothing
// else. The line number is not set here because the test checks it directly.
ScriptEvent Ev(int frame, ScriptAction action, int code = 0, float x = 0.f, float y = 0.f,
               int finger = 0, std::string text = {}) {
    ScriptEvent e;
    e.frame = frame;
    e.action = action;
    e.code = code;
    e.x = x;
    e.y = y;
    e.finger = finger;
    e.text = std::move(text);
    return e;
}

class GoodLineTest : public testing::TestWithParam<GoodLine> {};

TEST_P(GoodLineTest, BecomesItsEvents) {
    const GoodLine& c = GetParam();
    const InputScript script = InputScript::Parse(c.line);
    // The message is built only when the check fails, so front() is not called on an empty list.
    EXPECT_TRUE(script.errors.empty()) << script.errors.front().message;
    // Must stop the test on a mismatch, as the loop below indexes both lists by the expected
    // count.
    ASSERT_EQ(script.events.size(), c.events.size());
    for (std::size_t i = 0; i < c.events.size(); ++i) {
        const ScriptEvent& got = script.events[i];
        const ScriptEvent& want = c.events[i];
        EXPECT_EQ(got.frame, want.frame) << i;
        EXPECT_EQ(got.action, want.action) << i;
        EXPECT_EQ(got.code, want.code) << i;
        EXPECT_FLOAT_EQ(got.x, want.x) << i;
        EXPECT_FLOAT_EQ(got.y, want.y) << i;
        EXPECT_EQ(got.finger, want.finger) << i;
        EXPECT_EQ(got.text, want.text) << i;
        EXPECT_EQ(got.line, 1) << i;
    }
}

// Taps and clicks become two events one frame apart: "130 key tap Escape" presses at 130 and
// releases at 131. Verbs, actions and names ignore case, and any run of spaces or tabs separates
// fields. A # starts a comment except in a text line, which keeps it along with trailing spaces.
// The last row ends in \r, as lines of a file with Windows line ends do.
INSTANTIATE_TEST_SUITE_P(
    Lines, GoodLineTest,
    testing::Values(
        GoodLine{"120 key down Return", {Ev(120, ScriptAction::KeyDown, SDL_SCANCODE_RETURN)}},
        GoodLine{"121 key up return", {Ev(121, ScriptAction::KeyUp, SDL_SCANCODE_RETURN)}},
        GoodLine{"130 key tap Escape",
                 {Ev(130, ScriptAction::KeyDown, SDL_SCANCODE_ESCAPE),
                  Ev(131, ScriptAction::KeyUp, SDL_SCANCODE_ESCAPE)}},
        GoodLine{"  5\tKEY  down  KeypadEnter   # the keypad's own",
                 {Ev(5, ScriptAction::KeyDown, SDL_SCANCODE_KP_ENTER)}},
        GoodLine{"1 key down w", {Ev(1, ScriptAction::KeyDown, SDL_SCANCODE_W)}},
        GoodLine{"1 key down 0", {Ev(1, ScriptAction::KeyDown, SDL_SCANCODE_0)}},
        GoodLine{"1 key down F12", {Ev(1, ScriptAction::KeyDown, SDL_SCANCODE_F12)}},
        GoodLine{"1 key down Up", {Ev(1, ScriptAction::KeyDown, SDL_SCANCODE_UP)}},
        GoodLine{"140 text Zoe", {Ev(140, ScriptAction::Text, 0, 0, 0, 0, "Zoe")}},
        GoodLine{"140 text Zoë and #1 ", {Ev(140, ScriptAction::Text, 0, 0, 0, 0, "Zoë and #1 ")}},
        GoodLine{"150 pointer down 0.5 0.4", {Ev(150, ScriptAction::PointerDown, 0, 0.5f, 0.4f)}},
        GoodLine{"151 pointer up 1 0", {Ev(151, ScriptAction::PointerUp, 0, 1.f, 0.f)}},
        GoodLine{"152 pointer move 0.25 .75", {Ev(152, ScriptAction::PointerMove, 0, .25f, .75f)}},
        GoodLine{"160 click 0.5 0.4",
                 {Ev(160, ScriptAction::PointerDown, 0, 0.5f, 0.4f),
                  Ev(161, ScriptAction::PointerUp, 0, 0.5f, 0.4f)}},
        GoodLine{"170 touch down 1 0.5 0.5", {Ev(170, ScriptAction::TouchDown, 0, .5f, .5f, 1)}},
        GoodLine{"171 touch move 1 0.6 0.5", {Ev(171, ScriptAction::TouchMove, 0, .6f, .5f, 1)}},
        GoodLine{"172 touch tap 2 0.1 0.9",
                 {Ev(172, ScriptAction::TouchDown, 0, .1f, .9f, 2),
                  Ev(173, ScriptAction::TouchUp, 0, .1f, .9f, 2)}},
        GoodLine{"180 pad down A", {Ev(180, ScriptAction::PadDown, SDL_CONTROLLER_BUTTON_A)}},
        GoodLine{"181 pad up start", {Ev(181, ScriptAction::PadUp, SDL_CONTROLLER_BUTTON_START)}},
        GoodLine{"182 pad tap DPadLeft",
                 {Ev(182, ScriptAction::PadDown, SDL_CONTROLLER_BUTTON_DPAD_LEFT),
                  Ev(183, ScriptAction::PadUp, SDL_CONTROLLER_BUTTON_DPAD_LEFT)}},
        GoodLine{"185 pad stick 1 -0.5", {Ev(185, ScriptAction::PadStick, 0, 1.f, -0.5f)}},
        GoodLine{"200 click-ui Cover_PlayOffline",
                 {Ev(200, ScriptAction::ClickUi, 0, 0, 0, 0, "Cover_PlayOffline"),
                  Ev(201, ScriptAction::ClickUiUp, 0, 0, 0, 0, "Cover_PlayOffline")}},
        GoodLine{"202 tap-ui Cover_PlayOffline 3",
                 {Ev(202, ScriptAction::TapUi, 0, 0, 0, 3, "Cover_PlayOffline"),
                  Ev(203, ScriptAction::TapUiUp, 0, 0, 0, 3, "Cover_PlayOffline")}},
        GoodLine{"400 quit", {Ev(400, ScriptAction::Quit)}},
        GoodLine{"400 quit\r", {Ev(400, ScriptAction::Quit)}}));

struct BadLine {
    // One line without its line end; the test adds that when it builds the script around it.
    const char* line;
    const char* message;  // a part of the error
};

void PrintTo(const BadLine& c, std::ostream* out) {
    *out << c.line;
}

class BadLineTest : public testing::TestWithParam<BadLine> {};

// Each bad line sits between two good ones, which still stand.
TEST_P(BadLineTest, IsReportedWithItsLineAndSkipped) {
    const BadLine& c = GetParam();
    // The bad line is the third: a comment and a good line come before it, and the quit line is
    // the fourth.
    const InputScript script =
        InputScript::Parse(std::string("# a session\n10 key down A\n") + c.line + "\n20 quit\n");
    // One mistake gives one error, with no follow-up errors from the rest of the line.
    ASSERT_EQ(script.errors.size(), 1u);
    EXPECT_EQ(script.errors[0].line, 3);
    EXPECT_NE(script.errors[0].message.find(c.message), std::string::npos)
        << script.errors[0].message;
    ASSERT_EQ(script.events.size(), 2u);
    EXPECT_EQ(script.events[0].action, ScriptAction::KeyDown);
    EXPECT_EQ(script.events[1].action, ScriptAction::Quit);
    // The skipped line still counts, so later errors and warnings point at the right place in the
    // file.
    EXPECT_EQ(script.events[1].line, 4);
}

// Frames start at 1, so 0 and -3 are outside the range, while a number too large for the frame
// type is a bad number rather than a wrapped one. The word nan needs its own refusal, because NaN
// is neither below 0 nor above 1 and could slip past a range check. A number must use up its whole
// field, so 0.5x fails. Bytes that cannot be printed appear in the message as escapes such as
// \x01.
INSTANTIATE_TEST_SUITE_P(
    Lines, BadLineTest,
    testing::Values(BadLine{"12 jump", "unknown verb 'jump'"},
                    BadLine{"x12 quit", "bad number 'x12' for frame"},
                    BadLine{"0 quit", "frame '0' outside 1.."},
                    BadLine{"-3 quit", "frame '-3' outside"},
                    BadLine{"99999999999 quit", "bad number"}, BadLine{"12", "missing verb"},
                    BadLine{"12 key down", "missing field: expected 'key down|up|tap NAME'"},
                    BadLine{"12 key press A", "unknown key action 'press'"},
                    BadLine{"12 key down Hyper", "unknown key name 'Hyper'"},
                    BadLine{"12 key down A B", "unexpected 'B'"},
                    BadLine{"12 pad down Z", "unknown pad button 'Z'"},
                    BadLine{"12 pad stick 2 0", "stick x '2' outside -1..1"},
                    BadLine{"12 pad stick 0", "missing field: expected 'pad stick X Y'"},
                    BadLine{"12 text", "missing field: expected 'text TEXT'"},
                    BadLine{"12 text \xff\xfe", "text is not UTF-8"},
                    BadLine{"12 pointer down 0.5", "missing field"},
                    BadLine{"12 pointer down 0.5 1.5", "y '1.5' outside 0..1"},
                    BadLine{"12 pointer down 0.5 nan", "bad number 'nan'"},
                    BadLine{"12 pointer press 0.5 0.5", "unknown pointer action 'press'"},
                    BadLine{"12 click 0.5 0.5x", "bad number '0.5x'"},
                    BadLine{"12 touch down one 0.5 0.5", "bad number 'one' for finger id"},
                    BadLine{"12 touch down 1 0.5", "missing field"},
                    BadLine{"12 click-ui", "missing field: expected 'click-ui NAME'"},
                    BadLine{"12 click-ui \x01\x02", "\\x01\\x02"},
                    BadLine{"12 tap-ui", "expected tap-ui NAME [FINGER]"},
                    BadLine{"12 tap-ui Cover x", "bad number 'x' for finger id"},
                    BadLine{"12 quit now", "unexpected 'now'"}));

TEST(InputScriptOrderTest, TheSecondHalfOfATapComesBeforeItsFramesOwnLines) {
    // The lines are out of order on purpose. The tap at 10 puts its release at 11, where the first
    // line already presses the same key. Sorting by frame alone would keep that press ahead of the
    // release, and the key would end up released.
    const InputScript script = InputScript::Parse(
        "11 key down Return\n"
        "10 key tap Return\n"
        "10 text a\n"
        "11 text b\n");
    std::vector<std::pair<int, ScriptAction>> order;
    for (const ScriptEvent& e : script.events) {
        order.emplace_back(e.frame, e.action);
    }
    // Released and pressed again, not pressed and then released.
    EXPECT_EQ(order, (std::vector<std::pair<int, ScriptAction>>{{10, ScriptAction::KeyDown},
                                                                {10, ScriptAction::Text},
                                                                {11, ScriptAction::KeyUp},
                                                                {11, ScriptAction::KeyDown},
                                                                {11, ScriptAction::Text}}));
}

// Built on the world fixture for its log, where Load reports what it could not read.
class InputScriptFileTest : public Testing::WorldTest {
protected:
    std::filesystem::path Write(const std::string& content) {
        const std::filesystem::path path = dir.path() / "session.txt";
        // Binary mode keeps the line ends as given. The stream is a temporary, so the file is
        // flushed and closed at the end of this statement, before a test loads it.
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }
    Testing::TempDir dir;
};

TEST_F(InputScriptFileTest, AnUnreadableFileIsAnErrorAndBadLinesAreWarnings) {
    EXPECT_FALSE(InputScript::Load(dir.path() / "missing.txt"));
    EXPECT_TRUE(log().ContainsSubstring(LogType::Error, "missing.txt cannot be read"));
    // A directory exists and on some systems even opens as a stream, so failing to read it has to
    // count as an error too.
    EXPECT_FALSE(InputScript::Load(dir.path()));

    const auto path = Write("1 key tap A\n2 kye tap A\n");
    const std::optional<InputScript> script = InputScript::Load(path);
    ASSERT_TRUE(script);
    EXPECT_EQ(script->events.size(), 2u);
    const auto warnings = log().Lines(LogType::Warning);
    ASSERT_EQ(warnings.size(), 1u);
    // The whole text is compared, since the path and line number are what lets someone find the
    // mistake.
    EXPECT_EQ(warnings[0],
              "Input script " + path.string() + " line 2: unknown verb 'kye'; line skipped");
}

// ---- playing into a feeder ----

// The events of a script played through a feeder without a window (640 x 480), a frame at a
// time, as RunWindowed plays them.
class ScriptPlayerTest : public Testing::WorldTest {
protected:
    ScriptPlayerTest() {
        // Script positions are fractions, so this size decides the pixels expected in the tests
        // below.
        RenderSystem::Of(world).display().SetWindowSize(640, 480);
        feeder = std::make_unique<Window::InputFeeder>(world, nullptr);
    }
    ~ScriptPlayerTest() override {
        // As the UI screen size outlives the world, it is reset only after the feeder is gone.
        feeder.reset();
        UI::SetScreenSize(UI::kDefaultScreenWidth, UI::kDefaultScreenHeight);
    }
    void Play(const std::string& text) {
        const InputScript script = InputScript::Parse(text);
        // Scripts given to Play must parse without errors, so a typing mistake in a test shows up
        // here rather than as missing input later.
        ASSERT_TRUE(script.errors.empty()) << script.errors.front().message;
        player = std::make_unique<Window::InputScriptPlayer>(script);
    }
    // The next frame, with its scripted events.
    void Frame() {
        // Counted up first, so the first call plays frame 1, the lowest a script can name.
        ++frame;
        // Has to come before the step: events injected after it would be seen one frame late.
        player->Inject(frame, *feeder, world);
        world.Step(0.02f);
    }
    std::unique_ptr<Window::InputFeeder> feeder;
    std::unique_ptr<Window::InputScriptPlayer> player;
    int frame = 0;
};

TEST_F(ScriptPlayerTest, KeysPadButtonsAndTextReachInput) {
    Play(
        "2 key tap Escape\n"
        "2 pad down A\n"
        "3 pad tap DPadDown\n"
        "3 pad down Start\n"
        "3 text Zoë\n"
        "4 pad stick -1 0.25\n"
        "5 pad up A\n"
        "6 quit\n");
    // Frame 1 has no lines, so nothing may arrive early.
    Frame();
    EXPECT_FALSE(Input::GetKey(KeyCode::Escape));
    Frame();
    EXPECT_TRUE(Input::GetKeyDown(KeyCode::Escape));
    EXPECT_TRUE(Input::GetButtonDown("Jump"));  // the pad's A, with no pad attached
    Frame();
    // The second half of the tap from frame 2, in the same frame as the new pad presses and the
    // text.
    EXPECT_TRUE(Input::GetKeyUp(KeyCode::Escape));
    EXPECT_TRUE(Input::GetKeyDown(KeyCode::JoystickButton11));
    EXPECT_TRUE(Input::GetKeyDown(KeyCode::JoystickButton7));  // Start, for the pause overlay
    EXPECT_EQ(Input::InputString(), "Zoë");
    Frame();
    // The tap of DPadDown in frame 3 has already been let go, while A stays held until its own
    // line in frame 5.
    EXPECT_FALSE(Input::GetKey(KeyCode::JoystickButton11));
    EXPECT_FLOAT_EQ(Input::GetGamepadAxis(0), -1.f);
    EXPECT_NEAR(Input::GetGamepadAxis(1), 0.25f, 1e-4f);
    EXPECT_TRUE(Input::GetKey(KeyCode::JoystickButton0));
    Frame();
    EXPECT_TRUE(Input::GetKeyUp(KeyCode::JoystickButton0));
    EXPECT_FALSE(world.quitRequested());
    Frame();
    EXPECT_TRUE(world.quitRequested());
    // Nothing is left to play after the quit in frame 6, the last event of the script.
    EXPECT_TRUE(player->done());
}

TEST_F(ScriptPlayerTest, PointerFractionsCountFromTheTopLeftOfTheWindow) {
    Play(
        "1 pointer move 0.25 0.25\n"
        "2 click 0.5 0.75\n"
        "4 touch down 3 1 0\n");
    Frame();
    // x is 0.25 * 640 = 160; y is turned over to count from the bottom, (1 - 0.25) * 480 = 360.
    EXPECT_EQ(Input::MousePosition(), (Vector2{160.f, 360.f}));
    Frame();
    EXPECT_TRUE(Input::GetMouseButtonDown(0));
    EXPECT_EQ(Input::MousePosition(), (Vector2{320.f, 120.f}));
    Frame();
    // Frame 3 has no line of its own; this is the release that the click in frame 2 brought with
    // it.
    EXPECT_TRUE(Input::GetMouseButtonUp(0));
    Frame();
    ASSERT_EQ(Input::TouchCount(), 1);
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Began);
    // Fractions include both ends, so 1 and 0 give the very corner, at the full width and height.
    EXPECT_EQ(Input::GetTouch(0).position, (Vector2{640.f, 480.f}));
}

TEST_F(ScriptPlayerTest, ClickUiPressesTheNamedButtonOrSaysThereIsNone) {
    UI::CreateEventSystemObject(world);
    SceneObject& canvas = UI::CreateCanvasObject(world);
    SceneObject& object = UI::CreateUIObject(canvas, "Cover_PlayOffline");
    auto& rect = *object.GetComponent<UI::UIRect>();
    // Off centre both ways, so a click sent to the middle of the screen, or one with y not turned
    // over, would miss the small button.
    rect.SetAnchors({0.75f, 0.25f}, {0.75f, 0.25f});
    rect.SetSizeDelta({40, 20});
    object.AddComponent<UI::Image>();
    int clicks = 0;
    object.AddComponent<UI::Button>().onClick().Add([&] { ++clicks; });
    // A hidden namesake elsewhere does not count.
    UI::CreateUIObject(canvas, "Cover_PlayOffline").SetActive(false);

    Play(
        "2 click-ui Cover_PlayOffline\n"
        "5 click-ui Cover_Missing\n");
    // Six frames cover both halves of each click: 2 and 3 for the button, 5 and 6 for the missing
    // name.
    for (int i = 0; i < 6; ++i) {
        Frame();
    }
    EXPECT_EQ(clicks, 1);
    // Exactly one warning: the release half in frame 6 must not complain about the missing name
    // again, and the hidden namesake must not cause a warning either.
    EXPECT_EQ(log().Lines(LogType::Warning),
              (std::vector<std::string>{"Input script line 2: no active UI object named "
                                        "'Cover_Missing' at frame 5; click skipped"}));
}

}  // namespace
