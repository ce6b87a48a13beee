#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "UiFixture.h"
#include "engine/Clipboard.h"
#include "engine/Input.h"

using namespace Engine;
using namespace Engine::UI;

namespace {

class ControlsTest : public UiTesting::UiTest {
protected:
    ControlsTest() : events(*CreateEventSystemObject(world).GetComponent<EventSystem>()) {}
    void Tap(Vector2 at) {
        events.PointerDown(0, at);
        events.PointerUp(0, at);
    }
    EventSystem& events;
};

// ---- toggles ----

class ToggleTest : public ControlsTest {
protected:
    ToggleTest() : group(canvasObject.AddComponent<ToggleGroup>()) {
        for (int i = 0; i < 3; ++i) {
            const std::string name = "Mode" + std::to_string(i);
            SceneObject& object = Box(canvasObject, name, 100.f * i, 0, 100, 100);
            auto& toggle = object.AddComponent<Toggle>();
            toggle.SetGroup(&group);
            toggle.onValueChanged().Add(
                [this, name](bool on) { changes.push_back(name + (on ? " on" : " off")); });
            toggles.push_back(&toggle);
        }
    }
    ToggleGroup& group;
    std::vector<Toggle*> toggles;
    std::vector<std::string> changes;
};

using Lines = std::vector<std::string>;

TEST_F(ToggleTest, TurningOneOnTurnsTheOthersOffFirst) {
    toggles[0]->SetIsOn(true);
    EXPECT_EQ(changes, (Lines{"Mode0 on"}));
    changes.clear();

    Tap({150, 50});
    EXPECT_EQ(changes, (Lines{"Mode0 off", "Mode1 on"}));
    EXPECT_EQ(group.ActiveToggles(), (std::vector<Toggle*>{toggles[1]}));
    changes.clear();

    // Clicking the one that is on keeps it on: the group allows no switch-off.
    Tap({150, 50});
    toggles[1]->SetIsOn(false);
    EXPECT_TRUE(toggles[1]->isOn());
    EXPECT_TRUE(changes.empty());

    group.SetAllowSwitchOff(true);
    Tap({150, 50});
    EXPECT_EQ(changes, (Lines{"Mode1 off"}));
    EXPECT_FALSE(group.AnyTogglesOn());
}

TEST_F(ToggleTest, SilentChangesStaySilentAndLeavingTheGroupEndsExclusivity) {
    toggles[0]->SetIsOnWithoutNotify(true);
    toggles[2]->SetIsOnWithoutNotify(true);
    EXPECT_TRUE(changes.empty());
    EXPECT_FALSE(toggles[0]->isOn());

    // A disabled toggle is out of the group.
    toggles[1]->SetEnabled(false);
    toggles[1]->SetIsOn(true);
    EXPECT_TRUE(toggles[2]->isOn());
    EXPECT_EQ(group.toggles().size(), 2u);
    // Re-enabled while on, it wins over the one that is on.
    toggles[1]->SetEnabled(true);
    EXPECT_TRUE(toggles[1]->isOn());
    EXPECT_FALSE(toggles[2]->isOn());

    toggles[0]->SetGroup(nullptr);
    toggles[0]->SetIsOn(true);
    EXPECT_TRUE(toggles[1]->isOn());
    group.SetAllTogglesOff();
    EXPECT_FALSE(group.AnyTogglesOn());
    EXPECT_TRUE(toggles[0]->isOn());
    EXPECT_FALSE(group.allowSwitchOff());
}

TEST_F(ToggleTest, ANonInteractableToggleIgnoresClicksAndTheGroupMayDieFirst) {
    toggles[0]->SetInteractable(false);
    Tap({50, 50});
    EXPECT_FALSE(toggles[0]->isOn());

    world.DestroyImmediate(group);
    EXPECT_EQ(toggles[1]->group(), nullptr);
    Tap({150, 50});
    Tap({250, 50});
    EXPECT_TRUE(toggles[1]->isOn());
    EXPECT_TRUE(toggles[2]->isOn());
}

// ---- input fields ----

class InputFieldTest : public ControlsTest {
protected:
    InputFieldTest() {
        SceneObject& object = Box(canvasObject, "Nickname", 0, 0, 300, 40);
        field = &object.AddComponent<InputField>();
        SceneObject& label = Place(object, "Label", {0, 0}, {1, 1}, {0, 0}, {0, 0});
        SceneObject& hint = Place(object, "Hint", {0, 0}, {1, 1}, {0, 0}, {0, 0});
        field->SetTextComponent(&label.AddComponent<Text>());
        field->SetPlaceholder(&hint.AddComponent<Text>());
        field->onValueChanged().Add([this](const std::string& v) { values.push_back(v); });
        field->onEndEdit().Add([this](const std::string& v) { ends.push_back(v); });
        Box(canvasObject, "Elsewhere", 500, 500, 100, 100);
    }
    InputField* field = nullptr;
    std::vector<std::string> values;
    std::vector<std::string> ends;
};

TEST_F(InputFieldTest, TypingStopsAtTheCharacterLimitCountedInCharacters) {
    field->SetCharacterLimit(12);
    Tap({10, 10});
    ASSERT_TRUE(field->isFocused());
    EXPECT_EQ(events.selectedObject(), &field->sceneObject());

    field->Type("abcdefghijklmno");
    EXPECT_EQ(field->text(), "abcdefghijkl");
    field->Backspace();
    field->Type("\xC3\xA9\xC3\xA9");  // two 2-byte characters, only one fits
    EXPECT_EQ(field->text(), "abcdefghijk\xC3\xA9");
    EXPECT_EQ(field->caretPosition(), 12);
    EXPECT_EQ(values.back(), field->text());

    field->SetCaretPosition(0);
    field->Backspace();  // nothing before the caret
    field->Type("Z");    // full
    EXPECT_EQ(field->text(), "abcdefghijk\xC3\xA9");

    // Text set from code is cut too, and so is the text when the limit shrinks.
    field->SetText("a much longer nickname");
    EXPECT_EQ(field->text(), "a much longe");
    field->SetCharacterLimit(3);
    EXPECT_EQ(field->text(), "a m");
    EXPECT_EQ(field->textComponent()->text(), "a m");
    field->SetCharacterLimit(-1);
    EXPECT_EQ(field->characterLimit(), 3);
    EXPECT_TRUE(
        log().Contains(LogType::Error, "InputField 'Nickname': character limit -1 refused"));
}

TEST_F(InputFieldTest, ReturnEndsTheEditOnceAndPressingElsewhereEndsItToo) {
    Tap({10, 10});
    field->Type("Ann");
    Feed([] { Input::SetKey(KeyCode::Return, true); });
    Frames(1);
    EXPECT_FALSE(field->isFocused());
    EXPECT_EQ(ends, (Lines{"Ann"}));

    // Already ended: leaving the field does not end it again.
    Tap({550, 550});
    EXPECT_EQ(events.selectedObject(), nullptr);
    EXPECT_EQ(ends, (Lines{"Ann"}));

    // Pressing the field again edits again; a press elsewhere ends that edit.
    Tap({10, 10});
    EXPECT_TRUE(field->isFocused());
    field->Type("e");
    Tap({550, 550});
    EXPECT_FALSE(field->isFocused());
    EXPECT_EQ(ends, (Lines{"Ann", "Anne"}));

    // A newline inside typed text ends the edit after the text before it.
    field->Focus();
    field->Type("!\nignored");
    EXPECT_EQ(field->text(), "Anne!");
    EXPECT_EQ(ends, (Lines{"Ann", "Anne", "Anne!"}));
}

TEST_F(InputFieldTest, TypedTextFromInputGoesToTheFocusedFieldOnly) {
    SceneObject& otherObject = Box(canvasObject, "Other", 0, 100, 300, 40);
    auto& other = otherObject.AddComponent<InputField>();
    Tap({10, 10});
    Feed([] { Input::AddInputString("Bo"); });
    Frames(1);
    Feed([] {
        Input::AddInputString("b");
        Input::SetKey(KeyCode::LeftArrow, true);
    });
    Frames(1);
    Feed([] {
        Input::SetKey(KeyCode::LeftArrow, false);
        Input::SetKey(KeyCode::Backspace, true);
    });
    Frames(1);
    EXPECT_EQ(field->text(), "Bb");
    EXPECT_EQ(other.text(), "");
    EXPECT_EQ(values, (Lines{"Bo", "Bob", "Bb"}));

    // Focusing another field ends this one's edit.
    other.Focus();
    EXPECT_FALSE(field->isFocused());
    EXPECT_TRUE(other.isFocused());
    EXPECT_EQ(ends, (Lines{"Bb"}));
}

TEST_F(InputFieldTest, CtrlVPastesTheClipboardsFirstLineAtTheCaret) {
    Clipboard::SetBackend({});
    Tap({10, 10});
    field->Type("ab");
    field->SetCaretPosition(1);
    const struct {
        const char* clipboard;
        const char* text;
    } cases[] = {
        {"https://x/l/CODE\n", "ahttps://x/l/CODEb"},  // its line break neither pastes nor ends
        {"\r\nsecond\r\nthird", "ahttps://x/l/CODEsecondb"},
        {"\n\n", "ahttps://x/l/CODEsecondb"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(Clipboard::SetText(c.clipboard));
        Feed([] {
            Input::SetKey(KeyCode::LeftControl, true);
            Input::SetKey(KeyCode::V, true);
        });
        Frames(1);
        Feed([] {
            Input::SetKey(KeyCode::V, false);
            Input::SetKey(KeyCode::LeftControl, false);
        });
        Frames(1);
        EXPECT_EQ(field->text(), c.text) << c.clipboard;
        EXPECT_TRUE(field->isFocused());
    }
    EXPECT_TRUE(ends.empty());

    // V alone is no paste, and nothing pastes into a field that is not being edited.
    Feed([] { Input::SetKey(KeyCode::V, true); });
    Frames(1);
    Feed([] { Input::SetKey(KeyCode::V, false); });
    field->EndEdit();
    field->Paste();
    EXPECT_EQ(field->text(), "ahttps://x/l/CODEsecondb");
}

TEST_F(InputFieldTest, PlaceholderShowsOnlyWhileEmptyAndBadTextIsDropped) {
    auto* hint = field->placeholder();
    EXPECT_TRUE(hint->enabled());
    field->SetText("x");
    EXPECT_FALSE(hint->enabled());
    field->SetTextWithoutNotify("");
    EXPECT_TRUE(hint->enabled());
    EXPECT_EQ(values, (Lines{"x"}));

    field->Focus();
    field->Type("o\xFF\x01k");  // a stray byte and a control character
    EXPECT_EQ(field->text(), "ok");
    EXPECT_TRUE(log().Contains(LogType::Warning,
                               "InputField 'Nickname': malformed UTF-8 in typed text dropped"));

    // Unfocused fields take nothing, and a disabled field drops its focus silently.
    field->sceneObject().SetActive(false);
    EXPECT_FALSE(field->isFocused());
    EXPECT_TRUE(ends.empty());
    field->Type("more");
    EXPECT_EQ(field->text(), "ok");
}

TEST_F(InputFieldTest, AFieldDestroyedByItsEndEditListener) {
    field->onEndEdit().Add(
        [this](const std::string&) { world.DestroyImmediate(field->sceneObject()); });
    int after = 0;
    field->onEndEdit().Add([&after](const std::string&) { ++after; });
    Tap({10, 10});
    Tap({550, 550});
    EXPECT_EQ(after, 1);
    EXPECT_EQ(world.Find("Nickname"), nullptr);
    Frames(1);
}

// ---- scroll views ----

class ScrollTest : public ControlsTest {
protected:
    ScrollTest() {
        SceneObject& view = Box(canvasObject, "View", 100, 100, 200, 200);
        view.AddComponent<RectMask>();
        scroll = &view.AddComponent<ScrollRect>();
        // 200 wide, 600 tall, its top on the view's top.
        SceneObject& list = Place(view, "Content", {0, 1}, {1, 1}, {0, 0}, {0, 600}, {0.5f, 1.f});
        content = list.GetComponent<UIRect>();
        scroll->SetContent(content);
        Box(list, "Row", 0, 0, 200, 600);
        scroll->SetHorizontal(false);
    }
    ScrollRect* scroll = nullptr;
    UIRect* content = nullptr;
};

TEST_F(ScrollTest, NormalizedPositionMapsTheContentEdgesOntoTheViewport) {
    EXPECT_FLOAT_EQ(scroll->verticalNormalizedPosition(), 1.f);    // top shown
    EXPECT_FLOAT_EQ(scroll->horizontalNormalizedPosition(), 0.f);  // no horizontal range

    std::vector<float> seen;
    scroll->onValueChanged().Add([&seen](Vector2 v) { seen.push_back(v.y); });
    scroll->SetVerticalNormalizedPosition(0.f);
    EXPECT_FLOAT_EQ(content->rect().y, 100.f);  // bottom on the view's bottom
    scroll->SetVerticalNormalizedPosition(0.25f);
    EXPECT_FLOAT_EQ(content->rect().y, 0.f);
    EXPECT_EQ(seen, (std::vector<float>{0.f, 0.25f}));

    // Not clamped when set: a value past the end reads back.
    scroll->SetVerticalNormalizedPosition(1.5f);
    EXPECT_FLOAT_EQ(scroll->verticalNormalizedPosition(), 1.5f);
}

TEST_F(ScrollTest, DraggingMovesTheContentOnEnabledAxesWithinItsEdges) {
    scroll->SetVerticalNormalizedPosition(0.5f);  // content bottom at -100
    events.PointerDown(0, {150, 150});
    events.PointerMove(0, {170, 130});
    events.PointerMove(0, {190, 110});
    EXPECT_TRUE(scroll->isDragging());
    EXPECT_FLOAT_EQ(content->rect().x, 100.f);  // horizontal is off
    EXPECT_FLOAT_EQ(content->rect().y, -140.f);
    // Far past the bottom edge: stops with the content's bottom on the view's.
    events.PointerMove(0, {190, 900});
    EXPECT_FLOAT_EQ(content->rect().y, 100.f);
    EXPECT_FLOAT_EQ(scroll->verticalNormalizedPosition(), 0.f);
    events.PointerUp(0, {190, 900});
    EXPECT_FALSE(scroll->isDragging());

    scroll->SetMovementType(ScrollMovement::Unrestricted);
    events.PointerDown(0, {150, 150});
    events.PointerMove(0, {150, 200});
    events.PointerUp(0, {150, 200});
    EXPECT_FLOAT_EQ(content->rect().y, 150.f);
}

TEST_F(ScrollTest, TheViewFollowsTheFocusAndShowsWhatItIsAskedTo) {
    // Six buttons of 100 down the 600 of content; the view shows two.
    std::vector<SceneObject*> rows;
    for (int i = 0; i < 6; ++i) {
        SceneObject& row =
            Place(*world.Find("Content"), "Button " + std::to_string(i), {0, 1}, {1, 1},
                  {0.f, -100.f * static_cast<float>(i)}, {0, 100}, {0.5f, 1.f});
        row.AddComponent<Image>();
        row.AddComponent<Button>();
        rows.push_back(&row);
    }
    const auto inView = [&](const SceneObject& row) {
        const Rect r = row.GetComponent<UIRect>()->rect();
        return r.yMin() >= 100.f - 0.01f && r.yMax() <= 300.f + 0.01f;
    };
    ASSERT_TRUE(inView(*rows[0]));
    ASSERT_FALSE(inView(*rows[4]));

    // Down to the fifth: the least move, which leaves it on the view's bottom edge.
    events.SetSelectedObject(rows[4]);
    Frames(1);
    EXPECT_TRUE(inView(*rows[4]));
    EXPECT_FLOAT_EQ(rows[4]->GetComponent<UIRect>()->rect().yMin(), 100.f);
    EXPECT_TRUE(inView(*rows[3]));
    // Back up to the first: its top on the view's top.
    events.SetSelectedObject(rows[0]);
    Frames(1);
    EXPECT_FLOAT_EQ(rows[0]->GetComponent<UIRect>()->rect().yMax(), 300.f);
    EXPECT_FLOAT_EQ(scroll->verticalNormalizedPosition(), 1.f);

    // Something selected off the content moves nothing; nor does following, once switched off.
    SceneObject& outside = Box(canvasObject, "Outside", 600, 600, 50, 50);
    outside.AddComponent<Button>();
    events.SetSelectedObject(&outside);
    Frames(1);
    EXPECT_FLOAT_EQ(scroll->verticalNormalizedPosition(), 1.f);
    scroll->SetFollowSelection(false);
    events.SetSelectedObject(rows[5]);
    Frames(1);
    EXPECT_FALSE(inView(*rows[5]));

    // Taller than the view: its top shows.
    scroll->ScrollToShow(Rect{100.f, -150.f, 200.f, 300.f});
    EXPECT_FLOAT_EQ(content->rect().yMax(), 300.f + 150.f);
}

}  // namespace
