/*
 * Exercises the loading screen's three states, hidden, black and screenshot, and the counted
 * ownership of the captured picture. The fixture registers a scene with a loading screen and a
 * second scene whose backdrop takes the picture over. Tests load the first scene, run the screen's
 * coroutines on a helper component, and read the state through static calls. The reference count
 * shows who holds the picture: the cover, a grabber, both or nobody.
 */
#include <gtest/gtest.h>

#include "engine/Routine.h"
#include "network/LoadingScreen.h"
#include "render/Camera.h"
#include "render/RenderSystem.h"
#include "testing/WorldFixture.h"
#include "ui/Image.h"

namespace {

using GameKit::LoadingScreen;
using Screen = LoadingScreen::State;

class LoadingScreenTest : public Testing::WorldTest {
protected:
    // The screen keeps its state in statics that outlive a world, so they are reset before each
    // test. "First" gets build index 0 and "Next" index 1, so scenes a test adds start at 2.
    LoadingScreenTest() {
        LoadingScreen::ResetStatics();
        Engine::RenderSystem::Of(world);
        world.scenes().Register("First", [this](Engine::World& w) { BuildFirst(w); });
        world.scenes().Register("Next", [this](Engine::World& w) { BuildNext(w); });
    }

    void BuildFirst(Engine::World& w) {
        Camera(w);
        Engine::SceneObject& object = w.CreateObject("LoadingScreen");
        auto& screen = object.AddComponent<LoadingScreen>();
        // Read when the scene is built, so a test has to change autoSetBlack before it calls
        // Start.
        screen.SetAutoSetBlack(autoSetBlack);
        Engine::SceneObject& cover = w.CreateObject("Cover", &object.transform());
        screen.SetRoot(&cover);
        screen.SetRawImage(&cover.AddComponent<Engine::UI::RawImage>());
        root = &cover;
        image = cover.GetComponent<Engine::UI::RawImage>();
    }
    void BuildNext(Engine::World& w) {
        Camera(w);
        Engine::SceneObject& object = w.CreateObject("Backdrop");
        auto& grab = object.AddComponent<LoadingScreenGrabImage>();
        grab.SetImage(&object.AddComponent<Engine::UI::RawImage>());
        // With auto hide on, the backdrop hides the cover once it has the picture.
        grab.SetAutoHide(true);
        grabObject = &object;
    }
    static void Camera(Engine::World& w) {
        Engine::SceneObject& camera = w.CreateObject("Main Camera");
        camera.SetTag("MainCamera");
        // The solid colour makes the captured pixels predictable: a blue of 0.6 becomes 0.6 * 255
        // = 153, the value the screenshot test looks for.
        camera.AddComponent<Engine::Camera>().SetBackgroundColor(
            Engine::Color(0.2f, 0.4f, 0.6f, 1.f));
        camera.GetComponent<Engine::Camera>()->SetClearFlags(Engine::CameraClearFlags::SolidColor);
    }

    // The step after the load gives the screen's component its first frame before a test looks at
    // it.
    LoadingScreen& Start() {
        world.scenes().LoadSceneImmediate(0);
        world.Step(0.02f);
        return *LoadingScreen::Instance();
    }
    // Runs a routine of the loading screen to its end on a helper component.
    void Run(Engine::Routine routine) {
        Engine::SceneObject& runner = world.CreateObject("Runner");
        auto& component = runner.AddComponent<Engine::Component>();
        Engine::RoutineHandle handle = component.StartRoutine(std::move(routine));
        // Ten frames are the limit, so a routine that never ends fails the check below instead of
        // hanging the test.
        for (int i = 0; i < 10 && handle.IsRunning(); ++i) {
            world.Step(0.02f);
        }
        EXPECT_FALSE(handle.IsRunning());
        Engine::DestroyImmediate(&runner);
    }
    // Goes through the live instance, so it can only be called while a loading screen exists.
    const GameKit::ScreenCaptureTexture& Capture() {
        return *LoadingScreen::Instance()->screenCaptureTexture();
    }

    bool autoSetBlack = true;
    // These are refs rather than raw pointers, so a test can ask whether an object is still alive
    // after a scene change. grabObject is set only when "Next" is built.
    Engine::Ref<Engine::SceneObject> root;
    Engine::Ref<Engine::UI::RawImage> image;
    Engine::Ref<Engine::SceneObject> grabObject;
};

TEST_F(LoadingScreenTest, TheFirstStartShowsABlackCover) {
    LoadingScreen& screen = Start();
    EXPECT_EQ(LoadingScreen::state(), Screen::Black);
    EXPECT_TRUE(root->activeSelf());
    ASSERT_NE(image->texture(), nullptr);
    EXPECT_EQ(image->texture(), screen.blackTexture());
    const Engine::Color32 texel = screen.blackTexture()->GetPixel(0, 0);
    EXPECT_EQ(texel.r, 0);
    EXPECT_EQ(texel.a, 255);
    // Hiding does more than deactivate the cover: it also takes the texture off the image.
    LoadingScreen::Hide();
    EXPECT_FALSE(root->activeSelf());
    EXPECT_EQ(image->texture(), nullptr);
}

TEST_F(LoadingScreenTest, WithoutAutoBlackTheCoverStartsHidden) {
    autoSetBlack = false;
    Start();
    EXPECT_EQ(LoadingScreen::state(), Screen::Hidden);
    EXPECT_FALSE(root->activeSelf());
}

TEST_F(LoadingScreenTest, AScreenshotIsTakenAfterTheFrameAndHeldByTheCover) {
    Start();
    Run(LoadingScreen::C_ShowScreenshot());
    EXPECT_EQ(LoadingScreen::state(), Screen::Screenshot);
    Engine::Texture2D* picture = Capture().texture();
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(image->texture(), picture);
    // The single count is the cover's own hold, and asking for a screenshot again while one is
    // shown must not add a second.
    EXPECT_EQ(Capture().refCount(), 1);
    // The camera's clear colour is in the frozen frame.
    EXPECT_EQ(picture->GetPixel(1, 1).b, 153);

    // Already showing one: no new picture.
    Run(LoadingScreen::C_ShowScreenshot());
    EXPECT_EQ(Capture().texture(), picture);
    EXPECT_EQ(Capture().refCount(), 1);

    // Going hidden releases the cover's hold; nobody else holds it, so it goes.
    Engine::Ref<Engine::Texture2D> held = picture;
    LoadingScreen::Hide();
    EXPECT_EQ(Capture().texture(), nullptr);
    EXPECT_EQ(Capture().refCount(), 0);
    // The capture forgets the picture at once, but whether the texture object itself is gone is
    // checked only after a step.
    world.Step(0.02f);
    EXPECT_FALSE(held.IsLive());
}

TEST_F(LoadingScreenTest, ThePictureSurvivesTheLoadAndANewSceneTakesItOver) {
    Start();
    Run(LoadingScreen::C_ShowScreenshot());
    Engine::Texture2D* picture = Capture().texture();
    // LoadScene is not immediate, unlike the call in Start, so the test steps twice before it
    // looks for objects of the new scene.
    world.scenes().LoadScene(1);
    world.Step(0.02f);
    world.Step(0.02f);
    ASSERT_TRUE(grabObject.IsLive());
    auto* backdrop = grabObject->GetComponent<Engine::UI::RawImage>();
    // The grab image holds the picture and hid the cover in the same step.
    EXPECT_EQ(backdrop->texture(), picture);
    EXPECT_TRUE(backdrop->enabled());
    EXPECT_EQ(LoadingScreen::state(), Screen::Hidden);
    EXPECT_EQ(Capture().texture(), picture);
    // The count ends at 1 because the backdrop's hold was added and the cover's dropped. Were the
    // cover to let go before the backdrop took hold, the count would touch 0 and the picture would
    // be lost.
    EXPECT_EQ(Capture().refCount(), 1);

    // Restoring shows the same picture again, without a capture.
    Run(LoadingScreen::C_RestoreScreenshot());
    EXPECT_EQ(LoadingScreen::state(), Screen::Screenshot);
    EXPECT_EQ(Capture().texture(), picture);
    // The backdrop and the cover now hold the same picture, one count each.
    EXPECT_EQ(Capture().refCount(), 2);

    // Both holders let go: the picture is gone.
    grabObject->SetActive(false);
    EXPECT_EQ(backdrop->texture(), nullptr);
    EXPECT_FALSE(backdrop->enabled());
    EXPECT_EQ(Capture().refCount(), 1);
    // Switching to black drops the cover's hold, the last one, so the count goes from 1 to 0.
    LoadingScreen::ShowBlack();
    EXPECT_EQ(Capture().texture(), nullptr);
}

// With no picture to bring back, restoring falls back to taking a new one.
TEST_F(LoadingScreenTest, RestoreCapturesWhenThereIsNoPicture) {
    Start();
    Run(LoadingScreen::C_RestoreScreenshot());
    EXPECT_EQ(LoadingScreen::state(), Screen::Screenshot);
    EXPECT_NE(Capture().texture(), nullptr);
}

// The count goes from 1 for the cover to 2 with the grab, back to 1 when the cover turns black,
// and starts over at 1 with the new picture.
TEST_F(LoadingScreenTest, ANewCaptureReplacesAHeldPictureAndItsCount) {
    Start();
    Run(LoadingScreen::C_ShowScreenshot());
    Engine::Texture2D* first = LoadingScreen::GrabScreenCaptureTexture();
    EXPECT_EQ(Capture().refCount(), 2);
    LoadingScreen::ShowBlack();
    EXPECT_EQ(Capture().refCount(), 1);
    // The ref is taken while the picture still lives; after the next capture the raw pointer first
    // dangles and must not be dereferenced.
    Engine::Ref<Engine::Texture2D> old = first;
    Run(LoadingScreen::C_ShowScreenshot());
    EXPECT_FALSE(old.IsLive());
    // The holder of the old picture holds nothing now; only the cover counts.
    EXPECT_EQ(Capture().refCount(), 1);
    // Hiding is enough to free the new picture, although the earlier grab was never released.
    LoadingScreen::Hide();
    EXPECT_EQ(Capture().texture(), nullptr);
}

// The state still becomes Screenshot, but nothing is captured and the cover falls back to the
// black texture.
TEST_F(LoadingScreenTest, WithoutAMainCameraTheScreenshotIsBlack) {
    LoadingScreen& screen = Start();
    Engine::Camera::main()->SetEnabled(false);
    Run(LoadingScreen::C_ShowScreenshot());
    EXPECT_EQ(LoadingScreen::state(), Screen::Screenshot);
    EXPECT_EQ(Capture().texture(), nullptr);
    EXPECT_EQ(image->texture(), screen.blackTexture());
}

// The first calls run with no loading screen in the world: they return null or do nothing, and the
// state stays hidden. After that a screen without root and image reports both, and can still
// change state.
TEST_F(LoadingScreenTest, MissingSceneDataIsReportedAndEveryOperationIsSafe) {
    EXPECT_EQ(LoadingScreen::GrabScreenCaptureTexture(), nullptr);
    LoadingScreen::ShowBlack();
    LoadingScreen::ReleaseScreenCaptureTexture();
    EXPECT_EQ(LoadingScreen::state(), Screen::Hidden);
    world.CreateObject("Bare").AddComponent<LoadingScreen>();
    EXPECT_TRUE(log().Contains(Engine::LogType::Error, "GameKit::LoadingScreen: root null"));
    EXPECT_TRUE(log().Contains(Engine::LogType::Error, "GameKit::LoadingScreen: rawImage null"));
    world.Step(0.02f);
    // No main camera here either: the screenshot state shows black.
    Run(LoadingScreen::C_ShowScreenshot());
    EXPECT_EQ(LoadingScreen::state(), Screen::Screenshot);
}

TEST_F(LoadingScreenTest, LoadSceneAsyncStartsTheNextOrAGivenScene) {
    world.scenes().Register("Loader", [](Engine::World& w) {
        w.CreateObject("Loader").AddComponent<GameKit::LoadSceneAsync>();
    });
    world.scenes().Register("Final", [](Engine::World& w) {
        auto& loader = w.CreateObject("Loader").AddComponent<GameKit::LoadSceneAsync>();
        loader.SetLoadNextScene(false);
        loader.SetSceneIndex(2);
    });
    // The indices are First 0, Next 1, Loader 2 and Final 3. Loader goes on to the scene after it,
    // 3, and Final names 2 explicitly, so the two scenes lead to each other.
    world.scenes().LoadSceneImmediate(2);
    for (int i = 0; i < 10 && world.scenes().activeScene().buildIndex() != 3; ++i) {
        world.Step(0.02f);
    }
    EXPECT_EQ(world.scenes().activeScene().buildIndex(), 3);
    // The loop stops as soon as scene 2 is active again, because its loader would otherwise move
    // on to 3 once more.
    for (int i = 0; i < 10 && world.scenes().activeScene().buildIndex() != 2; ++i) {
        world.Step(0.02f);
    }
    EXPECT_EQ(world.scenes().activeScene().buildIndex(), 2);

    // It is told not to take the next scene and gets no index either, so it has nothing valid to
    // load and must log an error.
    auto& bad = world.CreateObject("Bad").AddComponent<GameKit::LoadSceneAsync>();
    bad.SetLoadNextScene(false);
    world.Step(0.02f);
    EXPECT_TRUE(
        log().Contains(Engine::LogType::Error, "GameKit::LoadSceneAsync: invalid buildIndex"));
}

}  // namespace
