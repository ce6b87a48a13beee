/*
 * Draws canvas elements through a windowed session and judges them by the pixels read back. A test
 * places elements, calls Show to draw, takes a Shot with Read and then samples single points or
 * has Find measure the box around the green text. Later changes to an element need another Show
 * before they can be seen. Further tests compare a screen capture with the frame, send mouse
 * events through the session's input to a button, and draw text when the font folder does not
 * exist.
 */
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <string>
#include <vector>

#include "GlFixture.h"
#include "SessionFixture.h"
#include "engine/Routine.h"
#include "render/RenderSystem.h"
#include "render/ScreenCapture.h"
#include "render/Texture2D.h"

using namespace Engine;
using GlTesting::Near;

namespace {

// The box around pixels that `match` accepts; empty (xMax < xMin) when none does.
struct PixelBox {
    // The limits start inside out, so the first accepted pixel sets all four through min and max.
    // Both ends are inclusive: columns 3 to 5 make a width of 3. On an empty box the width is -1 -
    // 1048576 + 1, a negative number, and the centre means nothing.
    int xMin = 1 << 20;
    int yMin = 1 << 20;
    int xMax = -1;
    int yMax = -1;
    bool empty() const { return xMax < xMin; }
    float cx() const { return (xMin + xMax) * 0.5f; }
    float cy() const { return (yMin + yMax) * 0.5f; }
    int height() const { return yMax - yMin + 1; }
    int width() const { return xMax - xMin + 1; }
};

// Accepted pixels anywhere in the shot go into one box, so two separate green items would be
// measured as one. Tests that use it keep a single green item on screen.
template <class Match>
PixelBox Find(const GlTesting::Shot& s, Match match) {
    PixelBox box;
    for (int y = 0; y < s.height; ++y) {
        for (int x = 0; x < s.width; ++x) {
            if (match(s.At(x, y))) {
                box.xMin = std::min(box.xMin, x);
                box.xMax = std::max(box.xMax, x);
                box.yMin = std::min(box.yMin, y);
                box.yMax = std::max(box.yMax, y);
            }
        }
    }
    return box;
}

// Faint edge pixels of smoothed letters, with green at 100 or less, are left out, so a measured
// box can be slightly smaller than the glyphs. White is rejected by its red and blue.
bool Greenish(Color32 c) {
    return c.g > 100 && c.r < 60 && c.b < 60;
}

class UiDrawTest : public GlTesting::SessionTest {
protected:
    // Returns the component so that a test can change the same label between frames. Its green is
    // what Greenish looks for.
    UI::Text& Label(const std::string& text, int size, UI::TextAlignment alignment, float x,
                    float y, float width, float height) {
        auto& label = Place(*canvas, "Label", x, y, width, height).AddComponent<UI::Text>();
        label.SetText(text);
        label.SetFontSize(size);
        label.SetAlignment(alignment);
        label.SetColor(Color::green());
        return label;
    }
};

TEST_F(UiDrawTest, ImagesFillTheirScreenRectangles) {
    Box(20.f, 30.f, 100.f, 50.f, Color::red());
    Show();
    const GlTesting::Shot s = Read();
    // The box covers x 20 to 120 and y 30 to 80. The samples lie just inside two opposite corners,
    // then just left of it and just above it.
    EXPECT_TRUE(Near(s.At(21, 31), Color::red()));
    EXPECT_TRUE(Near(s.At(118, 78), Color::red()));
    EXPECT_TRUE(Near(s.At(19, 31), Color::black()));
    EXPECT_TRUE(Near(s.At(21, 81), Color::black()));  // origin at the bottom-left
    EXPECT_TRUE(session->ui()->hasFont());
}

TEST_F(UiDrawTest, TextsSitWhereTheirAlignmentSays) {
    struct Case {
        UI::TextAlignment alignment;
        int column;  // 0 left, 1 centre, 2 right
        int row;     // 0 upper, 1 middle, 2 lower
    };
    const Case cases[] = {
        {UI::TextAlignment::UpperLeft, 0, 0},    {UI::TextAlignment::UpperCenter, 1, 0},
        {UI::TextAlignment::UpperRight, 2, 0},   {UI::TextAlignment::MiddleLeft, 0, 1},
        {UI::TextAlignment::MiddleCenter, 1, 1}, {UI::TextAlignment::MiddleRight, 2, 1},
        {UI::TextAlignment::LowerLeft, 0, 2},    {UI::TextAlignment::LowerCenter, 1, 2},
        {UI::TextAlignment::LowerRight, 2, 2},
    };
    // These numbers put the three columns at x = 20, 160 and 300 and the three rows at y = 220,
    // 120 and 20, far enough apart that the slack cannot confuse them.
    const float x = 20.f;
    const float y = 20.f;
    const float w = 280.f;
    const float h = 200.f;
    UI::Text& label = Label("Hxh", 32, UI::TextAlignment::UpperLeft, x, y, w, h);
    for (const Case& c : cases) {
        label.SetAlignment(c.alignment);
        Show();
        const PixelBox box = Find(Read(), Greenish);
        ASSERT_FALSE(box.empty()) << static_cast<int>(c.alignment);
        const float slackX = 6.f;
        const float slackY = 32.f * 0.4f;  // the line box is taller than the letters
        switch (c.column) {
            case 0:
                EXPECT_NEAR(box.xMin, x, slackX) << static_cast<int>(c.alignment);
                break;
            case 1:
                EXPECT_NEAR(box.cx(), x + w / 2, slackX) << static_cast<int>(c.alignment);
                break;
            default:
                EXPECT_NEAR(box.xMax, x + w, slackX) << static_cast<int>(c.alignment);
        }
        switch (c.row) {
            case 0:
                EXPECT_NEAR(box.yMax, y + h, slackY) << static_cast<int>(c.alignment);
                break;
            case 1:
                EXPECT_NEAR(box.cy(), y + h / 2, slackY) << static_cast<int>(c.alignment);
                break;
            default:
                EXPECT_NEAR(box.yMin, y, slackY) << static_cast<int>(c.alignment);
        }
    }
}

TEST_F(UiDrawTest, FontSizesScaleWithTheCanvas) {
    UI::Text& label = Label("H", 20, UI::TextAlignment::MiddleCenter, 0.f, 0.f, 320.f, 240.f);
    Show();
    const int small = Find(Read(), Greenish).height();
    label.SetFontSize(40);
    Show();
    const int large = Find(Read(), Greenish).height();
    // The cast keeps the fraction; integer division would turn 29 / 14 into exactly 2. The slack
    // is there because letter heights are whole pixels.
    EXPECT_NEAR(static_cast<double>(large) / small, 2.0, 0.25);
    // Twice the pixels per canvas unit: the same screen rectangle is half as many units.
    label.SetFontSize(20);
    // Size 20 at scale 2 should match size 40 at scale 1, and 160 x 120 units again cover 320 x
    // 240 pixels.
    canvas->GetComponent<UI::Canvas>()->SetScaleFactor(2.f);
    label.sceneObject().GetComponent<UI::UIRect>()->SetSizeDelta({160.f, 120.f});
    Show();
    EXPECT_NEAR(Find(Read(), Greenish).height(), large, 2);
}

TEST_F(UiDrawTest, LongTextsWrapAtTheirRectangleUnlessTold) {
    UI::Text& label = Label("one two three four five six", 20, UI::TextAlignment::UpperLeft, 10.f,
                            10.f, 110.f, 220.f);
    Show();
    const PixelBox wrapped = Find(Read(), Greenish);
    // The rectangle ends at x = 120. Wrapped text must stay left of that and grow taller than two
    // font sizes; unwrapped text must run past it and stay below 30 pixels, which leaves room for
    // one line.
    EXPECT_LE(wrapped.xMax, 10 + 110);
    EXPECT_GT(wrapped.height(), 2 * 20);
    label.SetWrap(false);
    Show();
    const PixelBox single = Find(Read(), Greenish);
    EXPECT_GT(single.xMax, 10 + 110);
    EXPECT_LT(single.height(), 30);
}

TEST_F(UiDrawTest, CanvasGroupsFadeAndMasksClip) {
    SceneObject& panel = Place(*canvas, "Panel", 40.f, 40.f, 100.f, 100.f);
    panel.AddComponent<UI::CanvasGroup>().SetAlpha(0.5f);
    // The image keeps its default colour; at alpha 0.5 over black the test expects a mid grey.
    Place(panel, "Fill", 0.f, 0.f, 100.f, 100.f).AddComponent<UI::Image>();

    SceneObject& window = Place(*canvas, "Window", 200.f, 40.f, 50.f, 50.f);
    window.AddComponent<UI::RectMask>();
    // Positions count from the parent, so this image spans 180 to 280 by 20 to 120, while the mask
    // lets through 200 to 250 by 40 to 90. The points (195, 65) and (225, 95) are inside the image
    // but outside the mask, and so must stay black.
    auto& big = Place(window, "Big", -20.f, -20.f, 100.f, 100.f).AddComponent<UI::Image>();
    big.SetColor(Color::red());
    Show();
    const GlTesting::Shot s = Read();
    EXPECT_TRUE(Near(s.At(90, 90), {0.5f, 0.5f, 0.5f, 1.f}));
    EXPECT_TRUE(Near(s.At(225, 65), Color::red()));
    EXPECT_TRUE(Near(s.At(195, 65), Color::black()));
    EXPECT_TRUE(Near(s.At(225, 95), Color::black()));
}

TEST_F(UiDrawTest, FilledImagesShowTheirShare) {
    struct Case {
        UI::FillMethod method;
        bool reversed;
        float amount;
        // Quadrants of the 100 x 100 box that show: lower-left, lower-right, upper-left,
        // upper-right.
        bool shown[4];
    };
    // The radial fill starts at the top and runs clockwise: a quarter shows the upper right, three
    // quarters leave out the upper left. Reversed, the first quarter is the upper left.
    const Case cases[] = {
        {UI::FillMethod::Horizontal, false, 0.5f, {true, false, true, false}},
        {UI::FillMethod::Horizontal, true, 0.5f, {false, true, false, true}},
        {UI::FillMethod::Vertical, false, 0.5f, {true, true, false, false}},
        {UI::FillMethod::Radial360, false, 0.25f, {false, false, false, true}},
        {UI::FillMethod::Radial360, true, 0.25f, {false, false, true, false}},
        {UI::FillMethod::Radial360, false, 0.75f, {true, true, false, true}},
    };
    UI::Image& image = Box(100.f, 70.f, 100.f, 100.f, Color::red());
    image.SetType(UI::ImageType::Filled);
    // The box spans 100 to 200 by 70 to 170. The samples sit in the middle of its quadrants, away
    // from the fill edges, in the same order as Case::shown.
    const int px[4] = {125, 175, 125, 175};
    const int py[4] = {95, 95, 145, 145};
    for (const Case& c : cases) {
        image.SetFillMethod(c.method);
        image.SetFillReversed(c.reversed);
        image.SetFillAmount(c.amount);
        Show();
        const GlTesting::Shot s = Read();
        for (int q = 0; q < 4; ++q) {
            EXPECT_TRUE(Near(s.At(px[q], py[q]), c.shown[q] ? Color::red() : Color::black()))
                << "method " << static_cast<int>(c.method) << " reversed " << c.reversed
                << " amount " << c.amount << " quadrant " << q;
        }
    }
}

TEST_F(UiDrawTest, TexturesShowUprightThroughTheirUvRectangle) {
    // Rows run from the bottom: red at the bottom, green on top; blue on the right.
    Texture2D& texture = world.CreateAsset<Texture2D>(2, 2);
    // Point filtering keeps the four texels as flat blocks of 50 x 50 pixels in the first image;
    // blending would blur the colours that are sampled.
    texture.SetFilterMode(FilterMode::Point);
    texture.SetPixel(0, 0, {255, 0, 0, 255});
    texture.SetPixel(0, 1, {0, 255, 0, 255});
    texture.SetPixel(1, 0, {0, 0, 255, 255});
    texture.SetPixel(1, 1, {0, 0, 255, 255});
    texture.Apply();
    auto& image = Box(20.f, 20.f, 100.f, 100.f, Color::white());
    image.SetTexture(&texture);
    auto& raw = Place(*canvas, "Raw", 180.f, 20.f, 100.f, 100.f).AddComponent<UI::RawImage>();
    raw.SetTexture(&texture);
    raw.SetUvRect({0.f, 0.5f, 0.5f, 0.5f});  // the upper-left texel only
    Show();
    const GlTesting::Shot s = Read();
    EXPECT_TRUE(Near(s.At(45, 45), Color::red()));
    EXPECT_TRUE(Near(s.At(45, 95), Color::green()));
    EXPECT_TRUE(Near(s.At(95, 45), Color::blue()));
    // The one texel is stretched over the whole 100 x 100 image, so two points near opposite
    // corners are both green.
    EXPECT_TRUE(Near(s.At(200, 40), Color::green()));
    EXPECT_TRUE(Near(s.At(260, 100), Color::green()));
}

TEST_F(UiDrawTest, AFocusedFieldShowsItsCaretAfterTheText) {
    SceneObject& fieldObject = Place(*canvas, "Field", 20.f, 100.f, 280.f, 40.f);
    auto& field = fieldObject.AddComponent<UI::InputField>();
    auto& text = Place(fieldObject, "Text", 0.f, 0.f, 280.f, 40.f).AddComponent<UI::Text>();
    text.SetFontSize(24);
    text.SetColor(Color::green());
    text.SetAlignment(UI::TextAlignment::MiddleLeft);
    field.SetTextComponent(&text);
    field.SetText("abc");
    Show();
    const PixelBox plain = Find(Read(), Greenish);
    field.Focus();
    Show();
    const PixelBox withCaret = Find(Read(), Greenish);
    // The caret adds a bar just right of the last letter, as tall as the line.
    EXPECT_GT(withCaret.xMax, plain.xMax);
    EXPECT_LT(withCaret.xMax, plain.xMax + 12);
    EXPECT_GE(withCaret.height(), plain.height());
}

TEST_F(UiDrawTest, AScreenCaptureEqualsTheFrameJustDrawn) {
    auto& cameraObject = world.CreateObject("Camera");
    auto& camera = cameraObject.AddComponent<Camera>();
    camera.SetClearFlags(CameraClearFlags::SolidColor);
    camera.SetBackgroundColor({0.1f, 0.3f, 0.5f, 1.f});
    Box(30.f, 30.f, 60.f, 40.f, Color::red());
    Label("Captured", 24, UI::TextAlignment::MiddleCenter, 0.f, 120.f, 320.f, 60.f);
    Texture2D* shot = nullptr;
    // The request is made before Show, and the callback runs while the frame is drawn. It keeps
    // the texture's address, which the checks below read after Show has returned, so the texture
    // must outlive the callback.
    ScreenCapture::CaptureAtEndOfFrame([&shot](Texture2D& t) { shot = &t; });
    Show();
    ASSERT_NE(shot, nullptr);
    const GlTesting::Shot s = Read();
    ASSERT_EQ(shot->width(), s.width);
    ASSERT_EQ(shot->height(), s.height);
    const auto bytes = shot->GetRawTextureData();
    // Passing both ends makes a difference in length count as unequal instead of reading past the
    // shorter buffer.
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), s.rgba.begin(), s.rgba.end()));
    EXPECT_TRUE(Near(shot->GetPixel(40, 40), Color::red()));
    EXPECT_TRUE(Near(shot->GetPixel(5, 5), {0.1f, 0.3f, 0.5f, 1.f}));
}

TEST_F(UiDrawTest, AScriptedClickReachesTheButtonOnce) {
    auto& image = Box(100.f, 80.f, 120.f, 60.f, Color::white());
    auto& button = image.sceneObject().AddComponent<UI::Button>();
    UI::ControlColors colors;
    colors.pressed = {1.f, 0.f, 0.f, 1.f};
    colors.highlighted = {0.f, 0.f, 1.f, 1.f};
    button.SetColors(colors);
    UI::CreateEventSystemObject(world);
    int clicks = 0;
    button.onClick().Add([&clicks] { ++clicks; });

    // SDL window coordinates: origin at the top-left, the window as large as the screen.
    const auto mouse = [](Uint32 type, int x, int y) {
        // SDL_Event is a union, so the position must go into the member that belongs to the event
        // type; the button events here are for the left button.
        SDL_Event e{};
        e.type = type;
        if (type == SDL_MOUSEMOTION) {
            e.motion.x = x;
            e.motion.y = y;
        } else {
            e.button.button = SDL_BUTTON_LEFT;
            e.button.x = x;
            e.button.y = y;
        }
        return e;
    };
    const int x = 160;
    // Screen row 110, the middle of the button's 80 to 140, is counted from the bottom; SDL counts
    // from the top, hence the subtraction from kHeight.
    const int y = kHeight - 110;
    // The event system takes the mouse into account once it has moved.
    Show();
    session->input().Queue(mouse(SDL_MOUSEMOTION, x, y));
    Show();
    EXPECT_TRUE(Near(Read().At(160, 110), Color::blue()));  // hovered
    session->input().Queue(mouse(SDL_MOUSEBUTTONDOWN, x, y));
    Show();
    EXPECT_TRUE(Near(Read().At(160, 110), Color::red()));  // pressed
    // Pressing alone must not click; the count may rise only with the release.
    EXPECT_EQ(clicks, 0);
    session->input().Queue(mouse(SDL_MOUSEBUTTONUP, x, y));
    // The extra frames would reveal a click that is reported again after the release. The pointer
    // has not moved, so the button goes back to its highlighted colour.
    Show(3);
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(Near(Read().At(160, 110), Color::blue()));
}

// Points the session at a font folder that does not exist, and otherwise inherits the canvas
// helpers.
class MissingFontTest : public UiDrawTest {
protected:
    void Customise(Window::SessionOptions& options) override {
        options.ui.fontDirectory = "/nonexistent/fonts";
    }
};

TEST_F(MissingFontTest, TextsStillShowInTheBuiltInFont) {
    EXPECT_FALSE(session->ui()->hasFont());
    EXPECT_TRUE(log().ContainsSubstring(LogType::Warning, "/nonexistent/fonts/DejaVuSans.ttf"));
    Label("Fallback", 26, UI::TextAlignment::MiddleCenter, 0.f, 0.f, 320.f, 240.f);
    Show();
    // Only the presence of green pixels is checked, because the built-in font need not have the
    // size or shape of the normal one.
    EXPECT_FALSE(Find(Read(), Greenish).empty());
}

}  // namespace
