/*
 * Builds small element trees and checks the flat list CollectDrawList makes of them: drawing
 * order, pixel rectangles, colors and alpha, visual states, clip rectangles and caret entries.
 * Tests change component state directly and then collect again through Drawn, Item or
 * CollectDrawList itself. The list is built anew on every call, so a change shows in the next one
 * without running a frame.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "UiFixture.h"

using namespace Engine;
using namespace Engine::UI;

namespace {

// Stands in for the render library's texture type.
class FakeTexture : public Object {};

class DrawListTest : public UiTesting::UiTest {
protected:
    // A caret entry carries the name of the text element it belongs to, so it gets a "|" suffix to
    // tell the two apart: a focused label reads as "Label", "Label|".
    std::vector<std::string> Drawn() {
        std::vector<std::string> names;
        for (const DrawItem& item : CollectDrawList(world)) {
            names.push_back(item.element->Name() + (item.kind == DrawKind::Caret ? "|" : ""));
        }
        return names;
    }
    // Finds the first entry with this name, passing over carets because they share their text's
    // name. The pointer leads into items and is invalid after the next Item call, so use it within
    // the same statement. It is null when nothing of that name is drawn; the tests dereference it
    // unchecked, so ask for elements that are in the list.
    const DrawItem* Item(const std::string& name) {
        items = CollectDrawList(world);
        for (const DrawItem& item : items) {
            if (item.element->Name() == name && item.kind != DrawKind::Caret) {
                return &item;
            }
        }
        return nullptr;
    }
    // Keeps the last list collected by Item alive, since Item returns a pointer into it.
    std::vector<DrawItem> items;
};

using Names = std::vector<std::string>;

TEST_F(DrawListTest, ItemsComeBottomFirstWithWhatTheDrawerNeeds) {
    auto& texture = world.CreateAsset<FakeTexture>();
    // Rectangles in the list are in pixels: at a scale of 2, Back at (10, 10) sized 100x50 comes
    // out as {20, 20, 200, 100}.
    canvasObject.GetComponent<Canvas>()->SetScaleFactor(2.f);
    SceneObject& back = Box(canvasObject, "Back", 10, 10, 100, 50);
    back.GetComponent<Image>()->SetTexture(&texture);
    // Anchors from {0, 0} to {1, 1} with no size delta stretch Title over its parent, which is why
    // its rectangle below equals Back's.
    SceneObject& title = Place(back, "Title", {0, 0}, {1, 1}, {0, 0}, {0, 0});
    auto& text = title.AddComponent<Text>();
    text.SetText("Garage");
    text.SetFontSize(20);
    text.SetAlignment(TextAlignment::MiddleCenter);

    // The lower sort order puts this canvas beneath the fixture's, so Capture is entry 0 although
    // it is created last.
    SceneObject& under = CreateCanvasObject(world, "Under", -1);
    SceneObject& capture = Place(under, "Capture", {0, 0}, {1, 1}, {0, 0}, {0, 0});
    auto& raw = capture.AddComponent<RawImage>();
    raw.SetTexture(&texture);
    raw.SetUvRect({0, 0, 0.5f, 1});

    const auto list = CollectDrawList(world);
    // An assert and not an expect, because the lines below index the list up to entry 2.
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].kind, DrawKind::RawImage);
    EXPECT_EQ(list[0].sortOrder, -1);
    EXPECT_EQ(list[0].As<RawImage>()->texture(), &texture);
    EXPECT_EQ(list[0].rect, (Rect{0, 0, 1280, 720}));

    EXPECT_EQ(list[1].kind, DrawKind::Image);
    EXPECT_EQ(list[1].rect, (Rect{20, 20, 200, 100}));
    EXPECT_EQ(list[1].As<Image>()->texture(), &texture);
    // Asking an item for the wrong element type gives null, so a drawer can test the type this
    // way.
    EXPECT_EQ(list[1].As<Text>(), nullptr);

    EXPECT_EQ(list[2].kind, DrawKind::Text);
    EXPECT_EQ(list[2].rect, (Rect{20, 20, 200, 100}));
    EXPECT_FLOAT_EQ(list[2].scaleFactor, 2.f);
    EXPECT_EQ(list[2].As<Text>()->text(), "Garage");
    EXPECT_EQ(list[2].canvas.get(), canvasObject.GetComponent<Canvas>());
    EXPECT_EQ(list[2].color, text.color());
    EXPECT_FALSE(list[2].clipped);

    // A texture that goes away reads as none; nothing dangles.
    world.DestroyImmediate(texture);
    // The raw image still gets its entry without a texture, so index 0 is the same element as
    // before.
    EXPECT_EQ(CollectDrawList(world)[0].As<RawImage>()->texture(), nullptr);
}

TEST_F(DrawListTest, NestedCanvasGroupsMultiplyAlphaUnlessOneIgnoresItsParents) {
    SceneObject& screen = Place(canvasObject, "Screen", {0, 0}, {1, 1}, {0, 0}, {0, 0});
    screen.AddComponent<CanvasGroup>().SetAlpha(0.5f);
    SceneObject& panel = Box(screen, "Panel", 0, 0, 100, 100);
    panel.AddComponent<CanvasGroup>().SetAlpha(0.5f);
    panel.GetComponent<Image>()->SetColor({1, 0, 0, 0.8f});
    SceneObject& badge = Box(panel, "Badge", 0, 0, 10, 10);
    auto& own = badge.AddComponent<CanvasGroup>();
    own.SetAlpha(0.6f);

    EXPECT_FLOAT_EQ(CanvasGroup::EffectiveAlpha(panel), 0.25f);
    EXPECT_FLOAT_EQ(Item("Panel")->alpha, 0.25f);
    // The item's color already has the group alpha in it: 0.8 * 0.25 = 0.2. A drawer that
    // multiplied by alpha again would fade the element twice. Red stays 1, so the color is not
    // premultiplied.
    EXPECT_FLOAT_EQ(Item("Panel")->color.a, 0.2f);
    EXPECT_FLOAT_EQ(Item("Panel")->color.r, 1.f);
    // Badge's own 0.6 on top of the 0.25 from Panel and Screen gives 0.15; ignoring the parents
    // leaves just the 0.6.
    EXPECT_FLOAT_EQ(Item("Badge")->alpha, 0.15f);
    own.SetIgnoreParentGroups(true);
    EXPECT_FLOAT_EQ(Item("Badge")->alpha, 0.6f);

    // A fully faded group draws nothing but the element that ignores it.
    screen.GetComponent<CanvasGroup>()->SetAlpha(0.f);
    // Panel's alpha is now 0 * 0.5 = 0, and an element that faded gets no entry at all, so
    // Item("Panel") would return null here.
    EXPECT_EQ(Drawn(), (Names{"Badge"}));
    screen.GetComponent<CanvasGroup>()->SetAlpha(2.f);  // clamped to 1
    // 1 * 0.5; without the clamp it would be 2 * 0.5 = 1.
    EXPECT_FLOAT_EQ(Item("Panel")->alpha, 0.5f);
}

TEST_F(DrawListTest, InteractableIsAndedDownTheGroupsAndShowsAsTheDisabledTint) {
    SceneObject& screen = Place(canvasObject, "Screen", {0, 0}, {1, 1}, {0, 0}, {0, 0});
    auto& locked = screen.AddComponent<CanvasGroup>();
    SceneObject& object = Box(screen, "Play", 0, 0, 100, 100);
    auto& button = object.AddComponent<Button>();
    object.AddComponent<CanvasGroup>();  // interactable, but cannot undo the outer lock
    ControlColors colors;
    colors.disabled = {0.5f, 0.5f, 0.5f, 0.5f};
    colors.highlighted = {0.9f, 0.9f, 0.9f, 1.f};
    button.SetColors(colors);

    EXPECT_EQ(Item("Play")->state, VisualState::Normal);
    locked.SetInteractable(false);
    EXPECT_FALSE(CanvasGroup::AllowsInteraction(object));
    EXPECT_EQ(Item("Play")->state, VisualState::Disabled);
    EXPECT_FLOAT_EQ(Item("Play")->color.r, 0.5f);
    EXPECT_FLOAT_EQ(Item("Play")->color.a, 0.5f);

    locked.SetInteractable(true);
    auto& events = *CreateEventSystemObject(world).GetComponent<EventSystem>();
    // The pointer call takes effect at once, so the highlight is there without a frame. The lock
    // had to be lifted first, or the state would still be Disabled.
    events.PointerMove(EventSystem::kMousePointerId, {10, 10});
    EXPECT_EQ(Item("Play")->state, VisualState::Highlighted);
    EXPECT_FLOAT_EQ(Item("Play")->color.g, 0.9f);

    // A tint on another element than the button's own.
    SceneObject& frame = Box(canvasObject, "Frame", 0, 0, 200, 200);
    // The state moves with the target, and Play falls back to Normal. Frame covers the pointer's
    // position too, but no pointer event follows its creation, so the button keeps its hover.
    button.SetTargetElement(frame.GetComponent<Image>());
    EXPECT_EQ(Item("Play")->state, VisualState::Normal);
    EXPECT_EQ(Item("Frame")->state, VisualState::Highlighted);
}

TEST_F(DrawListTest, ToggleCheckmarksShowOnlyWhileOnAndFocusedFieldsAddACaret) {
    SceneObject& box = Box(canvasObject, "Sound", 0, 0, 40, 40);
    auto& toggle = box.AddComponent<Toggle>();
    SceneObject& mark = Box(box, "Check", 5, 5, 30, 30);
    // The toggle starts off, so handing it the checkmark hides Check right away.
    toggle.SetCheckmark(mark.GetComponent<Image>());
    EXPECT_EQ(Drawn(), (Names{"Sound"}));
    toggle.SetIsOn(true);
    EXPECT_EQ(Drawn(), (Names{"Sound", "Check"}));

    SceneObject& fieldObject = Box(canvasObject, "Field", 0, 100, 300, 40);
    auto& field = fieldObject.AddComponent<InputField>();
    SceneObject& label = Place(fieldObject, "Label", {0, 0}, {1, 1}, {0, 0}, {0, 0});
    // The caret is drawn for this text component, hence "Label|" and not "Field|" below.
    field.SetTextComponent(&label.AddComponent<Text>());
    field.SetText("Kim");
    EXPECT_EQ(Drawn(), (Names{"Sound", "Check", "Field", "Label"}));
    field.Focus();
    field.SetCaretPosition(1);
    EXPECT_EQ(Drawn(), (Names{"Sound", "Check", "Field", "Label", "Label|"}));
    const auto list = CollectDrawList(world);
    EXPECT_EQ(list.back().caretIndex, 1);
    // The caret entry has the rectangle of the whole text, not of the caret; the drawer has to
    // work out the place from caretIndex, here between "K" and "im".
    EXPECT_EQ(list.back().rect, list[list.size() - 2].rect);
}

TEST_F(DrawListTest, MaskedElementsCarryTheIntersectionOfTheirMasks) {
    SceneObject& view = Box(canvasObject, "View", 100, 100, 200, 200);
    view.AddComponent<RectMask>();
    SceneObject& inner = Box(view, "Inner", 150, 0, 200, 150);
    inner.AddComponent<RectMask>();
    Box(inner, "Row", -500, -500, 2000, 2000);

    EXPECT_TRUE(Item("View")->clipped);
    // A mask clips its own element as well as its children.
    EXPECT_EQ(Item("View")->clipRect, (Rect{100, 100, 200, 200}));
    // Inner covers x 250 to 450 and y 100 to 250, View 100 to 300 both ways. They share x 250 to
    // 300 and y 100 to 250, which is {250, 100, 50, 150}.
    EXPECT_EQ(Item("Row")->clipRect, (Rect{250, 100, 50, 150}));
    // Clipping leaves the element's rectangle whole: 250 - 500 = -250 and 100 - 500 = -400.
    EXPECT_EQ(Item("Row")->rect, (Rect{-250, -400, 2000, 2000}));
}

}  // namespace
