#include "AdsScreens.h"

#include "MatchUi.h"

#include <fmt/format.h>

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
    void OnCreate() override {
        Apply();
        change_ = Engine::ScopedConnection<>(RemoteConfigVolteka::onChange, [] { Apply(); });
    }

private:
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
    BreakScreen(Engine::SceneObject& panel, Engine::UI::Text& title, Engine::UI::Text& countdown,
                Engine::UI::Button& close)
        : panel_(&panel), title_(&title), countdown_(&countdown), close_(&close) {}

    void OnCreate() override {
        if (Engine::UI::Button* close = close_.get()) {
            click_ = Engine::ScopedConnection<>(close->onClick(), [] { Publisher::CloseBreak(); });
        }
    }

    void OnFrame() override {
        Engine::SceneObject* panel = panel_.get();
        if (panel == nullptr) {
            return;
        }
        const std::optional<Publisher::BreakView>& view = Publisher::CurrentBreak();
        const bool show = view.has_value();
        if (panel->activeSelf() != show) {
            panel->SetActive(show);
            Engine::UI::EventSystem* events = Engine::UI::EventSystem::Current();
            if (events != nullptr && show && close_.get() != nullptr) {
                events->SetSelectedObject(&close_.get()->sceneObject());
            } else if (events != nullptr && !show) {
                events->SelectDefault();
            }
        }
        if (show) {
            Refresh(*view);
        }
    }

private:
    void Refresh(const Publisher::BreakView& view) {
        Engine::UI::Text* title = title_.get();
        Engine::UI::Text* countdown = countdown_.get();
        if (title == nullptr || countdown == nullptr) {
            return;
        }
        switch (view.kind) {
            case Publisher::BreakKind::Rewarded:
                title->SetText(Localised("Ad_SponsoredBreak"));
                countdown->SetText(
                    Replace0(Localised("Ad_RewardIn"), std::to_string(view.SecondsLeft())));
                break;
            case Publisher::BreakKind::Interstitial:
                title->SetText(Localised("Ad_Interstitial"));
                countdown->SetText(std::to_string(view.SecondsLeft()));
                break;
            case Publisher::BreakKind::PrivacySettings:
                title->SetText(Localised("Button_PrivacySettings"));
                countdown->SetText(Localised("Ad_PrivacyText"));
                break;
        }
    }

    Engine::Ref<Engine::SceneObject> panel_;
    Engine::Ref<Engine::UI::Text> title_;
    Engine::Ref<Engine::UI::Text> countdown_;
    Engine::Ref<Engine::UI::Button> close_;
    Engine::ScopedConnection<> click_;
};

}  // namespace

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
    title.SetRaycastTarget(false);
    auto& countdown = AddText(world, panel.transform(), "Break_Countdown", {0.1f, 0.42f},
                              {0.9f, 0.6f}, 40, TextAlignment::MiddleCenter);
    countdown.SetRaycastTarget(false);
    auto& close = AddButton(world, panel.transform(), "Break_Close", {0.4f, 0.2f}, {0.6f, 0.3f},
                            "Button_Close");
    panel.SetActive(false);
    world.CreateObject("BreakScreen", &canvas.transform())
        .AddComponent<BreakScreen>(panel, title, countdown, close);
}

}  // namespace Content::AdsScreens
