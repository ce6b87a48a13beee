/*
 * Drives one button by hand and checks what follows it: renderers that switch looks, objects or
 * colours, triggers that forward its events, and a bridge that presses a UI button. Press, Release
 * and Cancel notify the listeners within the call, so most checks come straight after it without
 * running a frame. Only the delayed look needs time, which the test passes to Step itself.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "InputFixture.h"
#include "engine/Log.h"
#include "input/Button.h"
#include "input/ButtonBridges.h"
#include "input/ButtonRenderer.h"
#include "ui/Button.h"
#include "ui/Image.h"

using namespace UniButton;

namespace {

// Records the looks it is told to show.
class RecordingRenderer : public ButtonRenderer {
public:
    std::vector<std::string> looks;
    void SetUp() override { looks.emplace_back("up"); }
    void SetDown() override { looks.emplace_back("down"); }
};

// Gives each test a fresh world with one button in it, owned by that world.
class ButtonRendererTest : public InputTesting::InputWorldTest {
protected:
    Button& button = world.CreateObject("Button").AddComponent<Button>();
};

// With a delay of 0.2 s, a press of 0.1 s ends before the down look is due, and only the up look
// is recorded. In the second press 0.15 s shows nothing, then 0.15 + 0.06 = 0.21 s passes the
// delay.
TEST_F(ButtonRendererTest, ADelayedDownShowsOnlyForLongEnoughPresses) {
    auto& renderer = world.CreateObject("Renderer").AddComponent<RecordingRenderer>();
    renderer.button = &button;
    renderer.downDelay = 0.2f;
    // Called by hand once the button and the delay are set, since both are assigned after the
    // component was added. Looks recorded during this set-up are then dropped.
    renderer.AfterRuntimeCreation();
    renderer.looks.clear();

    button.Press();
    renderer.Step(0.1f);
    button.Release();
    EXPECT_EQ(renderer.looks, (std::vector<std::string>{"up"}));

    renderer.looks.clear();
    button.Press();
    renderer.Step(0.15f);
    EXPECT_TRUE(renderer.looks.empty());
    renderer.Step(0.06f);
    EXPECT_EQ(renderer.looks, (std::vector<std::string>{"down"}));
    renderer.Step(0.1f);
    button.Release();
    EXPECT_EQ(renderer.looks, (std::vector<std::string>{"down", "up"}));
}

TEST_F(ButtonRendererTest, ReEnablingListensOnceAndADisabledOneNotAtAll) {
    auto& renderer = world.CreateObject("Renderer").AddComponent<RecordingRenderer>();
    renderer.button = &button;
    // If enabling added a listener without disabling removing it, one press after these rounds
    // would record several downs.
    for (int i = 0; i < 3; ++i) {
        renderer.SetEnabled(false);
        renderer.SetEnabled(true);
    }
    renderer.looks.clear();
    button.Press();
    button.Release();
    EXPECT_EQ(renderer.looks, (std::vector<std::string>{"down", "up"}));
    renderer.SetEnabled(false);
    button.Press();
    // The count stays at the two looks recorded before the renderer was disabled.
    EXPECT_EQ(renderer.looks.size(), 2u);
    button.Release();
}

TEST_F(ButtonRendererTest, KindsShowUpAndDown) {
    Engine::SceneObject& upObject = world.CreateObject("Up");
    Engine::SceneObject& downObject = world.CreateObject("Down");
    auto& activation =
        world.CreateObject("Activation").AddComponent<ButtonRenderer_ObjectActivation>();
    // The null entry checks that an empty slot in the list is passed over.
    activation.activateOnUp = {&upObject, nullptr};
    activation.activateOnDown = {&downObject};
    activation.button = &button;
    activation.AfterRuntimeCreation();
    EXPECT_TRUE(upObject.activeSelf());
    EXPECT_FALSE(downObject.activeSelf());
    button.Press();
    EXPECT_FALSE(upObject.activeSelf());
    EXPECT_TRUE(downObject.activeSelf());
    button.Release();

    // An image on its own object, half transparent: only the colour channels change.
    Engine::SceneObject& imageObject = world.CreateObject("Image");
    auto& image = imageObject.AddComponent<Engine::UI::Image>();
    image.SetColor({1.f, 1.f, 1.f, 0.5f});
    // The object stays inactive while the renderer is added and configured, so it becomes active
    // with its button already assigned.
    imageObject.SetActive(false);
    auto& color = imageObject.AddComponent<ButtonRenderer_SpriteColor>();
    color.button = &button;
    color.colorDown = {1.f, 0.f, 0.f, 1.f};
    color.dontControlAlpha = true;
    imageObject.SetActive(true);
    button.Press();
    EXPECT_EQ(image.color(), (Engine::Color{1.f, 0.f, 0.f, 0.5f}));
    // The flag is cleared while the button is down, so the release writes alpha too and the image
    // ends equal to white() instead of keeping 0.5.
    color.dontControlAlpha = false;
    button.Release();
    EXPECT_EQ(image.color(), Engine::Color::white());
}

TEST_F(ButtonRendererTest, TriggersAndTheUiBridgeFollowTheButton) {
    Engine::SceneObject& object = world.CreateObject("Bridge");
    int clicks = 0;
    int downs = 0;
    auto& onClick = object.AddComponent<ButtonActionTrigger_OnClick>(&button);
    onClick.onEvent.Add([&clicks] { ++clicks; });
    auto& onDown = object.AddComponent<ButtonActionTrigger_OnDown>(&button);
    onDown.onEvent.Add([&downs] { ++downs; });

    Engine::SceneObject& uiObject = world.CreateObject("UiButton");
    auto& ui = uiObject.AddComponent<Engine::UI::Button>();
    int uiClicks = 0;
    ui.onClick().Add([&uiClicks] { ++uiClicks; });
    object.AddComponent<ControlUIButtonWithUniButton>(&button, &ui);
    object.AddComponent<uniButton_Debug_OnClick>(&button);

    button.Press();
    EXPECT_TRUE(ui.IsPressed());
    button.Release();
    EXPECT_FALSE(ui.IsPressed());
    // A cancelled press counts as a down but not as a click, hence 2 downs against 1 click below,
    // on the UI button as well.
    button.Press();
    button.Cancel();
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(downs, 2);
    EXPECT_EQ(uiClicks, 1);
    EXPECT_TRUE(log().ContainsSubstring(Engine::LogType::Info, "On Click : "));

    // Destroyed, they stop listening.
    Engine::DestroyImmediate(&object);
    button.Press();
    button.Release();
    EXPECT_EQ(uiClicks, 1);
    EXPECT_EQ(clicks, 1);
}

}  // namespace
