/*
 * Checks how anchors, pivot, position and size turn into screen rectangles, and how canvas scale,
 * nesting and refused values affect them. Tests place an object under the fixture's canvas, read
 * its rectangle in pixels, then change the screen size, the scale or the rectangle's own settings
 * and read it again. No frames are run in between, so a changed value must show at the next read.
 * The expected numbers start from a 1280 x 720 screen at scale 1, with the origin at the lower
 * left.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "UiFixture.h"

using namespace Engine;
using namespace Engine::UI;

namespace {

// Compares side by side so that a failure names the wrong one, with GoogleTest's float tolerance
// for rounding in the layout arithmetic.
void ExpectRect(const Rect& actual, const Rect& expected) {
    EXPECT_FLOAT_EQ(actual.x, expected.x);
    EXPECT_FLOAT_EQ(actual.y, expected.y);
    EXPECT_FLOAT_EQ(actual.width, expected.width);
    EXPECT_FLOAT_EQ(actual.height, expected.height);
}

// Position is the offset from the anchor point to the pivot, and size is added to the span between
// the anchors. Full stretch with size (-20, -40) gives 1280 - 20 = 1260 wide; with the pivot in
// the middle, x is 640 - 630 = 10.
struct Placement {
    std::string what;
    Vector2 anchorMin, anchorMax, pivot, position, size;
    Rect expected;  // inside the 1280x720 screen at scale 1
};

class RectTest : public UiTesting::UiTest {};

TEST_F(RectTest, AnchorsPivotAndSizeDeltaGiveScreenRectangles) {
    const std::vector<Placement> table{
        {"centred point anchor",
         {.5f, .5f},
         {.5f, .5f},
         {.5f, .5f},
         {0, 0},
         {100, 50},
         {590, 335, 100, 50}},
        {"bottom-left corner", {0, 0}, {0, 0}, {0, 0}, {10, 20}, {100, 50}, {10, 20, 100, 50}},
        {"top-right corner, pivot on the corner",
         {1, 1},
         {1, 1},
         {1, 1},
         {-10, -10},
         {200, 100},
         {1070, 610, 200, 100}},
        {"top-left anchor, pivot top-left",
         {0, 1},
         {0, 1},
         {0, 1},
         {5, -5},
         {50, 50},
         {5, 665, 50, 50}},
        {"point anchor, pivot off centre",
         {.5f, .5f},
         {.5f, .5f},
         {0, 1},
         {0, 0},
         {100, 50},
         {640, 310, 100, 50}},
        {"full stretch with margins",
         {0, 0},
         {1, 1},
         {.5f, .5f},
         {0, 0},
         {-20, -40},
         {10, 20, 1260, 680}},
        {"stretch shifted by the pivot offset",
         {0, 0},
         {1, 1},
         {0, 0},
         {30, 0},
         {-40, 0},
         {30, 0, 1240, 720}},
        {"horizontal stretch band",
         {0, .5f},
         {1, .5f},
         {.5f, .5f},
         {0, 100},
         {0, 60},
         {0, 430, 1280, 60}},
        {"vertical stretch on the right",
         {1, 0},
         {1, 1},
         {1, .5f},
         {0, 0},
         {80, -100},
         {1200, 50, 80, 620}},
        {"anchors spanning the middle half",
         {.25f, .25f},
         {.75f, .75f},
         {.5f, .5f},
         {0, 0},
         {0, 0},
         {320, 180, 640, 360}},
    };
    for (const Placement& p : table) {
        SCOPED_TRACE(p.what);
        // Place takes the pivot last, whereas the table lists it before position and size. The
        // objects are siblings on the canvas, so earlier rows do not affect later ones.
        SceneObject& o =
            Place(canvasObject, p.what, p.anchorMin, p.anchorMax, p.position, p.size, p.pivot);
        ExpectRect(o.GetComponent<UIRect>()->rect(), p.expected);
    }
}

TEST_F(RectTest, NestedRectanglesArePlacedInTheirParentsRectangle) {
    SceneObject& panel = Place(canvasObject, "Panel", {0, 0}, {1, 1}, {0, 0}, {-20, -40});
    SceneObject& footer = Place(panel, "Footer", {0, 0}, {1, 0}, {0, 0}, {0, 100}, {.5f, 0});
    // The anchor is the middle of Footer's right edge, (1270, 70). Moving 10 left puts the pivot
    // at (1260, 70), and the pivot is the button's own right middle, so its corner is (1260 - 200,
    // 70 - 30) = (1060, 40).
    SceneObject& button =
        Place(footer, "Button", {1, .5f}, {1, .5f}, {-10, 0}, {200, 60}, {1, .5f});
    ExpectRect(panel.GetComponent<UIRect>()->rect(), {10, 20, 1260, 680});
    ExpectRect(footer.GetComponent<UIRect>()->rect(), {10, 20, 1260, 100});
    ExpectRect(button.GetComponent<UIRect>()->rect(), {1060, 40, 200, 60});

    // A plain object in between passes its parent's rectangle through.
    SceneObject& group = world.CreateObject("Group", &footer.transform());
    SceneObject& icon = Place(group, "Icon", {0, 0}, {0, 0}, {0, 0}, {20, 20}, {0, 0});
    ExpectRect(icon.GetComponent<UIRect>()->rect(), {10, 20, 20, 20});
    // An element without a UIRect covers its layout rectangle.
    auto& tint = group.AddComponent<Image>();
    ExpectRect(tint.screenRect(), {10, 20, 1260, 100});
}

TEST_F(RectTest, CanvasRectFollowsTheScreenAndScaleMultipliesCanvasUnits) {
    SceneObject& box = Place(canvasObject, "Box", {1, 0}, {1, 0}, {-10, 10}, {100, 50}, {1, 0});
    auto& canvas = *canvasObject.GetComponent<Canvas>();
    auto& rect = *box.GetComponent<UIRect>();

    SetScreenSize(800, 600);
    ExpectRect(canvasObject.GetComponent<UIRect>()->rect(), {0, 0, 800, 600});
    // The box hangs on the lower-right corner: 800 - 10 - 100 = 690.
    ExpectRect(rect.rect(), {690, 10, 100, 50});

    canvas.SetScaleFactor(2.f);
    // Offsets and sizes double, while the anchor stays on the screen's corner: 800 - 20 - 200 =
    // 580. The size read below stays at 100 because it is in canvas units.
    ExpectRect(rect.rect(), {580, 20, 200, 100});
    EXPECT_FLOAT_EQ(rect.size().x, 100.f);

    // Reference 640x360 on 1280x720: twice the size whatever the match.
    SetScreenSize(1280, 720);
    canvas.SetScaleMode(CanvasScaleMode::ScaleWithScreenSize);
    canvas.SetReferenceResolution({640, 360});
    EXPECT_FLOAT_EQ(canvas.scaleFactor(), 2.f);
    // 1280x1440 against 640x360: width says 2, height says 4; halfway in log space is sqrt(8).
    SetScreenSize(1280, 1440);
    canvas.SetMatchWidthOrHeight(0.f);
    EXPECT_FLOAT_EQ(canvas.scaleFactor(), 2.f);
    canvas.SetMatchWidthOrHeight(1.f);
    EXPECT_FLOAT_EQ(canvas.scaleFactor(), 4.f);
    canvas.SetMatchWidthOrHeight(0.5f);
    EXPECT_NEAR(canvas.scaleFactor(), 2.8284271f, 1e-5f);

    // A nested canvas uses the root's scale.
    SceneObject& inner = Place(canvasObject, "Inner", {0, 0}, {1, 1}, {0, 0}, {0, 0});
    auto& innerCanvas = inner.AddComponent<Canvas>();
    // The value is accepted but has no effect on a nested canvas: its scale stays equal to the
    // root's.
    innerCanvas.SetScaleFactor(5.f);
    EXPECT_NEAR(innerCanvas.scaleFactor(), 2.8284271f, 1e-5f);
    EXPECT_FALSE(innerCanvas.isRootCanvas());
    EXPECT_EQ(innerCanvas.rootCanvas(), &canvas);
}

TEST_F(RectTest, OffsetsMoveOneCornerAndKeepTheOther) {
    // The uneven pivot is deliberate: moving one corner changes the size, and the position has to
    // be adjusted by the pivot's share for the opposite corner to stay still.
    SceneObject& o = Place(canvasObject, "Box", {0, 0}, {1, 1}, {0, 0}, {0, 0}, {.25f, .75f});
    auto& rect = *o.GetComponent<UIRect>();
    rect.SetOffsetMin({10, 20});
    // The right and top edges stay at 1280 and 720, so the size shrinks to 1270 x 700. The next
    // call pulls them in to 1250 and 680 and leaves the lower-left corner at (10, 20).
    ExpectRect(rect.rect(), {10, 20, 1270, 700});
    rect.SetOffsetMax({-30, -40});
    ExpectRect(rect.rect(), {10, 20, 1240, 660});
    EXPECT_FLOAT_EQ(rect.offsetMin().x, 10.f);
    EXPECT_FLOAT_EQ(rect.offsetMin().y, 20.f);
    EXPECT_FLOAT_EQ(rect.offsetMax().x, -30.f);
    EXPECT_FLOAT_EQ(rect.offsetMax().y, -40.f);
    // Clears both offsets, so the rectangle fills its parent again whatever was set before.
    rect.Stretch();
    ExpectRect(rect.rect(), {0, 0, 1280, 720});
}

TEST_F(RectTest, ContainsIsHalfOpenAndLocalPointsAreRelativeToThePivot) {
    SceneObject& o = Place(canvasObject, "Box", {0, 0}, {0, 0}, {100, 100}, {50, 40}, {0, 0});
    auto& rect = *o.GetComponent<UIRect>();
    // The box covers 100 to 150 by 100 to 140. The left and bottom edges belong to it and the
    // right and top ones do not, so two boxes that touch never both contain a point on their
    // shared edge.
    EXPECT_TRUE(rect.Contains({100, 100}));
    EXPECT_TRUE(rect.Contains({149.9f, 139.9f}));
    EXPECT_FALSE(rect.Contains({150, 120}));
    EXPECT_FALSE(rect.Contains({120, 140}));
    EXPECT_FALSE(rect.Contains({99.9f, 120}));

    canvasObject.GetComponent<Canvas>()->SetScaleFactor(2.f);
    rect.SetPivot({.5f, .5f});  // rectangle now (150, 160, 100, 80), pivot at (200, 200)
    // The distance from the pivot is divided by the scale: (210 - 200) / 2 = 5 and (180 - 200) / 2
    // = -10. Going back must return the starting point.
    const Vector2 local = rect.ScreenToLocal({210, 180});
    EXPECT_FLOAT_EQ(local.x, 5.f);
    EXPECT_FLOAT_EQ(local.y, -10.f);
    const Vector2 back = rect.LocalToScreen(local);
    EXPECT_FLOAT_EQ(back.x, 210.f);
    EXPECT_FLOAT_EQ(back.y, 180.f);
}

TEST_F(RectTest, BadValuesAreRefusedWithAnErrorAndKeepThePreviousOnes) {
    SceneObject& o = Place(canvasObject, "Box", {0, 0}, {0, 0}, {10, 10}, {50, 40}, {0, 0});
    auto& rect = *o.GetComponent<UIRect>();
    // One bad component refuses the whole pair: the valid height of 1 is not taken either, and the
    // box stays 50 x 40.
    rect.SetSizeDelta({std::numeric_limits<float>::quiet_NaN(), 1.f});
    rect.SetAnchoredPosition({std::numeric_limits<float>::infinity(), 0.f});
    ExpectRect(rect.rect(), {10, 10, 50, 40});
    EXPECT_TRUE(log().Contains(LogType::Error, "UIRect 'Box': sizeDelta must be finite, ignored"));

    // A single zero side is enough for refusal, and the screen keeps its previous size in full.
    SetScreenSize(0, 720);
    EXPECT_EQ(ScreenSize(), Vector2(1280, 720));
    EXPECT_TRUE(log().Contains(LogType::Error,
                               "UI::SetScreenSize: refused 0x720, both sides must be positive"));

    auto& canvas = *canvasObject.GetComponent<Canvas>();
    canvas.SetScaleFactor(-1.f);
    // The scale stays at 1, the value it had before the refused call.
    EXPECT_FLOAT_EQ(canvas.scaleFactor(), 1.f);
    EXPECT_TRUE(log().ContainsSubstring(LogType::Error, "scale factor"));
}

}  // namespace
