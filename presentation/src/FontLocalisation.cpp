/*
 * Maps the fonts of a reference language to those of the selected language and applies them to 3D
 * meshes and UI texts. OnSingletonAwake collects the schemes by language code and builds the map;
 * a later lookup rebuilds it once the selected code has changed. The apply functions search by the
 * font in the caller's initial parameters and leave the text alone without a singleton, a Language
 * or an entry.
 */
#include "presentation/FontLocalisation.h"

#include <algorithm>
#include <cmath>

#include "engine/Log.h"
#include "engine/SceneObject.h"
#include "presentation/Language.h"
#include "presentation/Localisation.h"
#include "presentation/TextMeshComponents.h"

namespace UniLocalisation {

void FontLocalisation::OnSingletonAwake() {
    for (const LanguageFonts& entry : languageFonts) {
        const FontLocalisationScheme* scheme = entry.fontLocalisationScheme.get();
        if (scheme == nullptr) {
            Engine::Log::Warning("UniLocalisation.FontLocalisation: no font scheme for [" +
                                 entry.languageCode + "]");
            continue;
        }
        if (!fontSchemeByLanguageCode.try_emplace(entry.languageCode, scheme->fonts).second) {
            Engine::Log::Warning("UniLocalisation.FontLocalisation: second font scheme for [" +
                                 entry.languageCode + "] ignored");
        }
    }
    BuildFontMap();
}

void FontLocalisation::BuildFontMap() {
    referenceFontToCurrentLanguageFont.clear();
    // Set before the early return below, so a missing reference scheme leaves an empty map that
    // counts as built instead of one rebuilt on each lookup.
    fontMapLanguageCode_ = Localisation::SelectedLanguageCode();
    fontMapBuilt_ = true;

    const auto find = [&](std::string_view code) -> const std::vector<LanguageFont>* {
        const auto it = fontSchemeByLanguageCode.find(code);
        return it != fontSchemeByLanguageCode.end() ? &it->second : nullptr;
    };
    const std::vector<LanguageFont>* reference = find(referenceLanguageCode);
    if (reference == nullptr) {
        return;
    }
    const std::vector<LanguageFont>* target = find(fontMapLanguageCode_);
    if (target == nullptr) {
        target = find(kFallbackLanguageCode);
    }
    if (target == nullptr) {
        target = reference;
    }
    // Fonts pair up by position, so the schemes must list them in the same order. With three
    // reference fonts and two target fonts, the third keeps its reference entry.
    for (std::size_t i = 0; i < reference->size(); ++i) {
        const LanguageFont& entry = i < target->size() ? (*target)[i] : (*reference)[i];
        referenceFontToCurrentLanguageFont.try_emplace((*reference)[i].font, entry);
    }
}

// The result points into the map and holds only until the next rebuild.
const LanguageFont* FontLocalisation::FindLanguageFont(const std::string& referenceFont) {
    if (!fontMapBuilt_ || fontMapLanguageCode_ != Localisation::SelectedLanguageCode()) {
        BuildFontMap();
    }
    const auto it = referenceFontToCurrentLanguageFont.find(referenceFont);
    return it != referenceFontToCurrentLanguageFont.end() ? &it->second : nullptr;
}

void FontLocalisation::ApplyFontLocalisation(TextMesh3D& mesh,
                                             const TextMeshFontParameters& initial) {
    FontLocalisation* fonts = Instance();
    if (fonts == nullptr || Language::Instance() == nullptr) {
        return;
    }
    const LanguageFont* entry = fonts->FindLanguageFont(initial.font);
    if (entry == nullptr) {
        return;
    }
    mesh.font = entry->font;
    mesh.material = entry->font;
    // Scaled from the initial size, so language changes do not add up: 0.5 with an offset of 0.2
    // gives 0.6 each time.
    mesh.characterSize = initial.characterSize * (1.f + entry->characterScaleOffset);
    mesh.fontStyle = entry->fontStyle;
    Engine::SceneObject& owner = mesh.sceneObject();
    TextMeshCase* textCase = owner.GetComponent<TextMeshCase>();
    if (textCase == nullptr) {
        textCase = &owner.AddComponent<TextMeshCase>();
    }
    textCase->textCase = entry->textCase;
    // Needed before Apply, which works on the mesh behind this reference.
    textCase->textMesh = Engine::Ref<TextMesh3D>(mesh);
    // At once, so the mesh never shows a frame in the wrong case.
    textCase->Apply();
}

void FontLocalisation::ApplyFontLocalisation(Engine::UI::Text& text,
                                             const UITextFontParameters& initial) {
    FontLocalisation* fonts = Instance();
    if (fonts == nullptr || Language::Instance() == nullptr) {
        return;
    }
    const LanguageFont* entry = fonts->FindLanguageFont(initial.font);
    if (entry == nullptr) {
        return;
    }
    text.SetFontName(entry->font);
    const float size =
        std::round(static_cast<float>(initial.fontSize) * (1.f + entry->characterScaleOffset));
    // 14 with an offset of 0.1 gives 15.4, rounded to 15. Clamping comes before the cast because a
    // float beyond the int range has no defined conversion; NaN fails the comparison and gives 1.
    text.SetFontSize(size >= 1.f ? static_cast<int>(std::min(size, 1.0e6f)) : 1);
    text.SetFontStyle(entry->fontStyle);
    if (entry->textCase != ETextCase::Free) {
        text.SetText(ApplyCase(text.text(), entry->textCase));
    }
}

}  // namespace UniLocalisation
