/*
 * Shows a button's pressed state on something visible. The base turns the button's down and up
 * events into SetDown and SetUp, and the variants supply the change: which objects are active, or
 * a material, colour or texture. Enabling fills in a default target, draws the current state and
 * subscribes; disabling unsubscribes. A positive downDelay postpones the down look, with the frame
 * step counting the wait and an up event cancelling it. Variants that alter a material's colour or
 * texture do so on a copy, leaving the shared material as it was.
 */
#include "input/ButtonRenderer.h"

#include "engine/SceneObject.h"
#include "engine/Time.h"
#include "input/Button.h"
#include "render/Material.h"
#include "render/Renderer.h"
#include "ui/Image.h"
#include "ui/Text.h"

namespace UniButton {

void ButtonRenderer::StartWait() {
    waitForDown_ = true;
    waitTimeRemainingBeforeDown_ = downDelay;
}

// Draws the button's present state first, then subscribes to its changes. Without a button it
// returns early and leaves an earlier subscription as it is.
void ButtonRenderer::Initialize() {
    Button* target = button.get();
    if (target == nullptr) {
        return;
    }
    // A disabled button leaves the look as it stands, but the subscription below is still made, so
    // its later events are drawn.
    if (target->enabled()) {
        // A button already held at this point gets the same delay as a fresh press.
        if (target->Pressed() && downDelay > 0.f) {
            StartWait();
        } else {
            waitForDown_ = false;
            if (target->Pressed()) {
                SetDown();
            } else {
                SetUp();
            }
        }
    }
    // Listening once, however often it is enabled.
    Terminate();
    // Kept apart from button, which may refer to another one by the time the tokens have to be
    // handed back.
    listened_ = target;
    upToken_ = target->onUp.Add([this] { OnUp(); });
    downToken_ = target->onDown.Add([this] { OnDown(); });
}

// A second call does nothing, because the first one empties the reference. If the button no longer
// exists, only the fields here are reset.
void ButtonRenderer::Terminate() {
    if (Button* target = listened_.get()) {
        target->onUp.Remove(upToken_);
        target->onDown.Remove(downToken_);
    }
    listened_.Reset();
    upToken_ = 0;
    downToken_ = 0;
}

void ButtonRenderer::OnDown() {
    if (downDelay > 0.f) {
        StartWait();
    } else {
        waitForDown_ = false;
        SetDown();
    }
}

// Clearing the flag drops a press that is still waiting, so a tap shorter than downDelay never
// shows the down look.
void ButtonRenderer::OnUp() {
    waitForDown_ = false;
    SetUp();
}

// Counts the wait down and shows the down look once it is used up. With downDelay 0.1 and steps of
// 0.04 the rest goes 0.06, 0.02, -0.02, so the third step calls SetDown.
void ButtonRenderer::Step(float deltaTime) {
    if (!waitForDown_) {
        return;
    }
    waitTimeRemainingBeforeDown_ -= deltaTime;
    if (waitTimeRemainingBeforeDown_ <= 0.f) {
        waitForDown_ = false;
        SetDown();
    }
}

void ButtonRenderer::OnEnable() {
    // Must come before Initialize, which may draw at once and needs the target by then.
    TakeDefaultTarget();
    if (button.get() != nullptr) {
        Initialize();
    }
}

void ButtonRenderer::OnDisable() {
    Terminate();
}

void ButtonRenderer::OnFrame() {
    Step(Engine::Time::deltaTime());
}

namespace {

void SetActive(const std::vector<Engine::Ref<Engine::SceneObject>>& objects, bool active) {
    for (const auto& ref : objects) {
        // References whose object is gone are passed over.
        if (Engine::SceneObject* object = ref.get()) {
            object->SetActive(active);
        }
    }
}

// With keepAlpha the colour takes on the given alpha, which callers read from the target: red with
// alpha 1 on an image at 0.3 gives red at 0.3. Fades made elsewhere thus survive a state change.
Engine::Color WithAlpha(Engine::Color color, bool keepAlpha, float alpha) {
    if (keepAlpha) {
        color.a = alpha;
    }
    return color;
}

}  // namespace

// Switching off comes before switching on, so an object in both lists ends up active; SetDown
// keeps the same order.
void ButtonRenderer_ObjectActivation::SetUp() {
    SetActive(activateOnDown, false);
    SetActive(activateOnUp, true);
}

void ButtonRenderer_ObjectActivation::SetDown() {
    SetActive(activateOnUp, false);
    SetActive(activateOnDown, true);
}

void ButtonRenderer_Material::TakeDefaultTarget() {
    // A renderer that was assigned by hand is kept.
    if (buttonRenderer.IsEmpty()) {
        buttonRenderer = sceneObject().GetComponent<Engine::Renderer>();
    }
}

void ButtonRenderer_Material::SetUp() {
    if (Engine::Renderer* renderer = buttonRenderer.get()) {
        renderer->SetSharedMaterial(up.get());
    }
}

void ButtonRenderer_Material::SetDown() {
    if (Engine::Renderer* renderer = buttonRenderer.get()) {
        renderer->SetSharedMaterial(down.get());
    }
}

void ButtonRenderer_MaterialColor::TakeDefaultTarget() {
    if (spriteRenderer.IsEmpty()) {
        spriteRenderer = sceneObject().GetComponent<Engine::Renderer>();
    }
}

void ButtonRenderer_MaterialColor::Apply(Engine::Color color) {
    Engine::Renderer* renderer = spriteRenderer.get();
    if (renderer == nullptr) {
        return;
    }
    // The copy is made on the first call and reused afterwards. A renderer without a material is
    // left alone, and the next call tries again.
    if (copy_.get() == nullptr) {
        const Engine::Material* shared = renderer->sharedMaterial();
        if (shared == nullptr) {
            return;
        }
        Engine::Material& copy = shared->Copy(world());
        copy_ = &copy;
        // The renderer has to use the copy, or the colour set below would not show on it.
        renderer->SetSharedMaterial(&copy);
    }
    Engine::Material* material = copy_.get();
    // The alpha comes from the copy, so it is the one this renderer shows now.
    material->SetColor(WithAlpha(color, dontControlAlpha, material->color().a));
}

void ButtonRenderer_SpriteColor::TakeDefaultTarget() {
    if (spriteRenderer.IsEmpty()) {
        spriteRenderer = sceneObject().GetComponent<Engine::UI::Image>();
    }
}

void ButtonRenderer_SpriteColor::Apply(Engine::Color color) {
    if (Engine::UI::Image* image = spriteRenderer.get()) {
        image->SetColor(WithAlpha(color, dontControlAlpha, image->color().a));
    }
}

void ButtonRenderer_SpriteTexture::TakeDefaultTarget() {
    if (spriteRenderer.IsEmpty()) {
        spriteRenderer = sceneObject().GetComponent<Engine::UI::Image>();
    }
}

void ButtonRenderer_SpriteTexture::SetSprite(Engine::Object* sprite) {
    if (Engine::UI::Image* image = spriteRenderer.get()) {
        image->SetTexture(sprite);
    }
}

void ButtonRenderer_TextColor::TakeDefaultTarget() {
    if (textMesh.IsEmpty()) {
        textMesh = sceneObject().GetComponent<Engine::UI::Text>();
    }
}

void ButtonRenderer_TextColor::Apply(Engine::Color color) {
    if (Engine::UI::Text* text = textMesh.get()) {
        text->SetColor(WithAlpha(color, dontControlAlpha, text->color().a));
    }
}

void ButtonRenderer_Texture::TakeDefaultTarget() {
    if (spriteRenderer.IsEmpty()) {
        spriteRenderer = sceneObject().GetComponent<Engine::Renderer>();
    }
}

void ButtonRenderer_Texture::SetSprite(Engine::Texture2D* texture) {
    Engine::Renderer* renderer = spriteRenderer.get();
    if (renderer == nullptr) {
        return;
    }
    // Same scheme as for the material colour: one copy on first use, so that the new texture does
    // not spread to other renderers of the shared material.
    if (copy_.get() == nullptr) {
        const Engine::Material* shared = renderer->sharedMaterial();
        if (shared == nullptr) {
            return;
        }
        Engine::Material& copy = shared->Copy(world());
        copy_ = &copy;
        renderer->SetSharedMaterial(&copy);
    }
    copy_->SetMainTexture(texture);
}

}  // namespace UniButton
