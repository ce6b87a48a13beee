#pragma once

#include <vector>

#include "engine/Component.h"
#include "engine/Object.h"
#include "engine/Transform.h"
#include "engine/World.h"

namespace Engine {
class Texture2D;
namespace UI {
class Image;
class UIRect;
}  // namespace UI
}  // namespace Engine

// The touch controls of a match: the on-screen stick over the whole screen (it takes the first
// finger that goes down and steers by that finger's sideways travel) and a tap anywhere to
// jump, drawn in the HUD while touch is in use. The first finger on the screen switches the HUD
// to them; a key or a gamepad press switches back.
namespace Content::TouchControls {

// The stick, the tap detector and their singletons, and the drawing under `hudRoot`.
void Create(Engine::World& world, Engine::Transform& hudRoot);

}  // namespace Content::TouchControls

namespace Content {

class TouchControlsHud : public Engine::Component {
public:
    TouchControlsHud(Engine::Transform& drawing, Engine::UI::UIRect& base, Engine::UI::UIRect& knob,
                     Engine::UI::Image& baseImage, Engine::UI::Image& knobImage);

    // The live instance's choice; false without one.
    static bool TouchInUse();
    bool touchInUse() const { return touchInUse_; }
    // Pixels of the stick's full deflection: 1.2 cm, and at least a tenth of the screen height.
    static float StickRadius();

    void OnCreate() override;
    void OnDestroyed() override;
    void OnFrame() override;

private:
    void UpdateUse();
    void UpdateDrawing();

    Engine::Ref<Engine::Transform> drawing_;
    Engine::Ref<Engine::UI::UIRect> base_;
    Engine::Ref<Engine::UI::UIRect> knob_;
    Engine::Ref<Engine::UI::Image> baseImage_;
    Engine::Ref<Engine::UI::Image> knobImage_;
    bool touchInUse_ = false;
};

}  // namespace Content
