/*
 * Runs a classic match in an offscreen window and checks what size the scene is rendered at and
 * whether the frame rate text shows. The fixture sets overrides first, then builds the world,
 * loads its scene and opens the session on it. The test steps frames, changes both options through
 * the setters and steps once more to see them applied and stored.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/DisplayOptions.h"
#include "app/FrameInfoText.h"
#include "content/ClassicMatch.h"
#include "engine/Input.h"
#include "engine/Random.h"
#include "engine/SceneObject.h"
#include "engine/Settings.h"
#include "engine/World.h"
#include "gl/GlBackend.h"
#include "testing/WorldFixture.h"
#include "ui/Text.h"
#include "window/WindowedSession.h"

namespace {

constexpr float kFrameSeconds = 1.f / 60.f;

// A classic match in a 1280 x 720 window of SDL's offscreen driver, as the windowed game sets it
// up, with the player's display options changed while it runs.
class MatchDisplayOptionsTest : public testing::Test {
protected:
    MatchDisplayOptionsTest() {
        EXPECT_TRUE(Engine::Settings::Open(data_.path() / "settings.db"));
        Engine::Input::Reset();
        Engine::Random::InitState(5);
        App::ClearOverrides();
        App::OverrideRenderScale(0.5f);
        App::OverrideShowFps(true);
        Content::ClassicMatchOptions options;
        options.seed = 5;
        options.bot = true;
        options.matches = 0;
        options.mapSize = 10;
        world_ = std::make_unique<Engine::World>();
        std::string error;
        // Only EXPECT can be used here, since gtest's fatal assertions do not compile in a
        // constructor; a failed setup is recorded and construction goes on.
        EXPECT_TRUE(Content::SetUpClassicMatch(*world_, options, error)) << error;
        world_->scenes().LoadSceneImmediate(0);
        App::InstallScreenResolution(*world_);
        Window::SessionOptions session;
        session.window.offscreen = true;
        session.window.width = 1280;
        session.window.height = 720;
        session.window.vSync = 0;
        session.audio = false;
        // A null session is not a failure at this point; the test looks at it first and skips.
        session_ = Window::WindowedSession::Open(*world_, session);
    }
    ~MatchDisplayOptionsTest() override {
        // The session was opened on the world by reference, so it goes before the world does.
        session_.reset();
        world_->Quit();
        world_.reset();
        App::ClearOverrides();
        Engine::Input::Reset();
        Engine::Settings::Close();
    }

    void Frames(int count) {
        for (int i = 0; i < count; ++i) {
            session_->Frame(kFrameSeconds);
        }
    }

    // Declared first, so the directory is destroyed last, after the settings database in it has
    // been closed.
    Testing::TempDir data_;
    std::unique_ptr<Engine::World> world_;
    std::unique_ptr<Window::WindowedSession> session_;
};

TEST_F(MatchDisplayOptionsTest, TheSceneRendersAtTheScaleAndTheFrameRateShowsUntilTurnedOff) {
    if (!session_) {
        GTEST_SKIP() << "no OpenGL 3.3 context here";
    }
    // Half of 720 is 360 rows, below the minimum of 480, so the width follows as 1280 * 480 / 720
    // = 853.3, cut to 853.
    Frames(45);
    // 0.5 of 720 is raised to the 480 rows of the minimum; the window still gets every pixel.
    EXPECT_EQ(session_->backend().renderSize(), (Engine::Vector2Int{853, 480}));
    EXPECT_EQ(session_->backend().screenSize(), (Engine::Vector2Int{1280, 720}));
    auto* info = world_->FindObjectOfType<GameKit::FrameInfoText>();
    ASSERT_NE(info, nullptr);
    const Engine::UI::Text* text = info->_text.get();
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->isActiveAndEnabled());
    EXPECT_GT(info->fps(), 0.f);
    const std::string shown = text->text();
    EXPECT_NE(shown.find(" ms ("), std::string::npos) << shown;
    EXPECT_EQ(shown.substr(shown.size() - 5), " fps)") << shown;

    // The menu's choices apply on the next frame and are remembered.
    App::SetShowFps(false);
    // Both setters must win over the overrides the constructor made for the same options.
    App::SetRenderScale(1.f);
    Frames(1);
    EXPECT_FALSE(text->isActiveAndEnabled());
    EXPECT_EQ(session_->backend().renderSize(), (Engine::Vector2Int{1280, 720}));
    // The default of -1 tells a stored 0 from a key that was never written.
    EXPECT_EQ(Engine::Settings::GetInt(App::kShowFpsKey, -1), 0);
    EXPECT_EQ(Engine::Settings::GetFloat(App::kRenderScaleKey), 1.f);
}

}  // namespace
