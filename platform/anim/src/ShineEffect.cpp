/*
 * Flashes the object's image towards highlight and back once. Play starts location_ at 0, OnFrame
 * moves it to 1 over duration, and Stop puts baseColor_ back.
 */
#include "anim/ShineEffect.h"

#include <cmath>
#include <numbers>

#include "engine/SceneObject.h"
#include "engine/Time.h"
#include "ui/Image.h"

namespace Engine {

void ShineEffect::Play() {
    // The colour is read only when idle: during a run the image holds a lifted colour, which would
    // then become the base.
    if (!playing_) {
        image_ = sceneObject().GetComponent<UI::Image>();
        if (UI::Image* image = image_.get()) {
            baseColor_ = image->color();
        }
    }
    location_ = 0.f;
    playing_ = true;
    Apply();
}

void ShineEffect::Stop() {
    if (!playing_) {
        return;
    }
    playing_ = false;
    location_ = 0.f;
    if (UI::Image* image = image_.get()) {
        image->SetColor(baseColor_);
    }
}

float ShineEffect::intensity() const {
    if (!playing_) {
        return 0.f;
    }
    // Half a sine wave: 0 at both ends and full brightness at location_ 0.5.
    return brightness * std::sin(std::numbers::pi_v<float> * location_);
}

void ShineEffect::OnFrame() {
    if (!playing_) {
        return;
    }
    location_ += duration > 0.f ? Time::deltaTime() / duration : 1.f;
    if (location_ >= 1.f) {
        Stop();
        // Set after Stop, which resets it to 0, so a finished run reads 1 and an interrupted one
        // 0.
        location_ = 1.f;
        return;
    }
    Apply();
}

void ShineEffect::OnDisable() {
    Stop();
}

void ShineEffect::Apply() const {
    UI::Image* image = image_.get();
    if (image == nullptr) {
        return;
    }
    Color lifted = Color::LerpUnclamped(baseColor_, highlight, intensity());
    lifted.a = baseColor_.a;
    image->SetColor(lifted);
}

}  // namespace Engine
