/*
 * Builds the on-screen stick and tap input of a match and, each frame, decides whether the stick
 * is drawn and where. Create makes the input objects, two round images under the HUD root and one
 * TouchControlsHud that holds references to them. OnFrame first updates touchInUse_ from this
 * frame's touches, keys and gamepad, then moves, sizes and tints the images from the joystick's
 * state. The flag is also readable through the static TouchInUse, which goes through the singleton
 * registry.
 */
#include "TouchControls.h"

#include <algorithm>
#include <cmath>

#include "core/SimpleSingleton.h"
#include "engine/Input.h"
#include "engine/Log.h"
#include "engine/SceneObject.h"
#include "input/TouchUtility.h"
#include "players/FingerTapSingleton.h"
#include "players/JoystickSingleton.h"
#include "players/NetworkPlayerController.h"
#include "players/platform/OnScreenJoystick.h"
#include "players/platform/ScreenTapDetector.h"
#include "render/Screen.h"
#include "render/Texture2D.h"
#include "ui/Canvas.h"
#include "ui/Image.h"
#include "ui/UIRect.h"

namespace Content {

namespace {

using Registry = GameKit::SimpleSingleton<TouchControlsHud>;

// Where the stick rests, in fractions of the screen, while no finger holds it.
constexpr Engine::Vector2 kRestingPlace{0.5f, 0.22f};

// A white disc (or a ring) with soft edges, tinted by the image's colour.
Engine::Texture2D& RoundTexture(Engine::World& world, bool ring) {
    constexpr int kSize = 64;
    auto& texture = world.CreateAsset<Engine::Texture2D>(kSize, kSize);
    // Pixel indices run from 0 to 63, so their midpoint is 31.5 and the disc comes out symmetric.
    const float centre = (kSize - 1) * 0.5f;
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            const float d =
                std::hypot(static_cast<float>(x) - centre, static_cast<float>(y) - centre) /
                (kSize * 0.5f);
            // d is the distance from the centre in units of half the texture size. Alpha stays 1
            // until d passes about 0.958 and reaches 0 at d = 1, so d = 0.98 gives 0.48.
            float alpha = std::clamp((1.f - d) * 24.f, 0.f, 1.f);
            if (ring) {
                // The inner edge fades the same way: clear up to d = 0.8, opaque from about 0.842.
                // Taking the minimum keeps the outer fade.
                alpha = std::min(alpha, std::clamp((d - 0.8f) * 24.f, 0.f, 1.f));
            }
            texture.SetPixel(x, y,
                             Engine::Color32{255, 255, 255,
                                             static_cast<std::uint8_t>(std::lround(alpha * 255))});
        }
    }
    texture.Apply();
    return texture;
}

// Mouse buttons are skipped, so a click doesn't hide the touch controls. The axes are compared
// with exactly zero, so the slightest reported deflection counts as gamepad use.
bool KeyOrPadPressed() {
    for (int i = static_cast<int>(Engine::KeyCode::A); i < static_cast<int>(Engine::KeyCode::Count);
         ++i) {
        const auto key = static_cast<Engine::KeyCode>(i);
        if (key == Engine::KeyCode::Mouse0 || key == Engine::KeyCode::Mouse1 ||
            key == Engine::KeyCode::Mouse2) {
            continue;
        }
        if (Engine::Input::GetKeyDown(key)) {
            return true;
        }
    }
    return Engine::Input::GetGamepadAxis(0) != 0.f || Engine::Input::GetGamepadAxis(1) != 0.f;
}

// Takes the nearest canvas, starting at the drawing itself and walking up the parents. A scale of
// zero or less becomes 1, because UpdateDrawing divides by the result.
float CanvasScale(const Engine::Transform& drawing) {
    for (const Engine::Transform* t = &drawing; t != nullptr; t = t->parent()) {
        if (const auto* canvas = t->sceneObject().GetComponent<Engine::UI::Canvas>()) {
            const float scale = canvas->scaleFactor();
            return scale > 0.f ? scale : 1.f;
        }
    }
    return 1.f;
}

}  // namespace

TouchControlsHud::TouchControlsHud(Engine::Transform& drawing, Engine::UI::UIRect& base,
                                   Engine::UI::UIRect& knob, Engine::UI::Image& baseImage,
                                   Engine::UI::Image& knobImage)
    : drawing_(drawing), base_(base), knob_(knob), baseImage_(baseImage), knobImage_(knobImage) {}

bool TouchControlsHud::TouchInUse() {
    const TouchControlsHud* hud = Registry::instance();
    return hud != nullptr && hud->touchInUse_;
}

// With 60 pixels per centimetre and a height of 1080, the candidates are 72 and 108, so the radius
// is 108.
float TouchControlsHud::StickRadius() {
    return std::max(1.2f * UniButton::TouchUtility::CentimetersToPixel(),
                    0.1f * static_cast<float>(Engine::Screen::height()));
}

void TouchControlsHud::OnCreate() {
    Registry::Register(*this, true);
    // touchInUse_ starts false, so the drawing starts hidden to match.
    if (Engine::Transform* drawing = drawing_.get()) {
        drawing->sceneObject().SetActive(false);
    }
}

void TouchControlsHud::OnDestroyed() {
    Registry::Unregister(*this);
}

void TouchControlsHud::UpdateUse() {
    bool began = false;
    for (int i = 0; i < Engine::Input::TouchCount(); ++i) {
        began = began || Engine::Input::GetTouch(i).phase == Engine::TouchPhase::Began;
    }
    // Only a touch that began this frame switches the controls on; a finger already resting on the
    // screen doesn't bring them back after a key hid them. When a touch and a key start in the
    // same frame, the touch wins.
    if (!touchInUse_ && began) {
        touchInUse_ = true;
        Engine::Log::Info("Input: touch controls shown");
    } else if (touchInUse_ && !began && KeyOrPadPressed()) {
        touchInUse_ = false;
        Engine::Log::Info("Input: touch controls hidden");
    }
}

void TouchControlsHud::UpdateDrawing() {
    Engine::Transform* drawing = drawing_.get();
    Engine::UI::UIRect* base = base_.get();
    Engine::UI::UIRect* knob = knob_.get();
    if (drawing == nullptr || base == nullptr || knob == nullptr) {
        return;
    }
    const GameKit::NetworkPlayerController* local = GameKit::NetworkPlayerController::localPlayer();
    // Without a living local player the stick is hidden, but touchInUse_ is kept, so it reappears
    // with the player and needs no new touch.
    const bool show = touchInUse_ && local != nullptr && !local->isDead();
    if (drawing->sceneObject().activeSelf() != show) {
        drawing->sceneObject().SetActive(show);
    }
    Engine::OnScreenJoystick* joystick = JoystickSingleton::Find();
    if (!show || joystick == nullptr) {
        return;
    }
    const float radius = StickRadius();
    // Set again on each drawn frame so that a changed screen size takes effect. The joystick and
    // the thumb offset below must share this radius.
    joystick->SetRadius(radius);
    joystick->Poll();
    // At least 1, since both sizes are divisors for the anchors below.
    const float width = std::max(1.f, static_cast<float>(Engine::Screen::width()));
    const float height = std::max(1.f, static_cast<float>(Engine::Screen::height()));
    Engine::Vector2 centre{kRestingPlace.x * width, kRestingPlace.y * height};
    Engine::Vector2 thumb = centre;
    if (joystick->isPressed()) {
        centre = joystick->origin();
        // The knob moves sideways only: a horizontal value of 0.5 with radius 108 puts it 54
        // pixels right of the origin.
        thumb = centre + Engine::Vector2{joystick->horizontal() * radius, 0.f};
    }
    const float scale = CanvasScale(*drawing);
    // Anchors are fractions, but sizes are in canvas units, so pixels are divided by the canvas
    // scale: radius 108 at scale 2 gives 108 units, drawn 216 pixels wide.
    const Engine::Vector2 baseSize{2.f * radius / scale, 2.f * radius / scale};
    base->SetAnchors({centre.x / width, centre.y / height}, {centre.x / width, centre.y / height});
    base->SetSizeDelta(baseSize);
    knob->SetAnchors({thumb.x / width, thumb.y / height}, {thumb.x / width, thumb.y / height});
    knob->SetSizeDelta(baseSize * 0.45f);
    const float alpha = joystick->isPressed() ? 0.85f : 0.4f;
    if (Engine::UI::Image* image = baseImage_.get()) {
        image->SetColor({1.f, 1.f, 1.f, alpha});
    }
    if (Engine::UI::Image* image = knobImage_.get()) {
        image->SetColor({1.f, 0.85f, 0.2f, alpha});
    }
}

void TouchControlsHud::OnFrame() {
    // Runs first so that a switch shows in the same frame.
    UpdateUse();
    UpdateDrawing();
}

namespace TouchControls {

void Create(Engine::World& world, Engine::Transform& hudRoot) {
    Engine::SceneObject& stickObject = world.CreateObject("TouchJoystickControl");
    auto& joystick = stickObject.AddComponent<Engine::OnScreenJoystick>();
    joystick.SetRadius(TouchControlsHud::StickRadius());
    stickObject.AddComponent<JoystickSingleton>().SetJoystickControl(&joystick);

    Engine::SceneObject& tapObject = world.CreateObject("ScreenTapControl");
    auto& tap = tapObject.AddComponent<Engine::ScreenTapDetector>();
    tapObject.AddComponent<FingerTapSingleton>().SetTapDetector(&tap);

    // Drawn only: pointers pass through to the screens.
    Engine::SceneObject& drawing = world.CreateObject("TouchJoystick", &hudRoot);
    // The discs are anchored by screen fractions, which holds only while this rect, and so
    // hudRoot, covers the whole screen.
    drawing.AddComponent<Engine::UI::UIRect>().Stretch();
    auto addDisc = [&world, &drawing](const char* name, bool ring) -> Engine::UI::Image& {
        Engine::SceneObject& object = world.CreateObject(name, &drawing.transform());
        auto& rect = object.AddComponent<Engine::UI::UIRect>();
        // A central pivot puts the middle of the disc, not a corner, on its anchor point.
        rect.SetPivot({0.5f, 0.5f});
        auto& image = object.AddComponent<Engine::UI::Image>();
        image.SetTexture(&RoundTexture(world, ring));
        image.SetRaycastTarget(false);
        return image;
    };
    Engine::UI::Image& base = addDisc("TouchJoystickBase", true);
    Engine::UI::Image& knob = addDisc("TouchJoystickKnob", false);
    // Placed beside the drawing, not under it, so that hiding the drawing doesn't deactivate the
    // component that must show it again.
    world.CreateObject("TouchControlsHud", &hudRoot)
        .AddComponent<TouchControlsHud>(
            drawing.transform(), *base.sceneObject().GetComponent<Engine::UI::UIRect>(),
            *knob.sceneObject().GetComponent<Engine::UI::UIRect>(), base, knob);
}

}  // namespace TouchControls

}  // namespace Content
