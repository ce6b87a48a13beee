/*
 * Connects the publisher SDK to the game by polling rather than by being told: each frame
 * BreakScreen reads Publisher::CurrentBreak() and makes a modal panel match it. StartSdk resets
 * the SDK and settles who answers advertisements, CreateAdsServices builds objects that outlive
 * scene loads, and CreateBreakScreen builds the panel for one scene. Clicks travel the other way,
 * as a request to the SDK, and the panel goes only once the SDK reports no break. The SDK
 * therefore holds the one record of whether a break is on, and a newly built screen picks up a
 * break already under way.
 */
#include "AdsScreens.h"

#include "MatchUi.h"
#include "PolledTextToken.h"

#include <fmt/format.h>

#include <optional>

#include "ads/AdsCallerSelector.h"
#include "ads/AdsManager.h"
#include "ads/FizzloSDKAdsCaller.h"
#include "ads/PrivacyManager.h"
#include "config/RemoteConfigVolteka.h"
#include "engine/Application.h"
#include "engine/Log.h"
#include "publisher/PublisherSdk.h"
#include "publisher/SdkClock.h"
#include "ui/Canvas.h"
#include "ui/EventSystem.h"
#include "ui/Image.h"
#include "ui/InputCapture.h"

namespace Content::AdsScreens {

namespace {

using Engine::UI::TextAlignment;
using namespace Content::MatchUi;

// The remote configuration's pacing, whenever it changes.
class RemotePacing : public Engine::Component {
public:
    // Applying once here covers settings that arrived before this component existed; the
    // subscription covers the later changes.
    void OnCreate() override {
        Apply();
        change_ = Engine::ScopedConnection<>(RemoteConfigVolteka::onChange, [] { Apply(); });
    }

private:
    // Without settings the SDK's current pacing is left as it is, rather than being set to zero.
    static void Apply() {
        if (const RemoteConfigVolteka::Settings* settings = RemoteConfigVolteka::GetSettings()) {
            Publisher::SetInterstitialPacingSeconds(
                static_cast<float>(settings->InterstitialPacingSeconds));
        }
    }

    Engine::ScopedConnection<> change_;
};

// Mirrors the SDK's break: shown while there is one, its texts following the countdown, the
// Close button focused so Return or a gamepad's A closes it.
class BreakScreen : public Engine::Component {
public:
    // Holds the widgets through Refs because it sits beside the panel, not inside it, and either
    // may be destroyed first when a scene closes. Sitting outside also keeps its polling
    // independent of the panel it switches off.
    BreakScreen(Engine::SceneObject& panel, Engine::UI::Text& title, Engine::UI::Text& countdown,
                Engine::UI::Text& seconds, Engine::UI::Text& info, Engine::UI::Button& close)
        : panel_(&panel),
          title_(&title),
          countdown_(&countdown),
          seconds_(&seconds),
          info_(&info),
          close_(&close) {}

    void OnCreate() override {
        if (Engine::UI::Button* close = close_.get()) {
            // The click only asks the SDK to end the break. Hiding the panel here as well would
            // put it at odds with CurrentBreak(), which OnFrame follows.
            clickToken_ = close->onClick().Add([] { Publisher::CloseBreak(); });
        }
    }

    // The button may go first when the scene closes: only a live one is unsubscribed.
    void OnDestroyed() override {
        if (Engine::UI::Button* close = close_.get()) {
            close->onClick().Remove(clickToken_);
        }
    }

    void OnFrame() override {
        Engine::SceneObject* panel = panel_.get();
        if (panel == nullptr) {
            return;
        }
        const std::optional<Publisher::BreakView>& view = Publisher::CurrentBreak();
        const bool show = view.has_value();
        // Activation and focus change only when a break starts or ends. Setting the focus on every
        // frame would undo any selection made while the panel is up.
        if (panel->activeSelf() != show) {
            panel->SetActive(show);
            Engine::UI::EventSystem* events = Engine::UI::EventSystem::Current();
            if (events != nullptr && show && close_.get() != nullptr) {
                events->SetSelectedObject(&close_.get()->sceneObject());
            } else if (events != nullptr && !show) {
                // Close is hidden along with the panel, so the focus must go back to something on
                // the screen beneath.
                events->SelectDefault();
            }
        }
        if (show) {
            Refresh(*view);
        }
    }

private:
    // Runs every frame of a break. The three middle texts share one rectangle and exactly one is
    // active for each kind; the title changes only with the kind.
    void Refresh(const Publisher::BreakView& view) {
        Engine::UI::Text* title = title_.get();
        Engine::UI::Text* countdown = countdown_.get();
        Engine::UI::Text* seconds = seconds_.get();
        Engine::UI::Text* info = info_.get();
        // The texts are destroyed together with the scene's canvas, so one missing text means the
        // screen is going and the whole update is dropped.
        if (title == nullptr || countdown == nullptr || seconds == nullptr || info == nullptr) {
            return;
        }
        countdown->sceneObject().SetActive(view.kind == Publisher::BreakKind::Rewarded);
        seconds->sceneObject().SetActive(view.kind == Publisher::BreakKind::Interstitial);
        info->sceneObject().SetActive(view.kind == Publisher::BreakKind::PrivacySettings);
        // The interstitial card shows the bare number, so it is written here each frame. The
        // rewarded countdown is a translated sentence that takes its number from the polled token
        // instead.
        if (view.kind == Publisher::BreakKind::Interstitial) {
            seconds->SetText(std::to_string(view.SecondsLeft()));
        }
        // The kind is remembered after a break ends, so two rewarded breaks in a row label the
        // title once, while rewarded followed by interstitial labels it twice. It starts empty, so
        // the first break is labelled whatever its kind.
        if (shownKind_ == view.kind) {
            return;
        }
        shownKind_ = view.kind;
        switch (view.kind) {
            case Publisher::BreakKind::Rewarded:
                Relabel(*title, "Ad_SponsoredBreak");
                break;
            case Publisher::BreakKind::Interstitial:
                Relabel(*title, "Ad_Interstitial");
                break;
            case Publisher::BreakKind::PrivacySettings:
                Relabel(*title, "Button_PrivacySettings");
                break;
        }
    }

    Engine::Ref<Engine::SceneObject> panel_;
    Engine::Ref<Engine::UI::Text> title_;
    Engine::Ref<Engine::UI::Text> countdown_;
    Engine::Ref<Engine::UI::Text> seconds_;
    Engine::Ref<Engine::UI::Text> info_;
    std::optional<Publisher::BreakKind> shownKind_;
    Engine::Ref<Engine::UI::Button> close_;
    Engine::Event<>::Token clickToken_ = 0;
};

}  // namespace

// The reset comes first and happens even when the value is then refused, so after a false result
// the SDK has been restarted but no viewer was set here.
bool StartSdk(const std::string& viewer) {
    Publisher::Reset();
    if (viewer.empty()) {
        Publisher::SetViewer(Engine::Application::IsHeadless() ? Publisher::Viewer::Unavailable
                                                               : Publisher::Viewer::Player);
        return true;
    }
    const std::optional<Publisher::Viewer> parsed = Publisher::ParseViewer(viewer);
    if (!parsed) {
        return false;
    }
    Publisher::SetViewer(*parsed);
    return true;
}

// Each facade is a root object kept across scene loads, with its SDK caller on a child object.
// Call it once per run: nothing here checks for existing managers.
void CreateAdsServices(Engine::World& world) {
    Engine::SceneObject& ads = world.CreateObject("AdsManager");
    ads.AddComponent<UniAds::AdsManager>();
    ads.AddComponent<Publisher::SdkClock>();
    ads.AddComponent<RemotePacing>();
    world.DontDestroyOnLoad(ads);
    // Created after the manager, so the selector finds it.
    Engine::SceneObject& caller = world.CreateObject("FizzloSDKAdsCaller", &ads.transform());
    caller.AddComponent<FizzloGameKit::FizzloSDKAdsCaller>();
    caller.AddComponent<UniAds::AdsCallerSelector_Always>();

    Engine::SceneObject& privacy = world.CreateObject("PrivacyManager");
    privacy.AddComponent<UniPrivacy::PrivacyManager>();
    world.DontDestroyOnLoad(privacy);
    world.CreateObject("FizzloSDKPrivacyCaller", &privacy.transform())
        .AddComponent<FizzloGameKit::FizzloSDKPrivacyCaller>();
}

// Widget rectangles are fractions of the panel measured from the bottom left, so at the 1280 by
// 720 reference size Close is 256 units wide and 72 high.
void CreateBreakScreen(Engine::World& world) {
    // Over the HUD and the menu, under the loading screen.
    Engine::SceneObject& canvas = Engine::UI::CreateCanvasObject(world, "BreakCanvas", 30);
    canvas.GetComponent<Engine::UI::Canvas>()->SetReferenceResolution({1280.f, 720.f});
    Engine::SceneObject& panel =
        AddPanel(world, canvas.transform(), "Break", {0.f, 0.f}, {1.f, 1.f});
    auto* backing = panel.GetComponent<Engine::UI::Image>();
    backing->SetColor({0.02f, 0.02f, 0.05f, 0.97f});
    // Modal: every pointer and key goes to the break.
    backing->SetRaycastTarget(true);
    panel.AddComponent<Engine::UI::InputCapture>();
    auto& title = AddText(world, panel.transform(), "Break_Title", {0.1f, 0.62f}, {0.9f, 0.8f}, 56,
                          TextAlignment::MiddleCenter);
    title.SetColor({1.f, 0.78f, 0.25f, 1.f});
    // Texts let the pointer through, so that hits land on the backing or on Close.
    title.SetRaycastTarget(false);
    // Polled outside the panel, so the countdown has its value the frame the break shows.
    auto& secondsLeft = world.CreateObject("Break_SecondsLeft", &canvas.transform())
                            .AddComponent<PolledTextToken>([] {
                                // Between breaks there is no view to read, so the token yields an
                                // empty text.
                                const std::optional<Publisher::BreakView>& view =
                                    Publisher::CurrentBreak();
                                return view ? std::to_string(view->SecondsLeft()) : std::string();
                            });
    auto& countdown = AddFormatted(world, panel.transform(), "Break_Countdown", {0.1f, 0.42f},
                                   {0.9f, 0.6f}, 40, TextAlignment::MiddleCenter, "Ad_RewardIn",
                                   {Engine::Ref<GameKit::TextToken>(&secondsLeft)});
    countdown.SetRaycastTarget(false);
    auto& seconds = AddText(world, panel.transform(), "Break_Seconds", {0.1f, 0.42f}, {0.9f, 0.6f},
                            40, TextAlignment::MiddleCenter);
    seconds.SetRaycastTarget(false);
    auto& info = AddLabel(world, panel.transform(), "Break_Info", {0.1f, 0.42f}, {0.9f, 0.6f}, 40,
                          TextAlignment::MiddleCenter, "Ad_PrivacyText");
    info.SetRaycastTarget(false);
    auto& close = AddButton(world, panel.transform(), "Break_Close", {0.4f, 0.2f}, {0.6f, 0.3f},
                            "Button_Close");
    // Hidden only after its children are built. Starting inactive also makes the first frame that
    // finds a break count as a change, which is what gives Close the focus.
    panel.SetActive(false);
    world.CreateObject("BreakScreen", &canvas.transform())
        .AddComponent<BreakScreen>(panel, title, countdown, seconds, info, close);
}

}  // namespace Content::AdsScreens
