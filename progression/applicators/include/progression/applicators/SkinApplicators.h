/*
 * Declares the components that carry one value of a skin onto one target, such as a colour, a
 * sprite, a number or a string. The typed bases deliver the value to an On...Change override,
 * which writes it to the target; the colour applicators also report the target's present colour
 * through CurrentColor. MaterialInstance is no applicator but the component behind one of them: it
 * owns the recoloured material copy that its applicator asks for by colour.
 */
#pragma once

#include <string>

#include "engine/Component.h"
#include "engine/Geometry.h"
#include "engine/Object.h"
#include "engine/Vector.h"
#include "progression/skins/SkinItemApplicator.h"

namespace Engine {
// Forward declarations are enough here, as these types are only held in Ref or returned as
// pointers; code that calls into them needs the full headers.
class Camera;
class ParticleSystem;
class Renderer;
class SpriteRenderer;
class Material;
namespace UI {
class Image;
class Text;
}  // namespace UI
}  // namespace Engine
namespace GameFramework::SimpleGame {
class ScoreManager;
}
namespace UniActivation {
class Activator;
}
namespace UniGameMode {
class GameModeManager;
}
class BlockColorManager;

// The concrete applicators. Those whose target lives on their own object find it there the first
// time they need it when it is not set.
namespace UniSkin {

class SkinItemApplicator_EnableComponent : public SkinItemApplicator_BoolBase {
public:
    // Has to be set: there is no search on the own object, since a plain Component would not say
    // which one is meant.
    Engine::Ref<Engine::Component> component;
    void OnBoolChange(bool value) override;
};

// Places the object at offset times the item's number, in local space.
class SkinItemApplicator_TransformLocalOffsetScale : public SkinItemApplicator_FloatBase {
public:
    // The local position reached at a value of 1; a value of 0 puts the object at its parent's
    // origin.
    Engine::Vector3 offset;
    void OnFloatChange(float value) override;
};

class SkinItemApplicator_TransformUniformScale : public SkinItemApplicator_FloatBase {
public:
    void OnFloatChange(float value) override;
};

class SkinItemApplicator_ImageSprite : public SkinItemApplicator_SpriteBase {
public:
    Engine::Ref<Engine::UI::Image> image;
    void OnSpriteChange(Engine::Object* sprite) override;
};

// The sprite renderer's texture; a sprite that is not a texture is refused with an error line.
class SkinItemApplicator_SpriteRendererSprite : public SkinItemApplicator_SpriteBase {
public:
    Engine::Ref<Engine::SpriteRenderer> spriteRenderer;
    void OnSpriteChange(Engine::Object* sprite) override;
};

class SkinItemApplicator_SpriteRendererColor : public SkinItemApplicator_ColorBase {
public:
    Engine::Ref<Engine::SpriteRenderer> sprite;
    Engine::Color CurrentColor() const override;
    void OnColorChange(const Engine::Color& color) override;

private:
    // The set sprite renderer or one found on the own object; null when there is neither.
    Engine::SpriteRenderer* Target() const;
};

class SkinItemApplicator_CameraBackgroundColor : public SkinItemApplicator_ColorBase {
public:
    Engine::Ref<Engine::Camera> cameraComponent;
    Engine::Color CurrentColor() const override;
    void OnColorChange(const Engine::Color& color) override;

private:
    Engine::Camera* Target() const;
};

class SkinItemApplicator_ImageColor : public SkinItemApplicator_ColorBase {
public:
    Engine::Ref<Engine::UI::Image> image;
    Engine::Color CurrentColor() const override;
    void OnColorChange(const Engine::Color& color) override;

private:
    Engine::UI::Image* Target() const;
};

class SkinItemApplicator_TextColor : public SkinItemApplicator_ColorBase {
public:
    Engine::Ref<Engine::UI::Text> textComponent;
    Engine::Color CurrentColor() const override;
    void OnColorChange(const Engine::Color& color) override;

private:
    Engine::UI::Text* Target() const;
};

class SkinItemApplicator_ParticleSystemStartColor : public SkinItemApplicator_ColorBase {
public:
    Engine::Ref<Engine::ParticleSystem> particleSystemComponent;
    Engine::Color CurrentColor() const override;
    void OnColorChange(const Engine::Color& color) override;

private:
    Engine::ParticleSystem* Target() const;
};

// A renderer that shows a recoloured copy of its material only while the colour differs from the
// shared material's; back at that colour the copy goes at once.
class MaterialInstance : public Engine::Component {
public:
    // Looked up on the own object in OnCreate when not set.
    Engine::Ref<Engine::Renderer> rendererComponent;
    // The material to return to, taken from the renderer in OnCreate when not set. It is never
    // recoloured here.
    Engine::Ref<Engine::Material> sharedMaterial;

    // The colour last asked for, which may differ from what the renderer shows if another material
    // was put on it.
    Engine::Color Color() const { return color_; }
    void SetColor(const Engine::Color& value);
    // What the renderer holds now, which may be the copy; sharedMaterial stays the original.
    Engine::Material* RendererSharedMaterial() const;
    void SetRendererSharedMaterial(Engine::Material* material);
    Engine::Material* instanciatedMaterial() const { return instanciatedMaterial_.get(); }
    // Restores the shared material and also takes over its colour, so a later SetColor compares
    // against that.
    void ResetToShareMaterial();
    // Puts the shared material back and destroys the copy but leaves Color() as it was.
    void RestoreSharedMaterial();
    // Brings the renderer in line with Color(), making, reusing or dropping the copy as needed.
    void UpdateMaterial();

    void OnCreate() override;
    void OnDestroyed() override;

private:
    Engine::Color color_ = Engine::Color::white();
    // Owned by this component, which destroys it; null while the shared material is shown.
    Engine::Ref<Engine::Material> instanciatedMaterial_;
};

// Handles the skin change itself rather than through the colour base, because a skin without the
// item must reset the material.
class SkinItemApplicator_MaterialInstance_Color : public SkinItemApplicatorBase {
public:
    Engine::Ref<MaterialInstance> materialInstance;
    // Replace takes the item's alpha too; otherwise the instance keeps its own alpha.
    AlphaMode alphaMode = AlphaMode::Replace;
    // Passed with count to the item's GetColor to pick the colour.
    int index = 0;
    int count = 1;

    void OnSkinChange() override;
    void OnColorChange(const Engine::Color& color);
};

}  // namespace UniSkin

namespace UniSkin::Localisation {

class SkinItemApplicator_ActivatorSelectedIndex : public SkinItemApplicator_IntBase {
public:
    Engine::Ref<UniActivation::Activator> activator;
    void OnIntChange(int value) override;
};

// Forms a localisation id by putting the item's string in place of every "XXX" of the format.
class SkinItemApplicator_LocalisedStringBase : public SkinItemApplicator_StringBase {
public:
    // The default is the marker alone, so the id is then the item's string itself.
    std::string localisationItemIDFormat = "XXX";
    void OnStringChange(const std::string& value) override;
    std::string LocalisationId(const std::string& value) const;
    // Receives the text already looked up; does nothing unless a subclass overrides it.
    virtual void OnLocalisedStringChange(const std::string&) {}
};

class SkinItemApplicator_LocalisedText : public SkinItemApplicator_LocalisedStringBase {
public:
    Engine::Ref<Engine::UI::Text> textComponent;
    void OnLocalisedStringChange(const std::string& value) override;
};

}  // namespace UniSkin::Localisation

namespace UniGameMode::Skin {

// Makes the item's string the current game mode.
class SkinItemApplicator_SetGameMode : public UniSkin::SkinItemApplicator_StringBase {
public:
    Engine::Ref<GameModeManager> gameModeManager;
    void OnStringChange(const std::string& value) override;
};

}  // namespace UniGameMode::Skin

namespace GameFramework::SimpleGame::Skin {

// Lets a skin switch the saving of the best score on or off.
class SkinItemApplicator_Score_SaveBestScore : public UniSkin::SkinItemApplicator_BoolBase {
public:
    Engine::Ref<ScoreManager> scoreManager;
    void OnBoolChange(bool value) override;
};

}  // namespace GameFramework::SimpleGame::Skin

namespace GameFramework::SimpleGame {

// The shop's block colours.
class SkinItemApplicator_BlockBegin : public UniSkin::SkinItemApplicator_ColorBase {
public:
    Engine::Ref<BlockColorManager> blockColorManager;
    Engine::Color CurrentColor() const override;
    void OnColorChange(const Engine::Color& color) override;

private:
    // Gives both the read and the write the same manager, so the two cannot disagree on the
    // target.
    BlockColorManager* Target() const;
};

class SkinItemApplicator_BlockEnd : public UniSkin::SkinItemApplicator_ColorBase {
public:
    Engine::Ref<BlockColorManager> blockColorManager;
    Engine::Color CurrentColor() const override;
    void OnColorChange(const Engine::Color& color) override;

private:
    BlockColorManager* Target() const;
};

}  // namespace GameFramework::SimpleGame
