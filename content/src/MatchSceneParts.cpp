/*
 * Puts together the parts that the match scenes have in common: application settings, services,
 * cameras, light and debug displays. Each function creates its objects in the given world and
 * wires their components, which then run by themselves. Some objects are marked to outlive scene
 * loads while others, such as the view, are left to their scene, so it matters whether a function
 * is called once per run or once per scene. Apart from the world, the functions share no state and
 * find nothing of each other's.
 */
#include "MatchSceneParts.h"

#include <cstdlib>
#include <string>

#include "GameSounds.h"
#include "MatchScreens.h"
#include "MatchUi.h"
#include "ShopScreen.h"
#include "app/ApplicationQuitOnBackButton.h"
#include "app/DeviceSettings.h"
#include "app/PauseOnFocusLoss.h"
#include "app/Quality.h"
#include "app/SpikeFixerManager.h"
#include "app/UniTime.h"
#include "camera/VirtualCamera.h"
#include "config/RemoteConfigVolteka.h"
#include "engine/Application.h"
#include "network/LoadingScreen.h"
#include "network/NetworkPlayerNumbering.h"
#include "network/NetworkSimulation.h"
#include "network/NetworkTimerManager.h"
#include "players/NetworkPlayerController.h"
#include "players/NetworkVirtualCameraLocalPlayer.h"
#include "players/PlayerManager.h"
#include "presentation/Language.h"
#include "presentation/activation/DebugSwitches.h"
#include "presentation/haptics/HapticFeedbackGameBehaviours.h"
#include "presentation/haptics/HapticFeedbackManager.h"
#include "render/Camera.h"
#include "render/Light.h"
#include "ui/Canvas.h"
#include "ui/Image.h"
#include "ui/UIRect.h"

namespace Content::MatchSceneParts {

namespace {

// The chase camera runs only while the local car is in the match; otherwise the overview shows
// the arena (rather than the car falling into the abyss).
class FollowWhileInPlay : public Engine::Component {
public:
    explicit FollowWhileInPlay(Engine::VirtualCamera& camera) : camera_(&camera) {}

    // Checked every frame, so it needs no event for a spawn, a death or a new match.
    void OnLateFrame() override {
        Engine::VirtualCamera* camera = camera_.get();
        if (camera == nullptr) {
            return;
        }
        const GameKit::NetworkPlayerController* local =
            GameKit::NetworkPlayerController::localPlayer();
        // False before the local car exists as well as after its death; both leave the view to the
        // overview camera.
        const bool follow = local != nullptr && !local->isDead();
        // Switches only on a change, so a camera in the right state is not set again each frame.
        if (camera->enabled() != follow) {
            camera->SetEnabled(follow);
        }
    }

private:
    Engine::Ref<Engine::VirtualCamera> camera_;
};

// How the game runs on this machine: at its frame-rate target with vertical sync off, the
// screen kept awake, the back button sending it to the background, and the game clock that the
// menu and a lost focus pause.
void CreateApplicationSettings(Engine::World& world) {
    Engine::SceneObject& settings = world.CreateObject("ApplicationSettings");
    settings.AddComponent<GameKit::ApplicationTargetFramerate>();
    settings.AddComponent<UniApplication::SetApplicationTargetFramerate>();
    settings.AddComponent<GameKit::QualitySettingsSetter>();
    settings.AddComponent<GameKit::ScreenNeverSleep>();
    settings.AddComponent<ApplicationQuitOnBackButton>();
    // A callback, so the answer depends on the match at the moment of asking, not on this setup.
    settings.AddComponent<UniApplication::PauseOnFocusLoss>().canPause = [] {
        return MatchScreens::CanPauseTheMatch();
    };
    // A debugging aid only: it holds every frame a few milliseconds on purpose.
    if (const char* spike = std::getenv("VOLTEKA_SPIKE_FIXER_MS"); spike != nullptr) {
        // Text that is not a number reads as 0, so it adds nothing, like a zero or negative value;
        // "5" holds each frame for 5 ms.
        const float ms = std::strtof(spike, nullptr);
        if (ms > 0.f) {
            settings.AddComponent<UniSpikeFixer::SpikeFixerManager>()
                .addProcessingTimeMilliseconds = ms;
        }
    }
    // These settings belong to the program and not to a scene, so they stay through scene loads.
    world.DontDestroyOnLoad(settings);
    UniTime::UniTime::Instance();

    auto& haptics = world.CreateObject("HapticFeedbackManager")
                        .AddComponent<UniHapticFeedback::HapticFeedbackManager>();
    // Gamepads rumble; without one the requests are recorded.
    haptics.simulateHapticWithVibrationOnAndroid = true;
    // A drifting car asks every physics step.
    haptics.debug_logEnabled = false;
    world.DontDestroyOnLoad(haptics.sceneObject());
}

}  // namespace

// The feedback for a game's start and a completed level. Unlike the haptic manager, this object is
// not marked here to outlive its scene.
void CreateGameHaptics(Engine::World& world) {
    Engine::SceneObject& haptics = world.CreateObject("GameHaptics");
    haptics.AddComponent<GameFramework::HapticFeedback::HapticFeedbackOnGameStart>();
    haptics.AddComponent<GameFramework::HapticFeedback::HapticFeedbackOnLevelCompleted>();
}

// Meant to run once per world: settings, haptics, language and audio made here are kept through
// scene loads, and a second call would create them again.
void CreateSharedServices(Engine::World& world) {
    CreateApplicationSettings(world);
    world.CreateObject("NetworkSimulation").AddComponent<GameKit::NetworkSimulation>();

    Engine::SceneObject& loading = world.CreateObject("LoadingScreen");
    auto& screen = loading.AddComponent<GameKit::LoadingScreen>();
    // The cover hangs below the loading object and the picture below the cover, so the three form
    // one tree that belongs together.
    Engine::SceneObject& cover = Engine::UI::CreateCanvasObject(world, "Cover", 1000);
    cover.transform().SetParent(&loading.transform(), false);
    Engine::SceneObject& picture = world.CreateObject("Picture", &cover.transform());
    // Fills the whole cover, whatever the size of the screen.
    picture.AddComponent<Engine::UI::UIRect>().Stretch();
    // The screen gets both parts by reference: the cover as its root and the picture as the image
    // in it. They must exist before this point.
    screen.SetRoot(&cover);
    screen.SetRawImage(&picture.AddComponent<Engine::UI::RawImage>());

    world.CreateObject("RemoteConfig").AddComponent<RemoteConfigVolteka>();
    auto& language = world.CreateObject("Language").AddComponent<UniLocalisation::Language>();
    language.supportedLanguages = {{UniLocalisation::ESystemLanguage::English, "en"},
                                   {UniLocalisation::ESystemLanguage::French, "fr"},
                                   {UniLocalisation::ESystemLanguage::German, "de"}};
    world.DontDestroyOnLoad(language.sceneObject());
    world.CreateObject("NetworkPlayerNumbering").AddComponent<GameKit::NetworkPlayerNumbering>();
    world.CreateObject("NetworkTimerManager").AddComponent<GameKit::NetworkTimerManager>();
    world.CreateObject("PlayerManager").AddComponent<GameKit::PlayerManager>();
    GameSounds::CreateAudioManager(world);
}

// Builds one real camera and two virtual ones. The brain on the real camera takes its view from a
// virtual camera, so switching between arena and car is done by enabling the follow camera, not by
// moving the real one.
void CreateView(Engine::World& world, bool overviewWhenOut) {
    Engine::SceneObject& view = world.CreateObject("Main Camera");
    view.SetTag("MainCamera");
    auto& camera = view.AddComponent<Engine::Camera>();
    camera.SetClearFlags(Engine::CameraClearFlags::SolidColor);
    camera.SetBackgroundColor({0.55f, 0.75f, 0.95f, 1.f});
    // The overview point is about 142 units from the arena's origin, so the far plane leaves
    // plenty of room beyond it.
    camera.SetFarClipPlane(900.f);
    // The shop's showroom is drawn by its own camera only.
    camera.SetCullingMask(~(1u << ShopScreen::kPreviewLayer));
    // The same place and aim as the overview camera below, so the picture starts there even before
    // the brain has moved the camera. Change the two together.
    view.transform().SetPosition({0.f, 90.f, -110.f});
    view.transform().LookAt({0.f, 0.f, -10.f});
    view.AddComponent<Engine::VirtualCameraBrain>();

    // Above the whole arena while there is no local car or it is out; behind it otherwise.
    Engine::SceneObject& overview = world.CreateObject("Overview Camera");
    overview.transform().SetPosition({0.f, 90.f, -110.f});
    overview.transform().LookAt({0.f, 0.f, -10.f});
    auto& overviewCamera = overview.AddComponent<Engine::VirtualCamera>();
    // Nothing here disables this camera, so there is a view to fall back on whenever the follow
    // camera is off.
    overviewCamera.SetPriority(0);
    overviewCamera.SetFieldOfView(55.f);
    Engine::SceneObject& follow = world.CreateObject("Follow Camera");
    auto& virtualCamera = follow.AddComponent<Engine::VirtualCamera>();
    // Nine units up and 14 back from the car, aimed one unit above its origin.
    virtualCamera.SetFollowOffset({0.f, 9.f, -14.f});
    virtualCamera.SetLookAtOffset({0.f, 1.f, 0.f});
    virtualCamera.SetFieldOfView(55.f);
    follow.AddComponent<GameKit::NetworkVirtualCameraLocalPlayer>().SetCamera(&virtualCamera);
    // Without this the follow camera is not switched off here when the local car dies, and no
    // switch back to the overview takes place.
    if (overviewWhenOut) {
        follow.AddComponent<FollowWhileInPlay>(virtualCamera);
    }

    Engine::SceneObject& sun = world.CreateObject("Sun");
    auto& light = sun.AddComponent<Engine::Light>();
    light.SetType(Engine::LightType::Directional);
    light.SetIntensity(1.1f);
    // A directional light shines the same everywhere, so the rotation matters and no position is
    // set.
    sun.transform().SetRotation(Engine::Quaternion::Euler(50.f, -30.f, 0.f));
}

// Builds for players get no such object at all.
void CreateDebugSwitch(Engine::World& world) {
    if (Engine::Application::IsDevelopmentBuild()) {
        world.CreateObject("DebugManager").AddComponent<GameFramework::SimpleGame::DebugManager>();
    }
}

// Adds the play time to `hud` as a small text that shows in debug use alone.
void AddDebugPlayTime(Engine::World& world, Engine::Transform& hud) {
    // Without the switch (a build for players) it stays hidden.
    auto& time = MatchUi::AddText(world, hud, "Debug_PlayTime", {0.42f, 0.005f}, {0.58f, 0.04f}, 18,
                                  Engine::UI::TextAlignment::MiddleCenter);
    // The text must not catch touches or clicks meant for what lies below it.
    time.SetRaycastTarget(false);
    time.SetColor({0.75f, 0.78f, 0.85f, 0.8f});
    Engine::SceneObject& object = time.sceneObject();
    // Switched off while the components are added, so that none of them starts before
    // `textComponent` is set.
    object.SetActive(false);
    object.AddComponent<GameFramework::SimpleGame::Debug_PlayTime>().textComponent =
        Engine::Ref<Engine::UI::Text>(&time);
    object.AddComponent<GameFramework::SimpleGame::Debug_ActivateOnlyInDebug>();
    // Switched on last, with everything wired; from here Debug_ActivateOnlyInDebug decides whether
    // the text stays visible.
    object.SetActive(true);
}

}  // namespace Content::MatchSceneParts
