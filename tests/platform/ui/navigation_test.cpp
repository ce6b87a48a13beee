/*
 * Drives focus movement by keyboard, stick and D-pad over small layouts of controls, and checks
 * what ends up selected and what was clicked. The fixture puts an event system into the base
 * fixture's world; a test lays out controls, feeds key states through Input, runs frames and reads
 * the selection back by object name. Selection and click counts carry over from one press to the
 * next, so the order of steps matters. With nothing selected, a direction, Tab or submit press
 * only picks a default, which is why several tests spend their first press on that.
 */
#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "UiFixture.h"
#include "engine/Input.h"

using namespace Engine;
using namespace Engine::UI;

namespace {

// Buttons 100 x 50 placed by their lower-left corners, each counting its clicks; keys and the
// stick fed through Engine::Input as the window feeds them.
class NavigationTest : public UiTesting::UiTest {
protected:
    // The event system lives on an object in the fixture's world and is kept here by reference, so
    // it must not be used once that object is destroyed.
    NavigationTest() : events(*CreateEventSystemObject(world).GetComponent<EventSystem>()) {}

    Button& MakeButton(const std::string& name, float x, float y) {
        return MakeButtonIn(canvasObject, name, x, y);
    }
    // The click listener takes the name by value, because the parameter is gone by the time a
    // click arrives. An entry in clicks appears only at a button's first click, so an empty map
    // proves that no button made here was clicked.
    Button& MakeButtonIn(SceneObject& parent, const std::string& name, float x, float y) {
        SceneObject& object = Box(parent, name, x, y, 100, 50);
        auto& button = object.AddComponent<Button>();
        button.onClick().Add([this, name] { ++clicks[name]; });
        return button;
    }
    // Down for one frame, up the next.
    void Press(KeyCode key) {
        // Each half of the press gets its own frame. Without the frame after the release, a second
        // Press of the same key would look like one long hold instead of two presses.
        Feed([key] { Input::SetKey(key, true); });
        Frames(1);
        Feed([key] { Input::SetKey(key, false); });
        Frames(1);
    }
    // Shift goes down in the same feed as the key and comes up in the same feed as its release, so
    // no frame sees the key without its modifier.
    void PressWithShift(KeyCode key) {
        Feed([key] {
            Input::SetKey(KeyCode::LeftShift, true);
            Input::SetKey(key, true);
        });
        Frames(1);
        Feed([key] {
            Input::SetKey(key, false);
            Input::SetKey(KeyCode::LeftShift, false);
        });
        Frames(1);
    }
    // A dash stands for no selection, so failed comparisons print readable text and a null object
    // is never dereferenced. No control in these tests may be named with a lone dash.
    std::string Selected() const {
        const SceneObject* object = events.selectedObject();
        return object != nullptr ? object->name() : std::string("-");
    }
    // Differs from Selected() in asking for the control, which reads as none once the selected
    // object's control can no longer be pressed.
    std::string SelectedControlName() const {
        const Control* control = events.selectedControl();
        return control != nullptr ? control->sceneObject().name() : std::string("-");
    }
    void Select(const std::string& name) { events.SetSelectedObject(world.Find(name)); }

    EventSystem& events;
    std::map<std::string, int> clicks;
};

using Names = std::vector<std::string>;

TEST_F(NavigationTest, ArrowsWalkAColumnAndStopAtItsEnds) {
    MakeButton("Play", 600, 500);
    MakeButton("Quick", 600, 400);
    MakeButton("Quit", 600, 300);

    // The first press only selects the top one.
    Press(KeyCode::DownArrow);
    EXPECT_EQ(Selected(), "Play");
    Names seen;
    // From Play, two Downs reach Quick and Quit, and the third stays on Quit because the column
    // does not wrap. Up returns to Quick, and Left finds nothing beside it.
    for (const KeyCode key : {KeyCode::DownArrow, KeyCode::DownArrow, KeyCode::DownArrow,
                              KeyCode::UpArrow, KeyCode::LeftArrow}) {
        Press(key);
        seen.push_back(Selected());
    }
    EXPECT_EQ(seen, (Names{"Quick", "Quit", "Quit", "Quick", "Quick"}));
    EXPECT_TRUE(clicks.empty());
}

struct GridCase {
    const char* from;
    MoveDirection direction;
    const char* expected;  // the same as `from` when nothing lies that way
};

// GoogleTest finds this overload by argument lookup and uses it to describe a failing case, for
// example "c2 Down". The name table is indexed by the enumerator's value, so its order has to
// match MoveDirection.
void PrintTo(const GridCase& c, std::ostream* out) {
    static const char* const kNames[] = {"Up", "Down", "Left", "Right"};
    *out << c.from << " " << kNames[static_cast<int>(c.direction)];
}

class GridTest : public NavigationTest, public testing::WithParamInterface<GridCase> {};

// A 3 x 3 grid (rows a..c from the top, columns 1..3 from the left, 150 px apart) with a row of
// two below it (d1 under the gap between a1/a2's columns, d2 under column 3) and one wide button
// at the very bottom.
TEST_P(GridTest, MovesToTheNearestNeighbourThatWay) {
    const char rows[] = {'a', 'b', 'c'};
    for (int r = 0; r < 3; ++r) {
        for (int col = 0; col < 3; ++col) {
            // Row 0 is the top because y grows upwards: b2 has r = 1 and col = 1, which puts its
            // lower-left corner at (550, 400).
            MakeButton(std::string(1, rows[r]) + std::to_string(col + 1), 400.f + 150.f * col,
                       500.f - 100.f * r);
        }
    }
    MakeButton("d1", 475, 200);
    MakeButton("d2", 700, 200);
    // Built by hand because the helper's width is fixed at 100. It spans x from 400 to 800, below
    // both buttons of the row above, and counts no clicks.
    SceneObject& wide = Box(canvasObject, "Wide", 400, 100, 400, 50);
    wide.AddComponent<Button>();

    const GridCase& c = GetParam();
    // Both calls act at once, so this test needs no key feed and no frames.
    Select(c.from);
    events.Move(c.direction);
    EXPECT_EQ(Selected(), c.expected);
}

// Cases whose two names match are the grid's edges, where the selection must stay put. Diagonal
// choices go to the smaller sideways offset: from c2, centred at x = 600, d1 at 525 is 75 away and
// d2 at 750 is 150 away, so Down picks d1. The same offsets send Up from Wide to d1.
INSTANTIATE_TEST_SUITE_P(
    Cases, GridTest,
    testing::Values(
        GridCase{"a1", MoveDirection::Right, "a2"}, GridCase{"a2", MoveDirection::Right, "a3"},
        GridCase{"a3", MoveDirection::Right, "a3"}, GridCase{"a1", MoveDirection::Down, "b1"},
        GridCase{"b2", MoveDirection::Up, "a2"}, GridCase{"b2", MoveDirection::Left, "b1"},
        GridCase{"a1", MoveDirection::Up, "a1"}, GridCase{"a1", MoveDirection::Left, "a1"},
        GridCase{"c3", MoveDirection::Down, "d2"}, GridCase{"c1", MoveDirection::Down, "d1"},
        GridCase{"c2", MoveDirection::Down, "d1"}, GridCase{"d1", MoveDirection::Right, "d2"},
        GridCase{"d1", MoveDirection::Down, "Wide"}, GridCase{"Wide", MoveDirection::Up, "d1"},
        GridCase{"d2", MoveDirection::Up, "c3"}));

TEST_F(NavigationTest, TabWalksRowsFromTheTopAndWrapsRoundBothWays) {
    // Made out of order; the middle row's right button sits a few pixels lower.
    MakeButton("c", 400, 300);
    MakeButton("b2", 600, 396);
    MakeButton("a", 400, 500);
    MakeButton("b1", 400, 400);

    Names forward;
    // Four buttons and five presses: the fifth goes from c back to a. The backward walk then
    // starts on a, so its first step wraps the other way, to c.
    for (int i = 0; i < 5; ++i) {
        Press(KeyCode::Tab);
        forward.push_back(Selected());
    }
    EXPECT_EQ(forward, (Names{"a", "b1", "b2", "c", "a"}));
    Names backward;
    for (int i = 0; i < 2; ++i) {
        PressWithShift(KeyCode::Tab);
        backward.push_back(Selected());
    }
    EXPECT_EQ(backward, (Names{"c", "b2"}));
}

TEST_F(NavigationTest, SubmitClicksTheSelectedButtonOnceAsAPointerWould) {
    MakeButton("Play", 600, 500);
    MakeButton("Quit", 600, 400);
    int pointerClicks = 0;
    // The listener shares Quit's object with the Button, so one submit has to reach both. It
    // captures the local counter by reference, which is fine because all presses happen inside
    // this test body.
    world.Find("Quit")->AddComponent<PointerListener>().onPointerClick().Add(
        [&](PointerEventData& data) {
            ++pointerClicks;
            EXPECT_EQ(data.button, 0);
            EXPECT_EQ(data.pointerId, EventSystem::kNavigationPointerId);
        });

    Press(KeyCode::Return);  // selects the default only
    EXPECT_EQ(Selected(), "Play");
    EXPECT_TRUE(clicks.empty());

    // Held for several frames, it is still one press.
    Feed([] { Input::SetKey(KeyCode::Return, true); });
    Frames(5);
    Feed([] { Input::SetKey(KeyCode::Return, false); });
    Frames(1);
    EXPECT_EQ(clicks["Play"], 1);

    // Moves on to Quit, so that the gamepad's submit button is tried on a control that Return has
    // not clicked.
    Press(KeyCode::DownArrow);
    Press(KeyCode::JoystickButton0);
    EXPECT_EQ(clicks["Quit"], 1);
    EXPECT_EQ(pointerClicks, 1);

    // Space jumps; it is not a UI key.
    Press(KeyCode::Space);
    EXPECT_EQ(clicks["Quit"], 1);
    EXPECT_EQ(Selected(), "Quit");
}

TEST_F(NavigationTest, APointerClickStillWorksAndSelectsTheButton) {
    MakeButton("Play", 600, 500);
    // The point lies inside the button's 600 to 700 by 500 to 550 area, and no frame is run: the
    // click and the selection are complete when PointerUp returns.
    events.PointerDown(0, {650, 520});
    events.PointerUp(0, {650, 520});
    EXPECT_EQ(clicks["Play"], 1);
    EXPECT_EQ(Selected(), "Play");
}

TEST_F(NavigationTest, SubmitFlipsAToggle) {
    SceneObject& object = Box(canvasObject, "Music", 600, 500, 100, 50);
    auto& toggle = object.AddComponent<Toggle>();
    std::vector<bool> values;
    toggle.onValueChanged().Add([&](bool on) { values.push_back(on); });
    // Selecting directly means the first Return already flips the toggle instead of being spent on
    // picking a default. The toggle starts off, so the two values reported are true and then
    // false.
    Select("Music");
    Press(KeyCode::Return);
    Press(KeyCode::Return);
    EXPECT_EQ(values, (std::vector<bool>{true, false}));
}

class FieldNavigationTest : public NavigationTest {
protected:
    FieldNavigationTest() {
        // The field sits above Join, which makes it the default selection and puts Join one Down
        // away. The object owns the field; the fixture only keeps a pointer to it.
        SceneObject& object = Box(canvasObject, "Room", 600, 500, 200, 50);
        field = &object.AddComponent<InputField>();
        field->onEndEdit().Add([this](const std::string& text) { ended.push_back(text); });
        MakeButton("Join", 600, 400);
    }
    // Text goes in as characters rather than key states, and the frame that follows hands it to
    // the field being edited.
    void Type(const std::string& text) {
        Feed([text] { Input::AddInputString(text); });
        Frames(1);
    }
    InputField* field = nullptr;
    std::vector<std::string> ended;
};

TEST_F(FieldNavigationTest, SubmitStartsTheEditTypingFillsItAndReturnEndsIt) {
    // Moving onto the field selects it without editing.
    Press(KeyCode::UpArrow);
    EXPECT_EQ(Selected(), "Room");
    EXPECT_FALSE(field->isFocused());

    Press(KeyCode::Return);
    EXPECT_TRUE(field->isFocused());
    // The arrows are the caret's now, not the focus's.
    Type("Zoe");
    // Typing three letters leaves the caret at 3. Down neither leaves the field nor shifts the
    // caret from the end, so the following Left brings it to 2.
    Press(KeyCode::DownArrow);
    EXPECT_EQ(Selected(), "Room");
    Press(KeyCode::LeftArrow);
    EXPECT_EQ(field->caretPosition(), 2);

    Press(KeyCode::Return);
    EXPECT_FALSE(field->isFocused());
    EXPECT_EQ(ended, (Names{"Zoe"}));
    EXPECT_EQ(field->text(), "Zoe");
    // The Return that ended the edit neither started it again nor clicked anything.
    Frames(2);
    EXPECT_FALSE(field->isFocused());
    EXPECT_TRUE(clicks.empty());

    // With the edit over, the arrows move the focus again, so Down leaves the field and Return
    // clicks Join.
    Press(KeyCode::DownArrow);
    Press(KeyCode::Return);
    EXPECT_EQ(clicks["Join"], 1);
}

TEST_F(FieldNavigationTest, EscapeEndsTheEditWithoutCancellingAndTabMovesOn) {
    int cancels = 0;
    events.onCancel().Add([&] { ++cancels; });
    // Focus() starts the edit without a key press, and the field is also the selected object once
    // the edit has ended. Escape is used up by ending the edit, so the cancel listener must not
    // hear it.
    field->Focus();
    Press(KeyCode::Escape);
    EXPECT_FALSE(field->isFocused());
    EXPECT_EQ(cancels, 0);
    EXPECT_EQ(Selected(), "Room");

    field->Focus();
    // One Tab does two things here: it ends the edit and moves to Join. Both endings reach the
    // listener although no text was typed, hence two entries.
    Press(KeyCode::Tab);
    EXPECT_FALSE(field->isFocused());
    EXPECT_EQ(Selected(), "Join");
    EXPECT_EQ(ended.size(), 2u);
}

TEST_F(NavigationTest, ControlsThatCannotBePressedAreSkipped) {
    MakeButton("Top", 600, 600);
    // From here down to y = 300, five buttons lie between Top and Bottom, each unpressable for a
    // different reason: its own flag, an inactive object, a locked group, a fully transparent
    // group and a disabled canvas.
    MakeButton("Off", 600, 500).SetInteractable(false);
    MakeButton("Hidden", 600, 450).sceneObject().SetActive(false);
    SceneObject& locked = CreateUIObject(canvasObject, "Locked");
    // Stretched over the whole canvas, the group's object leaves its children's coordinates equal
    // to the canvas's, so InLocked really stands in the column. The faded group does the same.
    locked.GetComponent<UIRect>()->Stretch();
    locked.AddComponent<CanvasGroup>().SetInteractable(false);
    MakeButtonIn(locked, "InLocked", 600, 400);
    SceneObject& faded = CreateUIObject(canvasObject, "Faded");
    faded.GetComponent<UIRect>()->Stretch();
    faded.AddComponent<CanvasGroup>().SetAlpha(0.f);
    MakeButtonIn(faded, "InFaded", 600, 350);
    SceneObject& other = CreateCanvasObject(world, "OtherCanvas");
    MakeButtonIn(other, "InDisabledCanvas", 600, 300);
    other.GetComponent<Canvas>()->SetEnabled(false);
    MakeButton("OffScreen", 600, -200);
    MakeButton("Bottom", 600, 200);

    Select("Top");
    Press(KeyCode::DownArrow);
    EXPECT_EQ(Selected(), "Bottom");
    // Only Top and Bottom can be reached, so Tab wraps straight back to Top and does not stop at
    // the button below the screen.
    Press(KeyCode::Tab);
    EXPECT_EQ(Selected(), "Top");

    // A selection that became impossible to press reads as none; the next press starts over.
    world.Find("Top")->GetComponent<Button>()->SetInteractable(false);
    EXPECT_EQ(SelectedControlName(), "-");
    Press(KeyCode::UpArrow);
    EXPECT_EQ(Selected(), "Bottom");
    Press(KeyCode::Return);
    // Comparing the whole map also proves that no other button was clicked. Reading clicks with
    // square brackets earlier in this test would add zero entries and break the equality.
    EXPECT_EQ(clicks, (std::map<std::string, int>{{"Bottom", 1}}));
}

TEST_F(NavigationTest, ADestroyedSelectionReadsDeadAndTheNextPressSelectsTheDefault) {
    MakeButton("Play", 600, 500);
    // The mark beats position: without it the default would be Play, the topmost button, as the
    // end of this test shows.
    MakeButton("Options", 600, 400).SetFirstSelection(true);
    MakeButton("Quit", 600, 300);

    Press(KeyCode::DownArrow);
    EXPECT_EQ(Selected(), "Options");  // marked as the screen's first selection
    Press(KeyCode::DownArrow);
    EXPECT_EQ(Selected(), "Quit");

    world.Destroy(*world.Find("Quit"));
    // Destroy is followed by a frame before the selection is read; after that both accessors must
    // give null rather than a stale pointer.
    Frames(1);
    EXPECT_EQ(events.selectedObject(), nullptr);
    EXPECT_EQ(events.selectedControl(), nullptr);
    Press(KeyCode::UpArrow);
    EXPECT_EQ(Selected(), "Options");
    EXPECT_TRUE(clicks.empty());

    // Deactivated, the same.
    world.Find("Options")->SetActive(false);
    // Return would click a live selection, but here it only selects the new default. Options is
    // inactive, so its mark no longer counts and Play is chosen.
    Press(KeyCode::Return);
    EXPECT_EQ(Selected(), "Play");
    EXPECT_TRUE(clicks.empty());
}

TEST_F(NavigationTest, TheTopmostCanvasHoldsTheDefault) {
    MakeButton("Behind", 600, 600);
    // Sort order 10 puts this canvas in front. Behind stands higher on the screen, at 600 against
    // 300, yet the front canvas decides the default.
    SceneObject& overlay = CreateCanvasObject(world, "Overlay", 10);
    MakeButtonIn(overlay, "Resume", 600, 300);
    Press(KeyCode::DownArrow);
    EXPECT_EQ(Selected(), "Resume");
}

TEST_F(NavigationTest, CancelNotifiesOnlyWhileSomethingIsSelectable) {
    int cancels = 0;
    events.onCancel().Add([&] { ++cancels; });
    Press(KeyCode::Escape);
    Press(KeyCode::JoystickButton1);
    EXPECT_EQ(cancels, 0);

    MakeButton("Resume", 600, 500);
    Press(KeyCode::Escape);
    EXPECT_EQ(cancels, 1);
    EXPECT_EQ(Selected(), "-");  // cancelling selects nothing
    Press(KeyCode::JoystickButton1);
    EXPECT_EQ(cancels, 2);

    // A listener may close the overlay, event system and all.
    events.onCancel().Add([this] { world.DestroyImmediate(events.sceneObject()); });
    Press(KeyCode::Escape);
    EXPECT_EQ(cancels, 3);
}

TEST_F(NavigationTest, WithNothingSelectableTheKeysStayTheGames) {
    Text& label = canvasObject.AddComponent<Text>();
    label.SetText("3");
    // Neither a label nor a button that is not interactable can be selected, so none of the keys
    // below has anything to act on.
    MakeButton("Pause", 10, 10).SetInteractable(false);
    for (const KeyCode key : {KeyCode::DownArrow, KeyCode::Tab, KeyCode::Return,
                              KeyCode::JoystickButton0, KeyCode::JoystickButton11}) {
        Press(key);
    }
    EXPECT_EQ(events.selectedObject(), nullptr);

    // A direction held from the match into a menu that then appears does not move in it, not
    // even once the repeat would have begun.
    Feed([] { Input::SetKey(KeyCode::LeftArrow, true); });
    Frames(3);
    EXPECT_FLOAT_EQ(Input::GetAxisRaw("Horizontal"), -1.f);
    MakeButton("Again", 600, 500);
    MakeButton("Back", 400, 500);
    // At 0.02 s a frame this is 1.2 s, well past the 0.5 s repeat delay. The key must be released
    // first; the next press then picks Back, the left button of the row, although Again was made
    // before it.
    Frames(60);
    EXPECT_EQ(events.selectedObject(), nullptr);
    Feed([] { Input::SetKey(KeyCode::LeftArrow, false); });
    Frames(1);
    Press(KeyCode::LeftArrow);
    EXPECT_EQ(Selected(), "Back");
}

TEST_F(NavigationTest, AHeldStickOrDPadMovesOnceThenRepeatsSlowly) {
    for (int i = 0; i < 8; ++i) {
        MakeButton("B" + std::to_string(i), 100.f + 140.f * i, 300);
    }
    Select("B0");
    // Turns "B3" into 3. It needs a selection: the dash for none would leave an empty string, and
    // std::stoi throws on that.
    const auto index = [this] { return std::stoi(Selected().substr(1)); };

    Feed([] { Input::SetGamepadAxis(0, 0.9f); });
    Frames(1);
    EXPECT_EQ(index(), 1);
    // Frames last 0.02 s, so the 1 + 20 frames so far make 0.42 s. The next 5 pass the first
    // repeat at 0.5 s, and 10 more pass the second at 0.7 s.
    Frames(20);  // 0.42 s: still within the delay
    EXPECT_EQ(index(), 1);
    Frames(5);  // 0.52 s: the first repeat
    EXPECT_EQ(index(), 2);
    Frames(10);  // 0.72 s: one more every 0.2 s
    EXPECT_EQ(index(), 3);
    // A stick barely pushed is at rest.
    Feed([] { Input::SetGamepadAxis(0, 0.3f); });
    // These 0.8 s would hold several repeats if 0.3 still counted as a push.
    Frames(40);
    EXPECT_EQ(index(), 3);
    Feed([] { Input::SetGamepadAxis(0, 0.f); });
    Frames(1);

    Press(KeyCode::JoystickButton13);  // D-pad right
    EXPECT_EQ(index(), 4);
    Press(KeyCode::JoystickButton12);  // D-pad left
    EXPECT_EQ(index(), 3);
}

TEST_F(NavigationTest, NavigationCanBeSwitchedOff) {
    MakeButton("Play", 600, 500);
    // The switch stops only the reading of keys during frames; Move and Submit called directly
    // ignore it. Move then selects Play as the default, and Submit clicks it.
    events.SetSendNavigationEvents(false);
    Press(KeyCode::DownArrow);
    Press(KeyCode::Return);
    EXPECT_EQ(events.selectedObject(), nullptr);
    EXPECT_TRUE(clicks.empty());
    // Direct calls still act.
    EXPECT_TRUE(events.Move(MoveDirection::Down));
    EXPECT_TRUE(events.Submit());
    EXPECT_EQ(clicks["Play"], 1);
}

TEST_F(NavigationTest, TheDrawListMarksTheFocusedControlsElement) {
    MakeButton("Play", 600, 500);
    MakeButton("Quit", 600, 400);
    // Collects the draw list afresh on each call, so it reflects the world at that moment. The
    // exact comparisons also prove that a focused button marks one element and no more.
    const auto focused = [this] {
        Names names;
        for (const DrawItem& item : CollectDrawList(world)) {
            if (item.focused) {
                names.push_back(item.element->Name());
            }
        }
        return names;
    };
    EXPECT_TRUE(focused().empty());
    Press(KeyCode::DownArrow);
    EXPECT_EQ(focused(), (Names{"Play"}));
    Press(KeyCode::DownArrow);
    EXPECT_EQ(focused(), (Names{"Quit"}));
    // No frame runs before the check: the mark has to vanish as soon as the object is inactive.
    world.Find("Quit")->SetActive(false);
    EXPECT_TRUE(focused().empty());
}

}  // namespace
