/*
 * Builds the HUD's player list, the name labels over the cars and the nickname generator behind
 * the names. CreatePlayerList registers two templates, makes sure a generator exists, then creates
 * the two views and gives them the template names. BuildNameTag and BuildCarLabel run later,
 * whenever a template is instantiated, and share AddBacking and AddName for their look.
 */
#include "content/PlayerListContent.h"

#include <memory>
#include <string>
#include <vector>

#include "engine/SceneObject.h"
#include "network/NicknameGenerator.h"
#include "players/PlayerListView.h"
#include "players/PlayerNameLabels.h"
#include "players/PlayerView.h"
#include "ui/Image.h"
#include "ui/Text.h"
#include "ui/Tween.h"
#include "ui/UIRect.h"

namespace Content {

namespace {

using Engine::Vector2;
using Engine::UI::Ease;

// Sixteen tags (the largest field) fit under the top edge at 720 canvas units.
constexpr Vector2 kTagSize{210.f, 30.f};
constexpr Vector2 kListPadding{-12.f, -12.f};
// Each tag starts 36 units below the last, which leaves 6 between tags 30 high. Sixteen take 12 +
// 15 × 36 + 30 = 582 units.
constexpr Vector2 kListSpacing{0.f, -36.f};
// Farther than a tag's width plus the padding (210 + 12 = 222), so a dead player's tag ends up
// wholly past the right edge.
constexpr Vector2 kTagDeadOffset{260.f, 0.f};
constexpr Vector2 kLabelSize{160.f, 28.f};
// Above the car's marker, so the two never overlap in the chase view.
constexpr float kLabelHeight = 3.2f;

std::shared_ptr<GameKit::NicknameGenerator::LocalizedItem> WordList(const char* asset,
                                                                    const char* languageCode) {
    auto item = std::make_shared<GameKit::NicknameGenerator::LocalizedItem>();
    item->_textAsset = asset;
    item->_minLength = 3;
    item->_maxLength = 12;
    item->_languageCodes = {languageCode};
    return item;
}

Engine::UI::Text& AddName(Engine::SceneObject& parent, int fontSize,
                          Engine::UI::TextAlignment alignment) {
    Engine::SceneObject& object = Engine::UI::CreateUIObject(parent, "Nickname");
    auto* rect = object.GetComponent<Engine::UI::UIRect>();
    rect->Stretch();
    // An inset of 8 on each side leaves 194 units for the name in a tag of 210, and 144 in a car
    // label of 160.
    rect->SetOffsetMin({8.f, 0.f});
    rect->SetOffsetMax({-8.f, 0.f});
    auto& text = object.AddComponent<Engine::UI::Text>();
    text.SetFontSize(fontSize);
    text.SetAlignment(alignment);
    text.SetWrap(false);
    text.SetColor({1.f, 1.f, 1.f, 1.f});
    text.SetRaycastTarget(false);
    return text;
}

// A dark, see-through backing keeps white names readable over the bright arena; pointers pass
// through to the game screen.
void AddBacking(Engine::SceneObject& object, float alpha) {
    auto& image = object.AddComponent<Engine::UI::Image>();
    image.SetColor({0.05f, 0.07f, 0.12f, alpha});
    image.SetRaycastTarget(false);
}

void BuildNameTag(Engine::SceneObject& root) {
    auto& rect = root.AddComponent<Engine::UI::UIRect>();
    // Anchors and pivot share the top right corner, so positions count from there, which is why
    // the list's padding and downward step are negative.
    rect.SetAnchors({1.f, 1.f}, {1.f, 1.f});
    rect.SetPivot({1.f, 1.f});
    rect.SetSizeDelta(kTagSize);
    AddBacking(root, 0.65f);
    auto& view = root.AddComponent<GameKit::PlayerView>();
    view.SetNicknameText(&AddName(root, 20, Engine::UI::TextAlignment::MiddleLeft));
}

void BuildCarLabel(Engine::SceneObject& root) {
    auto& rect = root.AddComponent<Engine::UI::UIRect>();
    rect.SetAnchors({0.f, 0.f}, {0.f, 0.f});
    // The pivot is the middle of the bottom edge, so the label stands centred on top of the point
    // where it is placed.
    rect.SetPivot({0.5f, 0.f});
    rect.SetSizeDelta(kLabelSize);
    AddBacking(root, 0.45f);
    AddName(root, 18, Engine::UI::TextAlignment::MiddleCenter);
}

// The Contains checks let CreatePlayerList run more than once in a world without registering a
// name twice.
void RegisterTemplates(Engine::World& world) {
    if (!world.templates().Contains(kPlayerNameTagTemplate)) {
        world.templates().Register(kPlayerNameTagTemplate, BuildNameTag);
    }
    if (!world.templates().Contains(kCarNameLabelTemplate)) {
        world.templates().Register(kCarNameLabelTemplate, BuildCarLabel);
    }
}

Engine::SceneObject& CoveringObject(Engine::Transform& parent, std::string name) {
    Engine::SceneObject& object = Engine::UI::CreateUIObject(parent.sceneObject(), std::move(name));
    object.GetComponent<Engine::UI::UIRect>()->Stretch();
    return object;
}

}  // namespace

void CreateNicknameGenerator(Engine::World& world) {
    // The generator is kept across scene loads, so a later scene finds the existing one and adds
    // no second.
    if (GameKit::NicknameGenerator::InstanceDoNotFind() != nullptr) {
        return;
    }
    // Set up inactive, so the lists are in place when it first picks one.
    Engine::SceneObject& object = world.CreateObject("NicknameGenerator");
    object.SetActive(false);
    auto& generator = object.AddComponent<GameKit::NicknameGenerator>();
    // One shared item serves both as the English variant and as the fallback, hence the shared
    // pointers.
    auto english = WordList(kNicknamesEnglishAsset, "en");
    generator.SetVariants(
        {english, WordList(kNicknamesFrenchAsset, "fr"), WordList(kNicknamesGermanAsset, "de")});
    generator.SetFallback(english);
    generator.SetDontDestroyOnLoad(true);
    object.SetActive(true);
}

void CreatePlayerList(Engine::World& world, Engine::Transform& hudRoot) {
    // Both names must be registered before the views below can create anything from them.
    RegisterTemplates(world);
    CreateNicknameGenerator(world);

    // The names over the cars first: the list and the rest of the HUD draw over them.
    Engine::SceneObject& labels = CoveringObject(hudRoot, "CarNameLabels");
    auto& nameLabels = labels.AddComponent<GameKit::PlayerNameLabels>();
    nameLabels.SetLabelTemplate(kCarNameLabelTemplate);
    nameLabels.SetHeight(kLabelHeight);

    Engine::SceneObject& list = CoveringObject(hudRoot, "PlayerList");
    // The labels are created before the list for the drawing order, so the list can only be passed
    // to them here.
    nameLabels.SetKeepClearOf(&list);
    auto& view = list.AddComponent<GameKit::PlayerListView>();
    view.SetRoot(list.GetComponent<Engine::UI::UIRect>());
    view.SetPlayerViewTemplate(kPlayerNameTagTemplate);
    view.SetPadding(kListPadding);
    view.SetSpacing(kListSpacing);
    view.SetDeadOffset(kTagDeadOffset);
    view.SetInitialMove(0.6f, Ease::OutQuad);
    view.SetMoveDelay(0.8f);
    view.SetMove(0.4f, Ease::InOutSine);
    view.SetDead(0.5f, Ease::InQuad);
}

}  // namespace Content
