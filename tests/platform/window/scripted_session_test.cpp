/*
 * Runs whole windowed sessions driven by a script file on disk, then checks the run's result, the
 * log, the widgets and the saved pictures. The fixture builds the scene and the options; a test
 * adds its script, calls RunWindowed once and reads what the click handler and the watcher counted
 * meanwhile. Script lines, screenshot requests and the watcher all number frames from 1, which is
 * what lets the tests compare them.
 */
#include <gtest/gtest.h>

#include <stb_image.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "engine/Component.h"
#include "engine/Input.h"
#include "render/Camera.h"
#include "testing/WorldFixture.h"
#include "ui/UI.h"
#include "window/WindowedSession.h"

using namespace Engine;

namespace {

// Counts its frames and notes the one in which Escape went down.
class EscapeWatcher : public Component {
public:
    // Counts before it looks at the key, so the first frame is 1 and an escapeFrame of 0 means the
    // key was not seen. A later press would overwrite the earlier frame.
    void OnFrame() override {
        ++frames;
        if (Input::GetKeyDown(KeyCode::Escape)) {
            escapeFrame = frames;
        }
    }
    int frames = 0;
    int escapeFrame = 0;
};

struct Image {
    int width = 0;
    int height = 0;
    // The buffer comes from stb_image, so stbi_image_free has to release it, not delete.
    std::unique_ptr<unsigned char, decltype(&stbi_image_free)> pixels{nullptr, stbi_image_free};

    // UI pixels: origin bottom-left.
    Color32 At(int x, int y) const {
        // stb_image stores the top row first while y counts from the bottom, hence the flip. In a
        // 320 x 240 picture, At(240, 120) reads row 119, pixel 119 * 320 + 240 = 38320, byte
        // 153280. The point must lie inside a loaded picture, as nothing is checked here.
        const unsigned char* p =
            pixels.get() + (static_cast<std::size_t>(height - 1 - y) * width + x) * 4;
        return {p[0], p[1], p[2], p[3]};
    }
};

Image Load(const std::filesystem::path& path) {
    Image image;
    int channels = 0;
    // Four channels are asked for whatever the file holds, because At steps four bytes a pixel. A
    // failed load leaves pixels null.
    image.pixels.reset(stbi_load(path.c_str(), &image.width, &image.height, &channels, 4));
    return image;
}

// A 320 x 240 hidden window on SDL's offscreen driver: two buttons on the left, a panel on the
// right that the top button paints red.
class ScriptedSessionTest : public Testing::WorldTest {
protected:
    ScriptedSessionTest() {
        // The last argument 0 keeps a driver that the environment has already chosen.
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        options.session.window.width = 320;
        options.session.window.height = 240;
        options.session.window.hidden = true;
        options.session.window.vSync = 0;
        options.session.window.offscreen = true;
        options.session.audio = false;
        options.targetFrameRate = 1000;
        options.fixedDeltaTime = 0.02f;
        auto& camera = world.CreateObject("Camera").AddComponent<Camera>();
        camera.SetClearFlags(CameraClearFlags::SolidColor);
        // Black, so that a spot where no widget draws reads as near zero in the pixel checks.
        camera.SetBackgroundColor({0.f, 0.f, 0.f, 1.f});

        UI::CreateEventSystemObject(world);
        SceneObject& canvas = UI::CreateCanvasObject(world);
        // Covers x 180 to 300 and y 60 to 180, which puts the sampled point (240, 120) at its
        // centre.
        panel = &Box(canvas, "Panel", 180, 60, 120, 120, {0.f, 0.f, 1.f, 1.f});
        // Covers x 20 to 120 and y 150 to 200, so (18, 175) lies two pixels outside its left edge
        // at half height. The other button has the same spot at (18, 85).
        Box(canvas, "Paint", 20, 150, 100, 50, {0.5f, 0.5f, 0.5f, 1.f})
            .sceneObject()
            .AddComponent<UI::Button>()
            .onClick()
            .Add([this] {
                ++clicks;
                panel->SetColor({1.f, 0.f, 0.f, 1.f});
            });
        Box(canvas, "Other", 20, 60, 100, 50, {0.5f, 0.5f, 0.5f, 1.f})
            .sceneObject()
            .AddComponent<UI::Button>();
        watcher = &world.CreateObject("Watcher").AddComponent<EscapeWatcher>();
    }
    ~ScriptedSessionTest() override {
        UI::SetScreenSize(UI::kDefaultScreenWidth, UI::kDefaultScreenHeight);
    }

    // Anchors and pivot all sit at the bottom-left corner, so x and y are the box's lower-left
    // corner and compare directly with the coordinates of Image::At.
    static UI::Image& Box(SceneObject& parent, const std::string& name, float x, float y,
                          float width, float height, Color color) {
        SceneObject& object = UI::CreateUIObject(parent, name);
        auto& rect = *object.GetComponent<UI::UIRect>();
        rect.SetAnchors({0, 0}, {0, 0});
        rect.SetPivot({0, 0});
        rect.SetAnchoredPosition({x, y});
        rect.SetSizeDelta({width, height});
        auto& image = object.AddComponent<UI::Image>();
        image.SetColor(color);
        return image;
    }

    std::filesystem::path Script(const std::string& text) {
        const auto path = dir.path() / "session.txt";
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // the path is handed out. A second call replaces the first script.
        std::ofstream(path) << text;
        return path;
    }

    Window::RunOptions options;
    Testing::TempDir dir;
    UI::Image* panel = nullptr;
    EscapeWatcher* watcher = nullptr;
    int clicks = 0;
};

TEST_F(ScriptedSessionTest, AScriptDrivesTheSessionAndScreenshotsCatchItsFrames) {
    options.inputScript = Script(
        "# keys, the focus, a click on a named button, quit\n"
        "2 key tap Escape\n"
        "3 key tap Down        # selects the top button\n"
        "4 jump                # not a verb: skipped\n"
        "5 click-ui Paint\n"
        "7 key tap KeypadEnter # submits the selected button\n"
        "10 quit\n");
    const auto before = dir.path() / "before.png";
    const auto after = dir.path() / "after.png";
    // Frames 4 and 6 lie on either side of the click in frame 5. Frame 50 lies beyond the quit in
    // frame 10, so it must end in a warning and no file.
    options.screenshots = {{4, before}, {6, after}, {50, dir.path() / "never.png"}};

    const Window::RunResult result = Window::RunWindowed(world, options);
    // Without a window none of the checks below would mean anything, so the test is skipped, not
    // failed.
    if (!result.opened) {
        GTEST_SKIP() << "no OpenGL 3.3 context here";
    }
    EXPECT_TRUE(result.scriptLoaded);
    EXPECT_EQ(result.scriptErrors, 1);
    EXPECT_TRUE(result.quitRequested);
    EXPECT_EQ(result.frames, 10);
    EXPECT_EQ(watcher->escapeFrame, 2);
    // One from click-ui, one from the keypad Enter that submits the selected button.
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(result.screenshotsSaved, 2);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "never.png"));
    EXPECT_TRUE(log().ContainsSubstring(LogType::Warning, "line 4: unknown verb 'jump'"));
    EXPECT_TRUE(log().ContainsSubstring(LogType::Warning, "before frame 50 of screenshot"));

    const Image first = Load(before);
    const Image second = Load(after);
    // Checked before any pixel is read, since At follows the pointer.
    ASSERT_NE(first.pixels, nullptr);
    ASSERT_NE(second.pixels, nullptr);
    ASSERT_EQ(first.width, 320);
    ASSERT_EQ(second.height, 240);
    // The panel before and after the click.
    EXPECT_GT(first.At(240, 120).b, 200);
    EXPECT_LT(first.At(240, 120).r, 50);
    EXPECT_GT(second.At(240, 120).r, 200);
    EXPECT_LT(second.At(240, 120).b, 50);
    // The focus outline just left of the top button, in its bright colour; none at the other.
    const Color32 ring = first.At(18, 175);
    EXPECT_GT(ring.r, 200);
    EXPECT_GT(ring.g, 150);
    EXPECT_LT(ring.b, 100);
    EXPECT_LT(first.At(18, 85).r, 30);
}

TEST_F(ScriptedSessionTest, AnUnreadableScriptStopsTheRunBeforeItStarts) {
    options.inputScript = dir.path() / "missing.txt";
    // Asks for three frames, so the count of 0 below shows that the run never began.
    options.frames = 3;
    const Window::RunResult result = Window::RunWindowed(world, options);
    EXPECT_FALSE(result.scriptLoaded);
    EXPECT_FALSE(result.opened);
    EXPECT_EQ(result.frames, 0);
    EXPECT_TRUE(log().ContainsSubstring(LogType::Error, "missing.txt cannot be read"));
}

}  // namespace
