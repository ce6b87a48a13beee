/*
 * Parses small input scripts and plays them against a UI world one frame at a time, checking both
 * the parsed events and their effects at run time. Play turns text into a player, and Frame hands
 * that player the next frame number before it steps the world, so injected input is in place when
 * the world runs. The fixture's world starts with an inactive object named Result whose label
 * reads '4th place'. A test switches it on to satisfy a wait or a text check.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/Input.h"
#include "render/RenderSystem.h"
#include "testing/WorldFixture.h"
#include "ui/UI.h"
#include "window/InputFeeder.h"
#include "window/InputScript.h"
#include "window/InputScriptPlayer.h"

// Scripts that follow the game rather than the clock: relative frames, waits for a screen,
// checks of what a screen shows, and screenshots taken where the script stands.
using namespace Engine;
using Window::InputScript;
using Window::ScriptAction;

namespace {

TEST(ScriptWaitParseTest, RelativeFramesWaitsChecksAndScreenshots) {
    // A '+n' line counts from the frame of the line before it, so the events stand at 10, 10+5=15,
    // 15+0=15, 15+2=17 and 17+1=18.
    const InputScript script = InputScript::Parse(
        "10 key down Up\n"
        "+5 wait-ui Result 300\n"
        "+0 expect-text Title  Niveau 02 \n"
        "+2 screenshot shots/a.png\n"
        "+1 wait-ui Cover\n");
    ASSERT_TRUE(script.errors.empty()) << script.errors.front().message;
    ASSERT_EQ(script.events.size(), 5u);
    EXPECT_EQ(script.events[1].action, ScriptAction::WaitUi);
    EXPECT_EQ(script.events[1].frame, 15);
    EXPECT_EQ(script.events[1].code, 300);
    EXPECT_EQ(script.events[2].action, ScriptAction::ExpectText);
    EXPECT_EQ(script.events[2].frame, 15);
    EXPECT_EQ(script.events[2].text, "Title");
    // The text to expect is the rest of the line after one blank, blanks kept.
    EXPECT_EQ(script.events[2].expected, " Niveau 02 ");
    EXPECT_EQ(script.events[3].action, ScriptAction::Screenshot);
    EXPECT_EQ(script.events[3].frame, 17);
    EXPECT_EQ(script.events[3].text, "shots/a.png");
    EXPECT_EQ(script.events[4].frame, 18);
    // The last wait names no limit, so the parser has to supply a positive one.
    EXPECT_GT(script.events[4].code, 0);

    // Six ways to be wrong: an offset that is no number, a wait without a name, a limit of zero, a
    // check without its text, a screenshot without a path, and an offset too large for a 32-bit
    // int. Each costs one error and leaves no event behind.
    const InputScript bad = InputScript::Parse(
        "+x key tap A\n"
        "5 wait-ui\n"
        "5 wait-ui A 0\n"
        "5 expect-text Title\n"
        "5 screenshot\n"
        "+999999999999 quit\n");
    EXPECT_TRUE(bad.events.empty());
    EXPECT_EQ(bad.errors.size(), 6u);
}

class ScriptWaitTest : public Testing::WorldTest {
protected:
    ScriptWaitTest() {
        RenderSystem::Of(world).display().SetWindowSize(640, 480);
        feeder = std::make_unique<Window::InputFeeder>(world, nullptr);
        canvas = &UI::CreateCanvasObject(world);
        screen = &UI::CreateUIObject(*canvas, "Result");
        screen->SetActive(false);
        label = &UI::CreateUIObject(*screen, "Label").AddComponent<UI::Text>();
        label->SetText("4th place");
    }
    // The screen size is set through a UI-wide call, not on this world, so it goes back to the
    // defaults for the tests that follow.
    ~ScriptWaitTest() override {
        feeder.reset();
        UI::SetScreenSize(UI::kDefaultScreenWidth, UI::kDefaultScreenHeight);
    }
    // Returns void because ASSERT_TRUE can only leave a function without a result.
    void Play(const std::string& text) {
        const InputScript script = InputScript::Parse(text);
        ASSERT_TRUE(script.errors.empty()) << script.errors.front().message;
        player = std::make_unique<Window::InputScriptPlayer>(script);
    }
    // The count goes up first, so the first frame a script sees is 1.
    void Frame() {
        ++frame;
        player->Inject(frame, *feeder, world);
        world.Step(0.02f);
    }

    std::unique_ptr<Window::InputFeeder> feeder;
    std::unique_ptr<Window::InputScriptPlayer> player;
    SceneObject* canvas = nullptr;
    SceneObject* screen = nullptr;
    UI::Text* label = nullptr;
    int frame = 0;
};

TEST_F(ScriptWaitTest, TheRestOfTheScriptWaitsForTheScreenAndKeepsItsSpacing) {
    Play(
        "2 wait-ui Result 100\n"
        "+3 key tap Escape\n"
        "+0 screenshot after.png\n");
    for (int i = 0; i < 10; ++i) {
        Frame();
        EXPECT_FALSE(Input::GetKeyDown(KeyCode::Escape)) << "frame " << frame;
    }
    screen->SetActive(true);
    Frame();  // frame 11 sees the screen: the tap is due three frames later
    // The wait stood at frame 2 and was met at 11, so what follows it moves by 9. The tap and the
    // screenshot, both written for frame 5, come due at 14.
    EXPECT_EQ(player->delay(), 9);
    Frame();
    Frame();
    EXPECT_FALSE(Input::GetKeyDown(KeyCode::Escape));
    EXPECT_TRUE(player->TakeScreenshots().empty());
    Frame();
    EXPECT_TRUE(Input::GetKeyDown(KeyCode::Escape));
    EXPECT_EQ(player->TakeScreenshots(), (std::vector<std::string>{"after.png"}));
    EXPECT_EQ(player->failures(), 0);
}

TEST_F(ScriptWaitTest, AWaitThatGivesUpAndAWrongTextAreFailures) {
    Play(
        "1 wait-ui Result 5\n"
        "+0 key down Escape\n"
        "+1 expect-text Result 1st place\n");
    for (int i = 0; i < 5; ++i) {
        Frame();
        EXPECT_FALSE(Input::GetKey(KeyCode::Escape));
    }
    // The wait began at frame 1 with a limit of 5, so frame 6 is the first in which it gives up.
    // That counts as one failure but does not stop the script: the key at '+0' goes down in this
    // same frame.
    Frame();
    EXPECT_TRUE(Input::GetKey(KeyCode::Escape));
    EXPECT_EQ(player->failures(), 1);
    // The text check was written for frame 2 and now falls on frame 7. The screen must be on by
    // then, or the check would have no active label to compare.
    screen->SetActive(true);
    Frame();
    EXPECT_EQ(player->failures(), 2);
    EXPECT_EQ(log().Lines(LogType::Warning),
              (std::vector<std::string>{
                  "Input script line 1: no active UI object named 'Result' within 5 frames; wait "
                  "given up",
                  "Input script line 3: 'Result' shows '4th place', not '1st place'"}));
    EXPECT_TRUE(player->done());
}

TEST_F(ScriptWaitTest, ARightTextPasses) {
    // The check runs in frame 1, so the screen has to be on before it. The script names Result
    // although the text sits on its child Label.
    screen->SetActive(true);
    Play("1 expect-text Result 4th place\n");
    Frame();
    EXPECT_EQ(player->failures(), 0);
}

}  // namespace

namespace {

TEST_F(ScriptWaitTest, AClickJustBeforeAWaitIsReleasedOnTime) {
    // Made on the canvas and not under Result, so the button can be clicked while Result is still
    // off.
    SceneObject& button = UI::CreateUIObject(*canvas, "Go");
    auto& rect = *button.GetComponent<UI::UIRect>();
    rect.SetAnchors({0.5f, 0.5f}, {0.5f, 0.5f});
    rect.SetSizeDelta({40, 20});
    button.AddComponent<UI::Image>();
    int clicks = 0;
    button.AddComponent<UI::Button>().onClick().Add([&] { ++clicks; });
    UI::CreateEventSystemObject(world);
    // The wait holds what follows it, not the release of the click above it.
    Play(
        "2 click-ui Go\n"
        "+0 wait-ui Result 100\n"
        "+1 key tap Escape\n");
    // Frames 1 to 5 cover the click at frame 2 and its release, while the wait still holds back
    // the key.
    for (int i = 0; i < 5; ++i) {
        Frame();
    }
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(player->done());
    screen->SetActive(true);
    // The wait is met in frame 6, a delay of 4, so the tap written for frame 3 comes in frame 7.
    Frame();
    Frame();
    EXPECT_TRUE(Input::GetKeyDown(KeyCode::Escape));
    EXPECT_EQ(player->failures(), 0);
}

}  // namespace
