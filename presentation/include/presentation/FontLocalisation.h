#pragma once

#include <map>
#include <string>
#include <vector>

#include "core/Singleton.h"
#include "engine/Component.h"
#include "engine/Object.h"
#include "presentation/TextCase.h"
#include "presentation/TextMesh3D.h"
#include "ui/Text.h"

namespace UniLocalisation {

// The font settings a UI text was designed with.
struct UITextFontParameters {
    std::string font;
    int fontSize = 14;

    static UITextFontParameters Of(const Engine::UI::Text& text) {
        return UITextFontParameters{text.fontName(), text.fontSize()};
    }
};

struct LanguageFont {
    std::string font;
    float characterScaleOffset = 0.f;
    ETextCase textCase = ETextCase::Free;
    Engine::UI::FontStyle fontStyle = Engine::UI::FontStyle::Normal;
};

// The fonts of one language, position by position matching the reference language's scheme.
class FontLocalisationScheme : public Engine::Component {
public:
    std::vector<LanguageFont> fonts;
};

struct LanguageFonts {
    std::string languageCode;
    Engine::Ref<FontLocalisationScheme> fontLocalisationScheme;
};

// Maps each font designed for the reference language to the font, size, style and letter case
// used for the selected language. The first instance survives scene loads; later ones remove
// their own scene object. Configure the fields before the component is created.
class FontLocalisation : public GameKit::Singleton<FontLocalisation> {
public:
    static constexpr std::string_view kFallbackLanguageCode = "fallback";

    std::string referenceLanguageCode = "en";
    std::vector<LanguageFonts> languageFonts;

    // Gives `mesh` the localised counterpart of its recorded font, when both a FontLocalisation
    // and a Language exist and the recorded font belongs to the reference scheme.
    static void ApplyFontLocalisation(TextMesh3D& mesh, const TextMeshFontParameters& initial);
    // The same for a UI text: font name, size (rounded, at least 1), style, and the letter case
    // of its current text.
    static void ApplyFontLocalisation(Engine::UI::Text& text, const UITextFontParameters& initial);

    // The entry for a reference font in the selected language, or null.
    const LanguageFont* FindLanguageFont(const std::string& referenceFont);

    bool SingletonDontDestroyOnLoad() const override { return true; }

protected:
    void OnSingletonAwake() override;

private:
    void BuildFontMap();

    // Copied from the schemes at start-up, so the map can be rebuilt after they are gone.
    std::map<std::string, std::vector<LanguageFont>, std::less<>> fontSchemeByLanguageCode;
    std::map<std::string, LanguageFont, std::less<>> referenceFontToCurrentLanguageFont;
    // The language the map was built for: it is rebuilt when the selection has moved on.
    std::string fontMapLanguageCode_;
    bool fontMapBuilt_ = false;
};

}  // namespace UniLocalisation
