/*
 * Puts a localised string, or only a localised font, on the UI text of the same object. Setting
 * the string also reapplies the font component if there is one, since its case rule works on the
 * current text.
 */
#include "presentation/LocalisedUIText.h"

#include "core/Logger.h"
#include "engine/SceneObject.h"

namespace UniLocalisation {

namespace {

Engine::Ref<Engine::UI::Text> OwnText(const Engine::Component& component) {
    Engine::UI::Text* text = component.sceneObject().GetComponent<Engine::UI::Text>();
    if (text == nullptr) {
        GameKit::Logger::LogError(&component, "OnCreate: null uiText");
    }
    return Engine::Ref<Engine::UI::Text>(text);
}

}  // namespace

void LocalisedUIText::OnCreate() {
    uiText = OwnText(*this);
    Refresh();
}

void LocalisedUIText::Localise() {
    Engine::UI::Text* text = uiText.get();
    if (text == nullptr) {
        return;
    }
    // The case applies to the joined text, so prefix and suffixe are converted as well.
    text->SetText(ApplyCase(prefix + localisedText.Value() + suffixe, caseMode));
    // A new text loses the case a localised font asks for.
    if (auto* font = sceneObject().GetComponent<LocalisedUITextFont>()) {
        font->UpdateFont();
    }
}

void LocalisedUITextFont::OnCreate() {
    uiText = OwnText(*this);
    if (Engine::UI::Text* text = uiText.get()) {
        // Recorded before Refresh can alter the text; the font lookup and size scaling start from
        // these values.
        initialUITextFontParameters = UITextFontParameters::Of(*text);
    }
    Refresh();
}

void LocalisedUITextFont::UpdateFont() {
    if (Engine::UI::Text* text = uiText.get()) {
        FontLocalisation::ApplyFontLocalisation(*text, initialUITextFontParameters);
    }
}

}  // namespace UniLocalisation
