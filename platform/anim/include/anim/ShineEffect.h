#pragma once

#include "engine/Component.h"
#include "engine/Geometry.h"
#include "engine/Object.h"

namespace Engine::UI {
class Image;
}

namespace Engine {

// Sweeps a highlight over the UI image of its object: over `duration` seconds of game time the
// sweep location runs from 0 to 1 and the image colour is lifted towards `highlight` while the
// sweep crosses it, then restored.
class ShineEffect : public Component {
public:
    float duration = 1.f;
    Color highlight = Color::white();
    // Strongest lift, reached half-way through the sweep.
    float brightness = 0.6f;

    // Starts the sweep from its beginning (again when already playing).
    void Play();
    void Stop();
    bool isPlaying() const { return playing_; }
    // Where the sweep is, 0 to 1.
    float location() const { return location_; }
    // Lift of the image colour now, 0 to `brightness`.
    float intensity() const;

    void OnFrame() override;
    void OnDisable() override;

private:
    void Apply() const;

    Ref<UI::Image> image_;
    Color baseColor_{};
    float location_ = 0;
    bool playing_ = false;
};

}  // namespace Engine
