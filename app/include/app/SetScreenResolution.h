#pragma once

#include <unordered_map>

#include "engine/Component.h"
#include "engine/Object.h"
#include "engine/Vector.h"
#include "ui/Canvas.h"

namespace UniApplication {

// Renders below the screen's size: the screen height times `percent`, held within
// `minScreenHeight`..`maxScreenHeight`, the width following the screen's shape. One instance per
// run (a second one warns and removes its object); it survives scene loads. On the desktop the
// screen is the window: a resized window, or a new percent, is applied again at once. Canvases of
// a constant pixel size are scaled down alike, so the UI keeps its size on the window.
class SetScreenResolution : public Engine::Component {
public:
    float percent = 0.75f;
    int maxScreenHeight = 1920;
    int minScreenHeight = 480;
    // The screen height before the change; 0 until it was made.
    float oldScreenHeight = 0.f;
    bool screenResolutionChanged = false;

    static SetScreenResolution* instance();
    // The instance's EffectiveScreenScaleDown(); 1 without an instance.
    static float DownScalingPercent();
    // The render height over the screen height once changed, else 1.
    float EffectiveScreenScaleDown() const;
    float Percent() const { return percent; }
    // Applied at once when the instance has made its change.
    void SetPercent(float value);

    // The render size for a screen of `width` x `height`; never above the screen's own size.
    static Engine::Vector2Int ScaledSize(int width, int height, float percent, int minHeight,
                                         int maxHeight);

    void OnCreate() override;
    void OnFrame() override;
    void OnLateFrame() override;
    void OnDestroyed() override;

private:
    void Apply();
    void ScaleCanvases(float scale);

    struct CanvasScale {
        Engine::Ref<Engine::UI::Canvas> canvas;
        float own = 1.f;  // the factor the canvas was given
        float set = 0.f;  // the factor last set here
    };
    Engine::Vector2Int appliedFor_{0, 0};
    std::unordered_map<Engine::InstanceId, CanvasScale> canvases_;
    bool registered_ = false;
};

}  // namespace UniApplication
