/*
 * Builds the texts, panels, buttons and input fields that the match screens are made of, with one
 * look and one way of localising them. The builders first place an object by anchors inside its
 * parent and then add the components for its kind, returning a reference the caller can adjust
 * further. Text comes either from a string id or from a format with tokens, and a button may be
 * left blank for its caller to fill.
 */
#include "MatchUi.h"

#include <utility>

#include "presentation/LocalisedTextFormatter.h"
#include "presentation/LocalisedUIText.h"
#include "presentation/audio/PlaySoundOnClick.h"
#include "presentation/haptics/HapticFeedbackControls.h"
#include "ui/Image.h"
#include "ui/UIRect.h"

namespace Content::MatchUi {

namespace {

constexpr Engine::Color kButtonColor{0.13f, 0.17f, 0.27f, 0.92f};
constexpr Engine::Color kFieldColor{0.9f, 0.92f, 0.96f, 0.95f};
// Dark, because fields are light: the white that AddText sets would hardly show on them.
constexpr Engine::Color kFieldTextColor{0.05f, 0.07f, 0.12f, 1.f};

// Anchors are fractions of the parent. With zero offsets the edges lie exactly on them: in a
// parent 1000 units wide, x anchors 0.06 and 0.94 give an element from 60 to 940. Elements
// therefore scale with their parent.
Engine::SceneObject& Place(Engine::World& world, Engine::Transform& parent, const char* name,
                           Engine::Vector2 anchorMin, Engine::Vector2 anchorMax) {
    Engine::SceneObject& object = world.CreateObject(name, &parent);
    auto& rect = object.AddComponent<Engine::UI::UIRect>();
    rect.SetAnchors(anchorMin, anchorMax);
    rect.SetOffsetMin({0.f, 0.f});
    rect.SetOffsetMax({0.f, 0.f});
    return object;
}

void Localise(Engine::UI::Text& text, std::string_view stringId) {
    Relabel(text, stringId);
}

}  // namespace

// Can be called again on the same text: the localising component is looked up first and reused, so
// a text does not collect several that each write their own string.
void Relabel(Engine::UI::Text& text, std::string_view stringId) {
    auto* localised = text.sceneObject().GetComponent<UniLocalisation::LocalisedUIText>();
    if (localised == nullptr) {
        localised = &text.sceneObject().AddComponent<UniLocalisation::LocalisedUIText>();
    }
    // Set before the language is applied, which its creation does for the first time.
    localised->localisedText.localisationID = std::string(stringId);
    localised->uiText = Engine::Ref<Engine::UI::Text>(&text);
    // A reused component is already running, so the new id needs this call to show.
    localised->Refresh();
}

// Leaves the text empty and its pointer handling as the component has it. The builders below that
// put text over something else turn raycasts off themselves.
Engine::UI::Text& AddText(Engine::World& world, Engine::Transform& parent, const char* name,
                          Engine::Vector2 anchorMin, Engine::Vector2 anchorMax, int size,
                          Engine::UI::TextAlignment alignment) {
    Engine::SceneObject& object = Place(world, parent, name, anchorMin, anchorMax);
    auto& text = object.AddComponent<Engine::UI::Text>();
    text.SetFontSize(size);
    text.SetAlignment(alignment);
    text.SetColor({1.f, 1.f, 1.f, 1.f});
    return text;
}

Engine::UI::Text& AddLabel(Engine::World& world, Engine::Transform& parent, const char* name,
                           Engine::Vector2 anchorMin, Engine::Vector2 anchorMax, int size,
                           Engine::UI::TextAlignment alignment, std::string_view stringId) {
    Engine::UI::Text& text = AddText(world, parent, name, anchorMin, anchorMax, size, alignment);
    text.SetRaycastTarget(false);
    Localise(text, stringId);
    return text;
}

Engine::SceneObject& AddPanel(Engine::World& world, Engine::Transform& parent, const char* name,
                              Engine::Vector2 anchorMin, Engine::Vector2 anchorMax) {
    Engine::SceneObject& object = Place(world, parent, name, anchorMin, anchorMax);
    auto& image = object.AddComponent<Engine::UI::Image>();
    image.SetColor({0.05f, 0.07f, 0.12f, 0.7f});
    // Pointers pass through a panel by default. A caller whose panel must stop them, such as the
    // menu, turns this on afterwards.
    image.SetRaycastTarget(false);
    return object;
}

// The click sound and haptics are attached here, so callers add just the action.
Engine::UI::Button& AddButton(Engine::World& world, Engine::Transform& parent, const char* name,
                              Engine::Vector2 anchorMin, Engine::Vector2 anchorMax,
                              std::string_view stringId) {
    Engine::SceneObject& object = Place(world, parent, name, anchorMin, anchorMax);
    object.AddComponent<Engine::UI::Image>().SetColor(kButtonColor);
    auto& button = object.AddComponent<Engine::UI::Button>();
    object.AddComponent<UniAudio::PlaySoundOnClick>(UniAudio::SoundProperty::ByName("Click"));
    object.AddComponent<UniHapticFeedback::ButtonHapticFeedback>();
    // The child's name is a contract with ButtonLabel, which searches for it. Its anchors cover
    // the whole button, so the text is centred on it.
    Engine::UI::Text& label = AddText(world, object.transform(), "Label", {0.f, 0.f}, {1.f, 1.f},
                                      26, Engine::UI::TextAlignment::MiddleCenter);
    // The label covers the button, so it must not take the pointer from the image behind it.
    label.SetRaycastTarget(false);
    label.SetColor({1.f, 0.88f, 0.4f, 1.f});
    // An empty id leaves the label without a localising component, for callers that drive the text
    // with a formatter.
    if (!stringId.empty()) {
        Localise(label, stringId);
    }
    return button;
}

// Looks at direct children and stops at the first one with the name. The result is null if there
// is no such child or it carries no text, so callers must check.
Engine::UI::Text* ButtonLabel(Engine::UI::Button& button) {
    for (Engine::Transform* child : button.sceneObject().transform().children()) {
        if (child->sceneObject().name() == "Label") {
            return child->sceneObject().GetComponent<Engine::UI::Text>();
        }
    }
    return nullptr;
}

// The tokens are Refs to components that live elsewhere, such as on the cover, and this function
// does not keep them alive. Their order in the list is passed on unchanged to the formatter.
Engine::UI::Text& AddFormatted(Engine::World& world, Engine::Transform& parent, const char* name,
                               Engine::Vector2 anchorMin, Engine::Vector2 anchorMax, int size,
                               Engine::UI::TextAlignment alignment, std::string_view formatId,
                               std::vector<Engine::Ref<GameKit::TextToken>> tokens) {
    Engine::UI::Text& text = AddText(world, parent, name, anchorMin, anchorMax, size, alignment);
    text.SetRaycastTarget(false);
    auto& formatter = text.sceneObject().AddComponent<UniLocalisation::LocalisedTextFormatter>();
    formatter.localisedText.localisationID = std::string(formatId);
    formatter.tokens = std::move(tokens);
    return text;
}

// The typed text and the placeholder share the same inset, 0.04 to 0.96 of the width, so the hint
// stands where typing begins.
Engine::UI::InputField& AddInputField(Engine::World& world, Engine::Transform& parent,
                                      const char* name, Engine::Vector2 anchorMin,
                                      Engine::Vector2 anchorMax, std::string_view placeholderId) {
    Engine::SceneObject& object = Place(world, parent, name, anchorMin, anchorMax);
    object.AddComponent<Engine::UI::Image>().SetColor(kFieldColor);
    auto& field = object.AddComponent<Engine::UI::InputField>();
    Engine::UI::Text& text = AddText(world, object.transform(), "Text", {0.04f, 0.f}, {0.96f, 1.f},
                                     24, Engine::UI::TextAlignment::MiddleLeft);
    text.SetRaycastTarget(false);
    text.SetColor(kFieldTextColor);
    field.SetTextComponent(&text);
    Engine::UI::Text& placeholder =
        AddLabel(world, object.transform(), "Placeholder", {0.04f, 0.f}, {0.96f, 1.f}, 22,
                 Engine::UI::TextAlignment::MiddleLeft, placeholderId);
    // Set after AddLabel, which would otherwise overwrite the grey with white.
    placeholder.SetColor({0.35f, 0.38f, 0.45f, 1.f});
    placeholder.SetFontStyle(Engine::UI::FontStyle::Italic);
    field.SetPlaceholder(&placeholder);
    return field;
}

}  // namespace Content::MatchUi
