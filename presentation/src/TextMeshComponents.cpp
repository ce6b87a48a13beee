/*
 * Puts localised strings and fonts on the 3D text mesh of the same object and enforces a letter
 * case on it. LocalisedTextMesh writes the text and then has FontLocalisation apply the font,
 * which in turn sets up and runs TextMeshCase.
 */
#include "presentation/TextMeshComponents.h"

#include "core/Logger.h"
#include "engine/SceneObject.h"
#include "presentation/FontLocalisation.h"

namespace UniLocalisation {

namespace {

Engine::Ref<TextMesh3D> OwnMesh(const Engine::Component& component) {
    TextMesh3D* mesh = component.sceneObject().GetComponent<TextMesh3D>();
    if (mesh == nullptr) {
        GameKit::Logger::LogError(&component, "OnCreate: null textMesh");
    }
    return Engine::Ref<TextMesh3D>(mesh);
}

}  // namespace

void LocalisedTextMesh::OnCreate() {
    textMesh = OwnMesh(*this);
    if (TextMesh3D* mesh = textMesh.get()) {
        // Recorded before Refresh changes the mesh, because lookups need the original font name
        // and scaling the original size.
        initialTextMeshFontParameters = TextMeshFontParameters::Of(*mesh);
    }
    Refresh();
}

void LocalisedTextMesh::Localise() {
    TextMesh3D* mesh = textMesh.get();
    if (mesh == nullptr) {
        return;
    }
    std::string text = prefix + localisedText.Value() + suffixe;
    mesh->text = forceUpper ? ToUpper(text) : std::move(text);
    // Must follow the new text, since the font's case rule converts whatever the mesh holds at
    // that moment.
    FontLocalisation::ApplyFontLocalisation(*mesh, initialTextMeshFontParameters);
}

void LocalisedTextMeshFont::OnCreate() {
    textMesh = OwnMesh(*this);
    if (TextMesh3D* mesh = textMesh.get()) {
        initialTextMeshFontParameters = TextMeshFontParameters::Of(*mesh);
    }
    Refresh();
}

void LocalisedTextMeshFont::UpdateFont() {
    if (TextMesh3D* mesh = textMesh.get()) {
        FontLocalisation::ApplyFontLocalisation(*mesh, initialTextMeshFontParameters);
    }
}

void TextMeshCase::OnCreate() {
    // A mesh assigned beforehand is kept.
    if (textMesh.IsEmpty()) {
        textMesh = Engine::Ref<TextMesh3D>(sceneObject().GetComponent<TextMesh3D>());
    }
}

void TextMeshCase::Apply() {
    TextMesh3D* mesh = textMesh.get();
    if (mesh == nullptr || textCase == ETextCase::Free) {
        return;
    }
    // The text is converted in place, so switching to Free later does not bring back the original
    // letters; the text has to be set again.
    std::string text = ApplyCase(mesh->text, textCase);
    if (text != mesh->text) {
        mesh->text = std::move(text);
    }
}

}  // namespace UniLocalisation
