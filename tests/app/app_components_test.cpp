/*
 * Runs small app components in a test world and checks what they do to application-wide settings,
 * materials, sorting orders and the pause state. A test adds a component to a scene object, steps
 * the world with Frames where the effect is due on a frame, and reads the result back from the
 * engine. Frame rate, device class, focus and pause names are static and outlast the world of one
 * test. The fixture's destructor puts back the first three, while pauses are released by the tests
 * that take them.
 */
#include <gtest/gtest.h>

#include <string>

#include "app/ApplicationQuitOnBackButton.h"
#include "app/DeviceSettings.h"
#include "app/PauseOnFocusLoss.h"
#include "app/Quality.h"
#include "app/RenderQueueOverride.h"
#include "app/SpriteSorting.h"
#include "app/UniTime.h"
#include "engine/Application.h"
#include "engine/Input.h"
#include "engine/Log.h"
#include "engine/SceneObject.h"
#include "engine/Transform.h"
#include "render/Material.h"
#include "render/MeshFilter.h"
#include "render/RenderSystem.h"
#include "render/Renderer.h"
#include "render/Screen.h"
#include "testing/InputFeed.h"
#include "testing/WorldFixture.h"

namespace {

class AppComponentsTest : public Testing::WorldTest {
protected:
    // Called for its effect alone, before a test body adds its first renderer.
    AppComponentsTest() { Engine::RenderSystem::Of(world); }
    // These values are static, so a low-end class or a lost focus left behind would change the
    // outcome of the next test in the same process. Taking the background request also clears it,
    // which is why its result can be dropped.
    ~AppComponentsTest() override {
        UniApplication::Quality::SetLowEnd(false);
        Engine::Application::SetTargetFrameRate(-1);
        Engine::Application::SetFocused(true);
        Engine::Application::TakeMoveToBackgroundRequest();
    }

    // z is local: under a parent, the world depth is the sum along the chain. The object itself is
    // reached through the returned renderer's sceneObject().
    Engine::MeshRenderer& Sprite(const std::string& name, float z,
                                 Engine::Transform* parent = nullptr) {
        Engine::SceneObject& object = world.CreateObject(name, parent);
        object.transform().SetLocalPosition({0.f, 0.f, z});
        return object.AddComponent<Engine::MeshRenderer>();
    }
};

// No frame is stepped before the checks, so the three components have to act while they are being
// added.
TEST_F(AppComponentsTest, DeviceSettingsApplyWhenCreated) {
    Engine::SceneObject& settings = world.CreateObject("Settings");
    settings.AddComponent<GameKit::ApplicationTargetFramerate>();
    settings.AddComponent<GameKit::QualitySettingsSetter>();
    settings.AddComponent<GameKit::ScreenNeverSleep>();
    EXPECT_EQ(Engine::Application::TargetFrameRate(), 60);
    EXPECT_EQ(Engine::QualitySettings::vSyncCount(), 0);
    EXPECT_EQ(Engine::Screen::sleepTimeout(), Engine::DisplaySettings::kNeverSleep);
}

TEST_F(AppComponentsTest, TheDeviceClassPicksTheFrameRateAndWhatStays) {
    // Must come before the component is added, because the frame rate is expected right after
    // AddComponent.
    UniApplication::Quality::SetLowEnd(true);
    EXPECT_FALSE(UniApplication::Quality::HighEnd());
    Engine::SceneObject& object = world.CreateObject("Rate");
    auto& rate = object.AddComponent<UniApplication::SetApplicationTargetFramerate>();
    EXPECT_EQ(Engine::Application::TargetFrameRate(), rate.lowEndTargetFramerate);
    // Carries no DestroyOnLowEnd, so it shows that only marked objects are removed.
    auto* kept = &world.CreateObject("Effects");
    world.CreateObject("Glow").AddComponent<UniApplication::DestroyOnLowEnd>();
    Frames(1);
    EXPECT_EQ(world.Find("Glow"), nullptr);
    EXPECT_EQ(world.Find("Effects"), kept);

    // Switches the same process to the other class: an object with the same component now outlives
    // its first frame.
    UniApplication::Quality::SetHighEnd(true);
    world.CreateObject("Glow2").AddComponent<UniApplication::DestroyOnLowEnd>();
    Frames(1);
    EXPECT_NE(world.Find("Glow2"), nullptr);
}

TEST_F(AppComponentsTest, TheBackKeySendsTheAppToTheBackground) {
    world.CreateObject("Back").AddComponent<ApplicationQuitOnBackButton>();
    Frames(1);
    // Shows that no request is pending before a key is touched, so the later ones can only come
    // from the taps.
    EXPECT_FALSE(Engine::Application::TakeMoveToBackgroundRequest());
    // Escape is the menu's, not the back button.
    auto& feed = world.AddSystem<Testing::InputFeed>();
    // Press and release get a frame each, so the component sees the key go down once and finds it
    // up again before the next tap.
    const auto tap = [&](Engine::KeyCode key) {
        feed.Add([key] { Engine::Input::SetKey(key, true); });
        Frames(1);
        feed.Add([key] { Engine::Input::SetKey(key, false); });
        Frames(1);
    };
    tap(Engine::KeyCode::Escape);
    EXPECT_FALSE(Engine::Application::TakeMoveToBackgroundRequest());

    tap(Engine::KeyCode::Back);
    EXPECT_EQ(log().Count(Engine::LogType::Info, "ApplicationQuitOnBackButton : Quit"), 1);
    EXPECT_TRUE(Engine::Application::TakeMoveToBackgroundRequest());
    // Taking a request consumes it: one tap yields true once, then false.
    EXPECT_FALSE(Engine::Application::TakeMoveToBackgroundRequest());
    // Despite the logged "Quit", the world keeps running; the app is only asked to move to the
    // background.
    EXPECT_FALSE(world.hasQuit());
}

TEST_F(AppComponentsTest, RenderQueuesAreKeptOnTheChosenMaterial) {
    auto& shared = world.CreateAsset<Engine::Material>();
    Engine::MeshRenderer& a = Sprite("A", 0.f);
    a.SetSharedMaterial(&shared);
    auto& onShared = a.sceneObject().AddComponent<UniApplication::RenderQueueOverride>();
    // Set after AddComponent has returned, so the value can only take effect in the frame that
    // follows.
    onShared.renderQueue = 3100;
    Frames(1);
    EXPECT_EQ(shared.renderQueue(), 3100);

    // Its own copy changes; the material others share keeps its queue.
    Engine::MeshRenderer& b = Sprite("B", 0.f);
    b.SetSharedMaterial(&shared);
    auto& onCopy = b.sceneObject().AddComponent<UniApplication::RenderQueueOverride>();
    onCopy.useSharedMaterial = false;
    onCopy.renderQueue = 3200;
    Frames(1);
    EXPECT_EQ(shared.renderQueue(), 3100);
    // The renderer now points at another material. This has to hold first, since the next check
    // would otherwise read the shared one.
    ASSERT_NE(b.sharedMaterial(), &shared);
    EXPECT_EQ(b.sharedMaterial()->renderQueue(), 3200);

    auto& other = world.CreateAsset<Engine::Material>();
    // This object has no renderer; the component works on the material it is handed.
    auto& byMaterial =
        world.CreateObject("M").AddComponent<UniApplication::RenderQueueOverride_Material>();
    byMaterial.material = Engine::Ref<Engine::Material>(&other);
    byMaterial.renderQueue = 2450;
    Frames(1);
    EXPECT_EQ(other.renderQueue(), 2450);
    // Someone else changing it is put right on the next frame.
    other.SetRenderQueue(2000);
    Frames(1);
    EXPECT_EQ(other.renderQueue(), 2450);
}

TEST_F(AppComponentsTest, SortingLayerAppliesOnlyWhileTheClockRuns) {
    // Set up on an inactive object: created (and applied) as it becomes active.
    Engine::SceneObject& object = world.CreateObject("Front");
    auto& renderer = object.AddComponent<Engine::MeshRenderer>();
    renderer.SetSortingOrder(-5);
    // Deactivated before the component is added, so that its fields can be filled in before it
    // applies them.
    object.SetActive(false);
    auto& front = object.AddComponent<UniApplication::SortingLayer>();
    front.sortingLayerName = "Front";
    front.orderInLayer = 7;
    object.SetActive(true);
    // Holds without a frame being stepped: activation alone replaces the order of -5 with 7.
    EXPECT_EQ(renderer.sortingLayerName(), "Front");
    EXPECT_EQ(renderer.sortingOrder(), 7);

    // The pause is static and the fixture does not lift it, so the test has to release "Menu"
    // itself at the end.
    UniTime::UniTime::Pause("Menu", true);
    Engine::SceneObject& paused = world.CreateObject("Paused");
    auto& pausedRenderer = paused.AddComponent<Engine::MeshRenderer>();
    paused.SetActive(false);
    auto& skipped = paused.AddComponent<UniApplication::SortingLayer>();
    skipped.sortingLayerName = "Front";
    skipped.orderInLayer = 7;
    paused.SetActive(true);
    // "Default" and 0 are what the renderer had before, so the component left both untouched
    // although its fields were set.
    EXPECT_EQ(pausedRenderer.sortingLayerName(), "Default");
    EXPECT_EQ(pausedRenderer.sortingOrder(), 0);
    UniTime::UniTime::Pause("Menu", false);
}

TEST_F(AppComponentsTest, DepthSortingFollowsZAndAddsUpUnderAParent) {
    Engine::MeshRenderer& group = Sprite("Group", 1.5f);
    auto& groupSorting = group.sceneObject().AddComponent<UniApplication::SpriteDepthSorting>();
    groupSorting.sortingDepthOffset = 3;
    // Not a SpriteDepthSorting itself: the part finds the group above it.
    Engine::SceneObject& holder = world.CreateObject("Holder", &group.transform());
    holder.transform().SetLocalPosition({0.f, 0.f, 10.f});
    // A local Z of 0.257 gives -25.7, which rounds to -26; cutting off the decimals would give
    // -25.
    Engine::MeshRenderer& part = Sprite("Part", 0.257f, &holder.transform());
    auto& partSorting = part.sceneObject().AddComponent<UniApplication::SpriteDepthSorting>();
    Engine::MeshRenderer& flat = Sprite("Flat", -0.5f, &group.transform());
    auto& flatSorting = flat.sceneObject().AddComponent<UniApplication::SpriteDepthSorting>();
    // Its own Z is left out, so only the offset of -1 is added to the group's depth. With the
    // local Z of -0.5 counted, the result would be -147 + 50 - 1 = -98.
    flatSorting.useLocalZPosition = false;
    flatSorting.sortingDepthOffset = -1;

    // The parent links are already known before the first frame.
    EXPECT_EQ(groupSorting.spriteDepthSortingParent(), nullptr);
    EXPECT_EQ(partSorting.spriteDepthSortingParent(), &groupSorting);
    Frames(1);
    // Root: -(1.5 * 100) + 3.
    EXPECT_EQ(group.sortingOrder(), -147);
    // The group's depth plus its own local Z only (the holder's 10 does not count).
    EXPECT_EQ(part.sortingOrder(), -147 - 26);
    EXPECT_EQ(flat.sortingOrder(), -147 - 1);

    // Nearer draws on top, and the order follows a move.
    group.transform().SetLocalPosition({0.f, 0.f, -2.f});
    Frames(1);
    // -(-2 * 100) + 3 = 203. The part did not move itself, yet its order shifts with the group's.
    EXPECT_EQ(group.sortingOrder(), 203);
    EXPECT_EQ(part.sortingOrder(), 203 - 26);

    // Without its parent a part sorts by its own world depth.
    Engine::DestroyImmediate(&groupSorting);
    // The part needs a frame to work out its order again: 8.257 * 100 = 825.7, rounded and
    // negated. The holder's 10 counts now, because world depth is used.
    Frames(1);
    // World Z -2 + 10 + 0.257.
    EXPECT_EQ(part.sortingOrder(), -826);
}

TEST_F(AppComponentsTest, ALostFocusPausesUnderItsOwnNameWhenAllowed) {
    bool allowed = false;
    auto& focus = world.CreateObject("Focus").AddComponent<UniApplication::PauseOnFocusLoss>();
    // Captures the local by reference, so changing it later changes the answer without touching
    // the component.
    focus.canPause = [&allowed] { return allowed; };
    Engine::Application::SetFocused(false);
    Frames(1);
    EXPECT_FALSE(UniTime::UniTime::Paused());

    allowed = true;
    // The focus was already lost and does not change here, so the pause shows that the permission
    // is asked for again on later frames.
    Frames(1);
    EXPECT_TRUE(
        UniTime::UniTime::IsTheCurrentPauseName(UniApplication::PauseOnFocusLoss::kPauseName));
    // Another pause on top: the focus coming back leaves it paused.
    UniTime::UniTime::Pause("Menu", true);
    Engine::Application::SetFocused(true);
    Frames(1);
    EXPECT_TRUE(UniTime::UniTime::Paused());
    EXPECT_TRUE(UniTime::UniTime::IsTheCurrentPauseName("Menu"));
    UniTime::UniTime::Pause("Menu", false);
    // Nothing is left once "Menu" is released, so the focus pause had already been dropped while
    // another one lay on top of it.
    EXPECT_FALSE(UniTime::UniTime::Paused());

    Engine::Application::SetFocused(false);
    Frames(1);
    // Without a pause in force here, the last check would pass without proving anything.
    ASSERT_TRUE(UniTime::UniTime::Paused());
    // Removed while pausing, it lets go of its name.
    Engine::DestroyImmediate(&focus.sceneObject());
    EXPECT_FALSE(UniTime::UniTime::Paused());
}

}  // namespace
