/*
 * Writes skin values onto their targets. Most applicators resolve the target through OwnOrFound,
 * do nothing if there is none, and otherwise make a single setter call. MaterialInstance holds
 * more state: a wanted colour, the shared material and a private copy, which UpdateMaterial keeps
 * in step. Its applicator drives it through SetColor, or through ResetToShareMaterial when the
 * skin has no such item.
 */
#include "progression/applicators/SkinApplicators.h"

#include "core/Logger.h"
#include "engine/SceneObject.h"
#include "engine/Transform.h"
#include "engine/World.h"
#include "players/platform/ParticleSystem.h"
#include "presentation/Localisation.h"
#include "presentation/activation/Activator.h"
#include "progression/GameModeManager.h"
#include "progression/ScoreManager.h"
#include "progression/shop/BlockColorManager.h"
#include "render/Camera.h"
#include "render/Material.h"
#include "render/Renderer.h"
#include "render/SpriteRenderer.h"
#include "render/Texture2D.h"
#include "ui/Image.h"
#include "ui/Text.h"

namespace {

// The configured target, else one on the applicator's own object.
template <class T>
T* OwnOrFound(const Engine::Ref<T>& configured, const Engine::Component& self) {
    // A found component is not stored in the Ref, so while nothing is set the search runs again on
    // each call and picks up a component added later.
    if (T* target = configured.get()) {
        return target;
    }
    return self.sceneObject().GetComponent<T>();
}

}  // namespace

namespace UniSkin {

void SkinItemApplicator_EnableComponent::OnBoolChange(bool value) {
    if (Engine::Component* target = component.get()) {
        target->SetEnabled(value);
    }
}

void SkinItemApplicator_TransformLocalOffsetScale::OnFloatChange(float value) {
    // With offset (0, 2, 0) a value of 0.5 gives local position (0, 1, 0). The position is
    // replaced, not added to, so repeated calls do not drift.
    transform().SetLocalPosition(offset * value);
}

void SkinItemApplicator_TransformUniformScale::OnFloatChange(float value) {
    // A value of 1.5 gives scale (1.5, 1.5, 1.5), whatever the scale was before.
    transform().SetLocalScale(Engine::Vector3::one() * value);
}

void SkinItemApplicator_ImageSprite::OnSpriteChange(Engine::Object* sprite) {
    if (Engine::UI::Image* target = OwnOrFound(image, *this)) {
        // The object is passed on as it is, with no check of its type here.
        target->SetTexture(sprite);
    }
}

void SkinItemApplicator_SpriteRendererSprite::OnSpriteChange(Engine::Object* sprite) {
    Engine::SpriteRenderer* target = OwnOrFound(spriteRenderer, *this);
    if (target == nullptr) {
        return;
    }
    auto* texture = dynamic_cast<Engine::Texture2D*>(sprite);
    // Only a sprite of the wrong type is refused, and the old one then stays. A null sprite passes
    // on and is set as null.
    if (sprite != nullptr && texture == nullptr) {
        GameKit::Logger::LogError(this, "sprite " + sprite->Name() + " is not a texture");
        return;
    }
    target->SetSprite(texture);
}

Engine::SpriteRenderer* SkinItemApplicator_SpriteRendererColor::Target() const {
    return OwnOrFound(sprite, *this);
}
Engine::Color SkinItemApplicator_SpriteRendererColor::CurrentColor() const {
    const Engine::SpriteRenderer* r = Target();
    // White stands in for the colour when there is no renderer to read.
    return r != nullptr ? r->color() : Engine::Color::white();
}
void SkinItemApplicator_SpriteRendererColor::OnColorChange(const Engine::Color& color) {
    if (Engine::SpriteRenderer* r = Target()) {
        r->SetColor(color);
    }
}

Engine::Camera* SkinItemApplicator_CameraBackgroundColor::Target() const {
    return OwnOrFound(cameraComponent, *this);
}
Engine::Color SkinItemApplicator_CameraBackgroundColor::CurrentColor() const {
    const Engine::Camera* c = Target();
    return c != nullptr ? c->backgroundColor() : Engine::Color::white();
}
void SkinItemApplicator_CameraBackgroundColor::OnColorChange(const Engine::Color& color) {
    if (Engine::Camera* c = Target()) {
        c->SetBackgroundColor(color);
    }
}

Engine::UI::Image* SkinItemApplicator_ImageColor::Target() const {
    return OwnOrFound(image, *this);
}
Engine::Color SkinItemApplicator_ImageColor::CurrentColor() const {
    const Engine::UI::Image* i = Target();
    return i != nullptr ? i->color() : Engine::Color::white();
}
void SkinItemApplicator_ImageColor::OnColorChange(const Engine::Color& color) {
    if (Engine::UI::Image* i = Target()) {
        i->SetColor(color);
    }
}

Engine::UI::Text* SkinItemApplicator_TextColor::Target() const {
    return OwnOrFound(textComponent, *this);
}
Engine::Color SkinItemApplicator_TextColor::CurrentColor() const {
    const Engine::UI::Text* t = Target();
    return t != nullptr ? t->color() : Engine::Color::white();
}
void SkinItemApplicator_TextColor::OnColorChange(const Engine::Color& color) {
    if (Engine::UI::Text* t = Target()) {
        t->SetColor(color);
    }
}

Engine::ParticleSystem* SkinItemApplicator_ParticleSystemStartColor::Target() const {
    return OwnOrFound(particleSystemComponent, *this);
}
Engine::Color SkinItemApplicator_ParticleSystemStartColor::CurrentColor() const {
    const Engine::ParticleSystem* p = Target();
    return p != nullptr ? p->startColor() : Engine::Color::white();
}
void SkinItemApplicator_ParticleSystemStartColor::OnColorChange(const Engine::Color& color) {
    if (Engine::ParticleSystem* p = Target()) {
        p->SetStartColor(color);
    }
}

// ---- material instance ----

void MaterialInstance::OnCreate() {
    // The renderer has to be known first, as the shared material is read through it.
    if (!rendererComponent) {
        rendererComponent = sceneObject().GetComponent<Engine::Renderer>();
    }
    if (!sharedMaterial) {
        sharedMaterial = RendererSharedMaterial();
    }
    // Start from the shared colour, so that asking for that same colour makes no copy. Without a
    // shared material the colour stays white.
    if (const Engine::Material* shared = sharedMaterial.get()) {
        color_ = shared->color();
    }
}

void MaterialInstance::OnDestroyed() {
    RestoreSharedMaterial();
}

Engine::Material* MaterialInstance::RendererSharedMaterial() const {
    const Engine::Renderer* r = rendererComponent.get();
    return r != nullptr ? r->sharedMaterial() : nullptr;
}

void MaterialInstance::SetRendererSharedMaterial(Engine::Material* material) {
    if (Engine::Renderer* r = rendererComponent.get()) {
        r->SetSharedMaterial(material);
    }
}

void MaterialInstance::SetColor(const Engine::Color& value) {
    // The comparison is with the last colour asked for, so a repeated colour does not look at the
    // renderer again, even if its material was changed elsewhere.
    if (value == color_) {
        return;
    }
    color_ = value;
    UpdateMaterial();
}

void MaterialInstance::RestoreSharedMaterial() {
    // The renderer gets the shared material back before the copy is destroyed, so it is not left
    // holding a destroyed material.
    if (Engine::Material* shared = sharedMaterial.get()) {
        SetRendererSharedMaterial(shared);
    }
    if (Engine::Material* copy = instanciatedMaterial_.get()) {
        world().DestroyImmediate(*copy);
    }
    // Leaves no copy on record, so the next differing colour makes a new one.
    instanciatedMaterial_.Reset();
}

void MaterialInstance::ResetToShareMaterial() {
    RestoreSharedMaterial();
    // Without this the old colour would stay on record, and asking for it again would return early
    // in SetColor and show nothing.
    if (const Engine::Material* shared = sharedMaterial.get()) {
        color_ = shared->color();
    }
}

void MaterialInstance::UpdateMaterial() {
    const Engine::Material* shared = sharedMaterial.get();
    // Back at the shared colour no copy is needed. With shared white and a copy in red, setting
    // white lands here and the copy goes.
    if (shared != nullptr && color_ == shared->color()) {
        RestoreSharedMaterial();
        return;
    }
    Engine::Material* copy = instanciatedMaterial_.get();
    if (copy != nullptr && RendererSharedMaterial() != copy) {
        // Something else put another material on the renderer: the copy is stale.
        world().DestroyImmediate(*copy);
        instanciatedMaterial_.Reset();
        copy = nullptr;
    }
    // A new copy must start from the shared material, not from whatever was put on the renderer.
    // With no shared material known, the renderer keeps what it has.
    if (copy == nullptr) {
        RestoreSharedMaterial();
    }
    // The renderer now holds the live copy or the restored material; if that already has the
    // wanted colour, there is nothing to write.
    const Engine::Material* current = RendererSharedMaterial();
    if (current != nullptr && current->color() == color_) {
        return;
    }
    if (copy == nullptr) {
        Engine::Renderer* r = rendererComponent.get();
        if (r == nullptr || r->sharedMaterial() == nullptr) {
            return;
        }
        // Asking the renderer for its own material makes the copy. It is recorded so that later
        // colours reuse it and RestoreSharedMaterial can destroy it.
        copy = r->material();
        instanciatedMaterial_ = copy;
    }
    if (copy != nullptr) {
        // Only the copy is coloured, so other renderers sharing the original do not change.
        copy->SetColor(color_);
    }
}

void SkinItemApplicator_MaterialInstance_Color::OnSkinChange() {
    auto* item = GetSkinItem<SkinItem_ColorBase>(skinItemName);
    if (item == nullptr) {
        // A skin without the item must not keep the previous skin's colour.
        if (MaterialInstance* instance = materialInstance.get()) {
            instance->ResetToShareMaterial();
        }
        return;
    }
    OnColorChange(item->GetColor(index, count));
}

void SkinItemApplicator_MaterialInstance_Color::OnColorChange(const Engine::Color& color) {
    MaterialInstance* instance = materialInstance.get();
    if (instance == nullptr) {
        return;
    }
    if (alphaMode == AlphaMode::Replace) {
        instance->SetColor(color);
    } else {
        // Red, green and blue come from the item and alpha from the last colour asked for: item
        // (1, 0, 0, 1) over a present alpha of 0.5 gives (1, 0, 0, 0.5).
        instance->SetColor({color.r, color.g, color.b, instance->Color().a});
    }
}

}  // namespace UniSkin

namespace UniSkin::Localisation {

void SkinItemApplicator_ActivatorSelectedIndex::OnIntChange(int value) {
    if (UniActivation::Activator* a = OwnOrFound(activator, *this)) {
        a->SetSelectedIndex(value);
    }
}

// With the format "skin_XXX_name" and the value "red" the id is "skin_red_name". A format without
// the marker comes back unchanged, so every value then gives the same id.
std::string SkinItemApplicator_LocalisedStringBase::LocalisationId(const std::string& value) const {
    std::string id = localisationItemIDFormat;
    // The search goes on behind the inserted text, so a value that itself contains "XXX" is not
    // replaced again and cannot loop for ever.
    for (std::size_t at = id.find("XXX"); at != std::string::npos;
         at = id.find("XXX", at + value.size())) {
        id.replace(at, 3, value);
    }
    return id;
}

void SkinItemApplicator_LocalisedStringBase::OnStringChange(const std::string& value) {
    // The id is formed first, then looked up; subclasses see only the resulting text.
    OnLocalisedStringChange(UniLocalisation::Localisation::GetString(LocalisationId(value)));
}

void SkinItemApplicator_LocalisedText::OnLocalisedStringChange(const std::string& value) {
    if (Engine::UI::Text* text = OwnOrFound(textComponent, *this)) {
        text->SetText(value);
    }
}

}  // namespace UniSkin::Localisation

namespace UniGameMode::Skin {

void SkinItemApplicator_SetGameMode::OnStringChange(const std::string& value) {
    if (GameModeManager* manager = OwnOrFound(gameModeManager, *this)) {
        // Passed on even if the mode is unchanged, as the manager itself ignores a repeated name.
        manager->SetGameMode(value);
    }
}

}  // namespace UniGameMode::Skin

namespace GameFramework::SimpleGame::Skin {

void SkinItemApplicator_Score_SaveBestScore::OnBoolChange(bool value) {
    if (ScoreManager* manager = OwnOrFound(scoreManager, *this)) {
        // Sets the flag only; no score is written here.
        manager->saveBestScore = value;
    }
}

}  // namespace GameFramework::SimpleGame::Skin

namespace GameFramework::SimpleGame {

BlockColorManager* SkinItemApplicator_BlockBegin::Target() const {
    return OwnOrFound(blockColorManager, *this);
}
Engine::Color SkinItemApplicator_BlockBegin::CurrentColor() const {
    const BlockColorManager* m = Target();
    return m != nullptr ? m->begin : Engine::Color::white();
}
void SkinItemApplicator_BlockBegin::OnColorChange(const Engine::Color& color) {
    if (BlockColorManager* m = Target()) {
        // Only the field is written, with no call to tell the manager of the change. BlockEnd does
        // the same with the other colour.
        m->begin = color;
    }
}

BlockColorManager* SkinItemApplicator_BlockEnd::Target() const {
    return OwnOrFound(blockColorManager, *this);
}
Engine::Color SkinItemApplicator_BlockEnd::CurrentColor() const {
    const BlockColorManager* m = Target();
    return m != nullptr ? m->end : Engine::Color::white();
}
void SkinItemApplicator_BlockEnd::OnColorChange(const Engine::Color& color) {
    if (BlockColorManager* m = Target()) {
        m->end = color;
    }
}

}  // namespace GameFramework::SimpleGame
