/*
 * Takes input from raw keys, pad axes and touches up to named inputs, buttons and dragged objects.
 * Mappings read one key or axis, schemes group them under input names, and the static InputManager
 * answers for the schemes that are active. Keys, pad axes and touches are mostly fed through
 * frames, while the single-mapping tests set the input directly and call Step. Active schemes and
 * input layers are static and outlive a world, so the fixture resets them around each test.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "TouchFixture.h"
#include "engine/Resources.h"
#include "engine/Transform.h"
#include "input/Dragging.h"
#include "input/InputButtonMapping.h"
#include "input/InputManager.h"
#include "input/InputMappingAsset.h"
#include "input/InputMappingScheme.h"
#include "input/KeyButtonController.h"

using namespace UniButton;
using Engine::KeyCode;

namespace {

// Adds key and pad feeding and a manager built from JSON to the touch fixture.
class InputMappingTest : public InputTesting::TouchTest {
protected:
    InputMappingTest() { InputManager::ResetActiveSchemes(); }
    ~InputMappingTest() override {
        InputManager::ResetActiveSchemes();
        InputLayer::Reset();
    }

    // A parse failure is recorded as a test failure, but the manager is still built from empty
    // settings, so callers get a valid reference and the optional is not dereferenced while empty.
    InputManager& Build(const std::string& json) {
        std::string error;
        const auto settings = InputMappingSettings::Parse(json, error);
        EXPECT_TRUE(settings) << error;
        return BuildInputManager(world, settings.value_or(InputMappingSettings{}));
    }
    // Applies the listed changes together in one frame. Keys that are not listed keep their state,
    // so an empty list just lets a frame pass.
    void Keys(std::vector<std::pair<KeyCode, bool>> keys) {
        feed.Add([keys] {
            for (const auto& [key, down] : keys) {
                Engine::Input::SetKey(key, down);
            }
        });
        Frames(1);
    }
    // Writes both axes each time, so a value left from an earlier call does not linger.
    void Pad(float x, float y) {
        feed.Add([x, y] {
            Engine::Input::SetGamepadAxis(0, x);
            Engine::Input::SetGamepadAxis(1, y);
        });
        Frames(1);
    }
};

TEST_F(InputMappingTest, AxisMappingDeadZoneAndConcurrentAxes) {
    auto& axis = world.CreateObject("Right").AddComponent<InputButtonMapping_Axis>();
    axis.axisName = "Horizontal";
    axis.deadZone = 0.2f;
    // The value is reported even inside the dead zone (0.1) or in the wrong direction (-0.3),
    // though neither counts as held. A concurrent axis at 0.5 takes over from 0.3 and zeroes its
    // value, while one at 0.35 does not: being slightly larger is not enough.
    const struct {
        float horizontal;
        float vertical;
        bool concurrent;
        bool held;
        float value;
    } cases[] = {
        {0.1f, 0.f, false, false, 0.1f},   {0.3f, 0.f, false, true, 0.3f},
        {0.3f, 0.5f, true, false, 0.f},    {0.3f, 0.35f, true, true, 0.3f},
        {-0.3f, 0.f, false, false, -0.3f},
    };
    for (const auto& c : cases) {
        // One mapping serves all rows, so the list of the previous row has to go first.
        axis.concurentialAxes.clear();
        if (c.concurrent) {
            axis.concurentialAxes.push_back({"Vertical"});
        }
        Engine::Input::SetAxisOverride("Horizontal", c.horizontal);
        Engine::Input::SetAxisOverride("Vertical", c.vertical);
        EXPECT_EQ(axis.GetButton(), c.held) << c.horizontal << " " << c.vertical;
        EXPECT_FLOAT_EQ(axis.GetAxisValue(), c.value) << c.horizontal << " " << c.vertical;
    }
    // The same -0.3 that was not held in the table counts as held once the direction is negative.
    axis.axisDirection = InputButtonMapping_Axis::EAxisDirection::Negative;
    axis.concurentialAxes.clear();
    Engine::Input::SetAxisOverride("Horizontal", -0.3f);
    EXPECT_TRUE(axis.GetButton());
    // Down on the frame it passes the dead zone only.
    axis.Step(0.02f);
    EXPECT_TRUE(axis.GetButtonDown());
    // The axis has not moved since the last step, so the mapping is still held but no longer newly
    // down.
    axis.Step(0.02f);
    EXPECT_FALSE(axis.GetButtonDown());
}

TEST_F(InputMappingTest, RepeatReportsDownsWhileHeld) {
    auto& key = world.CreateObject("Key").AddComponent<InputButtonMapping_KeyCode>(KeyCode::J);
    key.repeat = true;
    key.repeatDelay = 0.05f;
    Engine::Input::SetKey(KeyCode::J, true);
    int downs = 0;
    // Ten steps of 0.02 s make 0.2 s. The delay of 0.05 s is not a multiple of the step: counting
    // anew after each repeat fires every 0.06 s, 3 times, while carrying the remainder over gives
    // 4. The bounds accept either.
    for (int i = 0; i < 10; ++i) {
        key.Step(0.02f);
        downs += key.triggerRepeat() ? 1 : 0;
    }
    // 0.2 s held: a repeat at about every 0.05 s.
    EXPECT_GE(downs, 3);
    EXPECT_LE(downs, 5);
    Engine::Input::SetKey(KeyCode::J, false);
    key.Step(0.02f);
    EXPECT_FALSE(key.triggerRepeat());
}

TEST_F(InputMappingTest, TwoActiveSchemesAnswerTogetherAndSwitch) {
    // Both schemes define Jump and Steer, so each answer has to be combined from the two. Steer on
    // the pad also lists two sources of its own.
    Build(R"({"active": ["Keys", "Pad"], "schemes": [
        {"name": "Keys", "inputs": {"Jump": [{"key": "Space"}], "Steer": [{"key": "D"}]}},
        {"name": "Pad", "inputs": {"Jump": [{"key": "PadA"}],
                                   "Steer": [{"pad": 0}, {"axis": "Horizontal"}]}}]})");
    Keys({{KeyCode::Space, true}});
    EXPECT_TRUE(InputManager::GetButtonDown("Jump"));
    // Space goes up in the same frame as the pad button goes down. Jump is still reported as down,
    // because the pad's mapping was newly pressed.
    Keys({{KeyCode::Space, false}, {KeyCode::JoystickButton0, true}});
    EXPECT_TRUE(InputManager::GetButtonDown("Jump"));
    EXPECT_TRUE(InputManager::GetButton("Jump"));
    Keys({{KeyCode::JoystickButton0, false}});
    // The D key is up, so the pad's -0.6 is the value that gets through, sign included.
    Pad(-0.6f, 0.f);
    EXPECT_FLOAT_EQ(InputManager::GetAxisValue("Steer"), -0.6f);
    // A name that no scheme defines reads as zero and not held instead of failing.
    EXPECT_FLOAT_EQ(InputManager::GetAxisValue("Nothing"), 0.f);
    EXPECT_FALSE(InputManager::GetButton("Nothing"));

    // The pad axis still stands at -0.6; only the scheme stops being asked.
    InputManager::ActivateScheme("Pad", false);
    EXPECT_FLOAT_EQ(InputManager::GetAxisValue("Steer"), 0.f);
    Keys({{KeyCode::JoystickButton0, true}});
    EXPECT_FALSE(InputManager::GetButtonDown("Jump"));
    // The pad button was pressed while its scheme was off. Switching the scheme on reports it as
    // held at once, without another frame.
    InputManager::ActivateScheme("Pad", true);
    EXPECT_TRUE(InputManager::GetButton("Jump"));
}

TEST_F(InputMappingTest, SchemesChosenBeforeTheManagerApplyWhenItComes) {
    // No manager exists yet, so the choice has to be remembered by name until one is given a
    // scheme called so.
    InputManager::ActivateScheme("Late", true);
    Engine::SceneObject& root = world.CreateObject("Manager");
    // Object names carry the meaning here: "Late" becomes the scheme's name and "Jump", below, the
    // input's name.
    Engine::SceneObject& schemeObject = world.CreateObject("Late", &root.transform());
    auto& scheme = schemeObject.AddComponent<InputMappingScheme>();
    Engine::SceneObject& jump = world.CreateObject("Jump", &schemeObject.transform());
    auto& list = jump.AddComponent<InputButtonMappingList>();
    list.inputButtonMappings.emplace_back(
        jump.AddComponent<InputButtonMapping_KeyCode>(KeyCode::K));
    // The scheme gets its lists before the manager gets the scheme, so it is complete when the
    // earlier choice is applied.
    scheme.SetInputButtonMappingLists({&list});
    auto& manager = root.AddComponent<InputManager>();
    manager.SetInputMappingSchemes({&scheme});
    EXPECT_EQ(manager.currentSchemeNames(), (std::vector<std::string>{"Late"}));
    Keys({{KeyCode::K, true}});
    EXPECT_TRUE(InputManager::GetButtonDown("Jump"));

    // A selector picks its own object's scheme when created.
    world.CreateObject("Other").AddComponent<InputMappingSchemeSelector_Always>();
    EXPECT_TRUE(InputManager::IsSchemeActive("Other"));
    // A platform list without a match leaves the scheme inactive.
    world.CreateObject("Nowhere").AddComponent<InputMappingSchemeSelector_ByRuntimePlatform>(
        std::vector<std::string>{"NoSuchPlatform"}, false);
    EXPECT_FALSE(InputManager::IsSchemeActive("Nowhere"));
}

TEST_F(InputMappingTest, TheAssetReaderRefusesBrokenDocumentsWhole) {
    // Each row breaks one rule and names a fragment of the message expected for it, so the rest of
    // the wording may change without breaking the test.
    const struct {
        const char* json;
        const char* error;
    } cases[] = {
        {"", "not a JSON object"},
        {"[1, 2]", "not a JSON object"},
        {R"({"schemes": {}})", "schemes is not a list"},
        {R"({"schemes": [{"inputs": {}}]})", "a scheme needs a name"},
        {R"({"schemes": [{"name": "K", "inputs": {"Jump": [{"key": "NoSuchKey"}]}}]})",
         "unknown key"},
        {R"({"schemes": [{"name": "K", "inputs": {"Jump": [{"key": "A", "axis": "H"}]}}]})",
         "exactly one"},
        {R"({"schemes": [{"name": "K", "inputs": {"J": [{"pad": 2}]}}]})", "pad axis"},
        {R"({"schemes": [{"name": "K", "inputs": {"J": [{"axis": "H", "deadZone": 7}]}}]})",
         "deadZone"},
        {R"({"schemes": [{"name": "K", "inputs": {}}, {"name": "K", "inputs": {}}]})",
         "two schemes"},
        {R"({"active": ["Gone"], "schemes": [{"name": "K", "inputs": {}}]})",
         "active names a scheme"},
    };
    for (const auto& c : cases) {
        // A fresh string for each row, so a message from the previous document cannot satisfy the
        // check.
        std::string error;
        EXPECT_FALSE(InputMappingSettings::Parse(c.json, error)) << c.json;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.json << " -> " << error;
    }
    std::string error;
    // 70 * 1024 is 71,680 blanks: a long text that holds no object is refused as well.
    EXPECT_FALSE(InputMappingSettings::Parse(std::string(70 * 1024, ' '), error));
    const auto fine = InputMappingSettings::Parse(
        R"({"schemes": [{"name": "K", "inputs": {"Jump": [{"key": "J", "repeat": true}]}}]})",
        error);
    ASSERT_TRUE(fine) << error;
    // The document has no "active" list, and its one scheme is made active.
    EXPECT_EQ(fine->active, (std::vector<std::string>{"K"}));
    EXPECT_EQ(fine->schemes[0].inputs[0].mappings[0].key, KeyCode::J);
    EXPECT_TRUE(fine->schemes[0].inputs[0].mappings[0].repeat);
}

TEST_F(InputMappingTest, ABrokenAssetIsLoggedAndTheDefaultsKept) {
    Testing::TempDir dir;
    // The resource root is shared by the whole process, so it is saved here and put back at the
    // end. An ASSERT between the two would return early and leave the temporary directory in
    // place.
    const std::filesystem::path root = Engine::Resources::Root();
    Engine::Resources::SetRoot(dir.path());
    InputMappingSettings defaults;
    defaults.schemes.push_back({"Builtin", {}});
    // The temporary stream is destroyed at the end of the statement, so the text is flushed and
    // the file closed before Load reads it. The document breaks off in the middle of a scheme.
    std::ofstream(dir.path() / "mapping.json") << R"({"schemes": [{"name": )";
    const InputMappingSettings loaded = InputMappingSettings::Load("mapping.json", defaults);
    EXPECT_EQ(loaded.schemes.at(0).name, "Builtin");
    EXPECT_TRUE(log().Contains(Engine::LogType::Error,
                               "mapping.json: not a JSON object, the built-in input mapping used"));
    std::ofstream(dir.path() / "mapping.json", std::ios::trunc)
        << R"({"schemes": [{"name": "Edited", "inputs": {"Jump": [{"key": "J"}]}}]})";
    // The same path now gives the new content, so the earlier failure is not remembered.
    EXPECT_EQ(InputMappingSettings::Load("mapping.json", defaults).schemes.at(0).name, "Edited");
    EXPECT_EQ(InputMappingSettings::Load("missing.json", defaults).schemes.at(0).name, "Builtin");
    Engine::Resources::SetRoot(root);
}

// Fire has two keys. Swapping F for G within one frame keeps the button pressed, and the single
// click counted at the end shows that there was no release in between.
TEST_F(InputMappingTest, KeyButtonControllerPressesWhileAnInputIsHeld) {
    Build(R"({"schemes": [{"name": "K", "inputs": {"Fire": [{"key": "F"}, {"key": "G"}]}}]})");
    Counts counts;
    Button& button = NewButton("B", counts);
    auto& keys = world.CreateObject("Keys").AddComponent<KeyButtonController>(
        &button, std::vector<std::string>{"Fire"});
    Keys({{KeyCode::F, true}});
    Keys({});  // the controller may run before or after the mappings within a frame
    EXPECT_TRUE(button.Pressed());
    Keys({{KeyCode::G, true}, {KeyCode::F, false}});
    Keys({});
    EXPECT_TRUE(button.Pressed());
    Keys({{KeyCode::G, false}});
    Keys({});
    EXPECT_FALSE(button.Pressed());
    EXPECT_EQ(counts.click, 1);
    Keys({{KeyCode::F, true}});
    Keys({});
    // Disabling the controller in the middle of a press cancels the button instead of releasing
    // it, which is why the cancel count rises.
    keys.SetEnabled(false);
    EXPECT_FALSE(button.Pressed());
    EXPECT_EQ(counts.cancel, 1);
}

// The hub follows its buttons within their own calls, so no frames are run. It goes down with the
// first press and up with the last release, giving one down and one click for two overlapping
// presses.
TEST_F(InputMappingTest, HubPressesWhileAnyIsPressed) {
    Counts hub;
    Counts a;
    Counts b;
    Button& controlled = NewButton("Hub", hub);
    Button& first = NewButton("A", a);
    Button& second = NewButton("B", b);
    world.CreateObject("HubController")
        .AddComponent<ButtonHubController>(&controlled,
                                           std::vector<Engine::Ref<Button>>{&first, &second});
    first.Press();
    EXPECT_TRUE(controlled.Pressed());
    second.Press();
    EXPECT_EQ(hub.down, 1);
    first.Release();
    EXPECT_TRUE(controlled.Pressed());
    second.Release();
    EXPECT_FALSE(controlled.Pressed());
    EXPECT_EQ(hub.click, 1);
    // A cancel of the last one pressed cancels it, without a click.
    first.Press();
    second.Press();
    // Releasing the first button changes nothing while the second is still down; how the last one
    // ends decides between click and cancel.
    first.Release();
    second.Cancel();
    EXPECT_FALSE(controlled.Pressed());
    EXPECT_EQ(hub.click, 1);
    EXPECT_EQ(hub.cancel, 1);
    // Nothing while the hub is off.
    controlled.SetEnabled(false);
    // The controlled button is disabled, so a press that would otherwise reach it has no effect.
    first.Press();
    EXPECT_FALSE(controlled.Pressed());
}

TEST_F(InputMappingTest, ADraggedObjectKeepsItsOffsetToTheFinger) {
    Counts counts;
    Button& button = NewButton("B", counts);
    TouchButtonController& controller = NewController("C", button, false);
    // The first move, (20, 30), is about 36 pixels long. The small threshold lets it count as the
    // start of a drag.
    controller.swipe.minDistance_centimeter = 0.1f;
    auto& handleObject = world.CreateObject("Handle");
    auto& handle = handleObject.AddComponent<DraggingHandle>(&button, &controller);
    Engine::SceneObject& box = world.CreateObject("Box");
    box.transform().SetPosition({0.f, 0.f, 10.f});
    auto& mover = handleObject.AddComponent<DraggingMover>(&handle, &box.transform());
    // One frame lets the mover find the main camera, as none was assigned to it.
    Frames(1);
    EXPECT_EQ(mover.DraggingMovementCamera(), camera);
    int starts = 0;
    int stops = 0;
    handle.onStartDragging.Add([&starts](DraggingHandle&) { ++starts; });
    handle.onStopDragging.Add([&stops](DraggingHandle&) { ++stops; });

    const Engine::Vector2 centre = Screen({0.f, 0.f, 10.f});
    // The finger lands 50 pixels left of the box's centre on screen. After it has moved by (120,
    // 80), the centre must still be 50 pixels to its right and at the same height.
    const Engine::Vector2 finger = centre - Engine::Vector2{50.f, 0.f};
    Touches({T(1, finger, Engine::TouchPhase::Began)});
    Touches({T(1, finger + Engine::Vector2{20.f, 30.f}, Engine::TouchPhase::Moved)});
    ASSERT_TRUE(handle.IsDragging());
    Touches({T(1, finger + Engine::Vector2{120.f, 80.f}, Engine::TouchPhase::Moved)});
    const Engine::Vector2 now = Screen(box.transform().position());
    EXPECT_NEAR(now.x - (finger.x + 120.f), 50.f, 0.1f);
    EXPECT_NEAR(now.y - (finger.y + 80.f), 0.f, 0.1f);
    // The drag moves the box across the view at its own depth, so z stays at 10.
    EXPECT_NEAR(box.transform().position().z, 10.f, 1e-3f);
    Touches({T(1, finger, Engine::TouchPhase::Ended)});
    EXPECT_FALSE(handle.IsDragging());
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(stops, 1);
    // The handlers refer to locals of this test, which are gone before the world destroys the
    // handle.
    handle.onStartDragging.Clear();
    handle.onStopDragging.Clear();
}

TEST_F(InputMappingTest, InputLayersAreActiveUntilSwitchedOff) {
    // A layer that was never mentioned counts as active, and switching one off leaves the others
    // as they are.
    EXPECT_TRUE(InputLayer::IsActive("Game"));
    InputLayer::Activate("Game", false);
    EXPECT_FALSE(InputLayer::IsActive("Game"));
    EXPECT_TRUE(InputLayer::IsActive("Menu"));
    InputLayer::Activate("Game", true);
    EXPECT_TRUE(InputLayer::IsActive("Game"));
}

}  // namespace
