/*
 * Serves the render scale and the frame-rate display option, reading an in-memory override first
 * and the stored setting otherwise. Storing a value drops its override, so the new choice shows at
 * once. A changed scale is pushed to the live resolution component, while the frame-rate option is
 * polled in late frames by a component beside the panel. The two building functions at the end
 * create the objects that carry these options out.
 */
#include "app/DisplayOptions.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>
#include <string>

#include "app/FrameInfoText.h"
#include "app/SetScreenResolution.h"
#include "engine/Log.h"
#include "engine/SceneObject.h"
#include "engine/Settings.h"
#include "ui/Image.h"
#include "ui/Text.h"
#include "ui/UIRect.h"

namespace App {

namespace {

// Empty means the stored setting decides. Overrides live only in memory and are not written to the
// settings.
std::optional<float> renderScaleOverride;
std::optional<bool> showFpsOverride;

// std::clamp hands a NaN straight back, so non-finite input is caught first; infinity therefore
// gives the default, not the maximum.
float ClampScale(float scale) {
    return std::isfinite(scale) ? std::clamp(scale, kMinRenderScale, kMaxRenderScale)
                                : kDefaultRenderScale;
}

// With no live instance nothing is pushed; InstallScreenResolution reads the scale itself when it
// creates one.
void ApplyRenderScale() {
    if (UniApplication::SetScreenResolution* current =
            UniApplication::SetScreenResolution::instance()) {
        current->SetPercent(RenderScale());
    }
}

// Keeps the frame-rate panel up exactly while the option is on, whoever changes it.
class ShowWhileFpsOn : public Engine::Component {
public:
    explicit ShowWhileFpsOn(Engine::SceneObject& panel) : panel_(&panel) {}

    void OnCreate() override { Follow(); }
    void OnLateFrame() override { Follow(); }

private:
    void Follow() {
        Engine::SceneObject* panel = panel_.get();
        const bool show = ShowFps();
        // The reference yields null once the panel is gone, and SetActive is called just on a
        // change of state.
        if (panel != nullptr && panel->activeSelf() != show) {
            panel->SetActive(show);
        }
    }

    Engine::Ref<Engine::SceneObject> panel_;
};

Engine::SceneObject& Place(Engine::SceneObject& parent, const char* name, Engine::Vector2 min,
                           Engine::Vector2 max) {
    Engine::SceneObject& object = parent.world().CreateObject(name, &parent.transform());
    auto& rect = object.AddComponent<Engine::UI::UIRect>();
    rect.SetAnchors(min, max);
    rect.SetOffsetMin({0.f, 0.f});
    rect.SetOffsetMax({0.f, 0.f});
    return object;
}

}  // namespace

float RenderScale() {
    if (renderScaleOverride) {
        return *renderScaleOverride;
    }
    const float stored = Engine::Settings::GetFloat(kRenderScaleKey, kDefaultRenderScale);
    // An out-of-range stored value is replaced, not clamped: 0.3 in the settings renders at 1,
    // while SetRenderScale(0.3) stores 0.5. The setting itself stays as it was, so each later read
    // warns again.
    if (!std::isfinite(stored) || stored < kMinRenderScale || stored > kMaxRenderScale) {
        Engine::Log::Warning("Settings: " + std::string(kRenderScaleKey) + " holds " +
                             std::to_string(stored) + ", not a scale of 0.5..1: rendering at 1");
        return kDefaultRenderScale;
    }
    return stored;
}

void SetRenderScale(float scale) {
    Engine::Settings::SetFloat(kRenderScaleKey, ClampScale(scale));
    // The override has to go before the push, because ApplyRenderScale asks RenderScale, which
    // would still answer with the overridden value.
    renderScaleOverride.reset();
    ApplyRenderScale();
}

bool ShowFps() {
    if (showFpsOverride) {
        return *showFpsOverride;
    }
    return Engine::Settings::GetInt(kShowFpsKey, 0) != 0;
}

// Nothing is pushed here: ShowWhileFpsOn picks the new value up at its next late frame.
void SetShowFps(bool show) {
    Engine::Settings::SetInt(kShowFpsKey, show ? 1 : 0);
    showFpsOverride.reset();
}

void OverrideRenderScale(float scale) {
    renderScaleOverride = ClampScale(scale);
    ApplyRenderScale();
}

void OverrideShowFps(bool show) {
    showFpsOverride = show;
}

void ClearOverrides() {
    renderScaleOverride.reset();
    showFpsOverride.reset();
    ApplyRenderScale();
}

// An instance that belongs to another world does not count, and a new one is made for this world.
void InstallScreenResolution(Engine::World& world) {
    if (UniApplication::SetScreenResolution* current =
            UniApplication::SetScreenResolution::instance();
        current != nullptr && &current->world() == &world) {
        current->SetPercent(RenderScale());
        return;
    }
    Engine::SceneObject& object = world.CreateObject("ScreenResolution");
    auto& resolution = object.AddComponent<UniApplication::SetScreenResolution>();
    // Works whether or not OnCreate has run by now: SetPercent re-applies a size already set, and
    // otherwise just stores the value for OnCreate to use.
    resolution.SetPercent(RenderScale());
}

void AddFrameInfo(Engine::SceneObject& canvas) {
    Engine::SceneObject& root = Place(canvas, "FrameInfo", {0.8f, 0.002f}, {0.995f, 0.038f});
    Engine::SceneObject& panel = Place(root, "FrameInfoPanel", {0.f, 0.f}, {1.f, 1.f});
    auto& backing = panel.AddComponent<Engine::UI::Image>();
    backing.SetColor({0.05f, 0.07f, 0.12f, 0.7f});
    backing.SetRaycastTarget(false);
    Engine::SceneObject& label = Place(panel, "FrameInfoText", {0.04f, 0.f}, {0.96f, 1.f});
    auto& text = label.AddComponent<Engine::UI::Text>();
    text.SetFontSize(20);
    text.SetAlignment(Engine::UI::TextAlignment::MiddleRight);
    text.SetColor({1.f, 1.f, 1.f, 1.f});
    text.SetRaycastTarget(false);
    auto& info = root.AddComponent<GameKit::FrameInfoText>();
    info._text = Engine::Ref<Engine::UI::Text>(&text);
    // The player wants the true rate, also when the loop is stepped at a fixed frame time.
    info.SetClock([] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    });
    // Sits on the root and not on the panel it switches, so hiding the panel leaves this
    // component's own object active.
    root.AddComponent<ShowWhileFpsOn>(panel);
}

}  // namespace App
