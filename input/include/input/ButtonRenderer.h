#pragma once

#include <vector>

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Geometry.h"
#include "engine/Object.h"
#include "render/Texture2D.h"

namespace Engine {
class Material;
class Renderer;
class SceneObject;

namespace UI {
class Image;
class Text;
}  // namespace UI
}  // namespace Engine

namespace UniButton {

class Button;

// Shows a button's up and down states, the down one optionally only after downDelay seconds (a
// shorter tap never shows it). It listens to its button while enabled.
class ButtonRenderer : public Engine::Component {
public:
    Engine::Ref<Button> button;
    float downDelay = 0.f;

    bool waitForDown() const { return waitForDown_; }
    float waitTimeRemainingBeforeDown() const { return waitTimeRemainingBeforeDown_; }

    virtual void SetUp() = 0;
    virtual void SetDown() = 0;
    // For renderers added while the program runs.
    void AfterRuntimeCreation() { Initialize(); }
    void Terminate();
    void OnUp();
    void OnDown();
    // The delayed down for `deltaTime` seconds; the frame handler runs it.
    void Step(float deltaTime);

    void OnEnable() override;
    void OnDisable() override;
    void OnFrame() override;

protected:
    virtual void Initialize();
    // Kinds without a target take the one on their own object, before their first look.
    virtual void TakeDefaultTarget() {}

private:
    void StartWait();

    bool waitForDown_ = false;
    float waitTimeRemainingBeforeDown_ = 0.f;
    Engine::Ref<Button> listened_;
    Engine::Event<>::Token upToken_ = 0;
    Engine::Event<>::Token downToken_ = 0;
};

// Up: the down objects off, then the up objects on; down the reverse. Missing ones are skipped.
class ButtonRenderer_ObjectActivation : public ButtonRenderer {
public:
    std::vector<Engine::Ref<Engine::SceneObject>> activateOnUp;
    std::vector<Engine::Ref<Engine::SceneObject>> activateOnDown;

    void SetUp() override;
    void SetDown() override;
};

// The renderer's material.
class ButtonRenderer_Material : public ButtonRenderer {
public:
    Engine::Ref<Engine::Renderer> buttonRenderer;
    Engine::Ref<Engine::Material> up;
    Engine::Ref<Engine::Material> down;

    void SetUp() override;
    void SetDown() override;
    void TakeDefaultTarget() override;
};

// The colour of the renderer's own copy of its material.
class ButtonRenderer_MaterialColor : public ButtonRenderer {
public:
    Engine::Ref<Engine::Renderer> spriteRenderer;
    Engine::Color colorUp = Engine::Color::white();
    Engine::Color colorDown = Engine::Color::black();
    bool dontControlAlpha = false;

    void SetUp() override { Apply(colorUp); }
    void SetDown() override { Apply(colorDown); }
    void TakeDefaultTarget() override;

private:
    void Apply(Engine::Color color);
    Engine::Ref<Engine::Material> copy_;
};

// The colour of a flat image (the UI image stands for the sprite renderer).
class ButtonRenderer_SpriteColor : public ButtonRenderer {
public:
    Engine::Ref<Engine::UI::Image> spriteRenderer;
    Engine::Color colorUp = Engine::Color::white();
    Engine::Color colorDown = Engine::Color::black();
    bool dontControlAlpha = false;

    void SetUp() override { Apply(colorUp); }
    void SetDown() override { Apply(colorDown); }
    void TakeDefaultTarget() override;

private:
    void Apply(Engine::Color color);
};

// The texture of a flat image.
class ButtonRenderer_SpriteTexture : public ButtonRenderer {
public:
    Engine::Ref<Engine::UI::Image> spriteRenderer;
    Engine::Ref<Engine::Object> spriteUp;
    Engine::Ref<Engine::Object> spriteDown;

    void SetUp() override { SetSprite(spriteUp.get()); }
    void SetDown() override { SetSprite(spriteDown.get()); }
    void SetSprite(Engine::Object* sprite);
    void TakeDefaultTarget() override;
};

// The colour of a text.
class ButtonRenderer_TextColor : public ButtonRenderer {
public:
    Engine::Ref<Engine::UI::Text> textMesh;
    Engine::Color colorUp = Engine::Color::white();
    Engine::Color colorDown = Engine::Color::black();
    bool dontControlAlpha = false;

    void SetUp() override { Apply(colorUp); }
    void SetDown() override { Apply(colorDown); }
    void TakeDefaultTarget() override;

private:
    void Apply(Engine::Color color);
};

// The main texture of the renderer's own copy of its material.
class ButtonRenderer_Texture : public ButtonRenderer {
public:
    Engine::Ref<Engine::Renderer> spriteRenderer;
    Engine::Ref<Engine::Texture2D> spriteUp;
    Engine::Ref<Engine::Texture2D> spriteDown;

    void SetUp() override { SetSprite(spriteUp.get()); }
    void SetDown() override { SetSprite(spriteDown.get()); }
    void SetSprite(Engine::Texture2D* texture);
    void TakeDefaultTarget() override;

private:
    Engine::Ref<Engine::Material> copy_;
};

// A starting point for new kinds.
class ButtonRenderer_Template : public ButtonRenderer {
public:
    void SetUp() override {}
    void SetDown() override {}
};

}  // namespace UniButton
