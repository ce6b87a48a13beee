#pragma once

#include <string>

#include "engine/Object.h"
#include "presentation/FontLocalisation.h"
#include "presentation/LanguageDependent.h"
#include "presentation/LocalisedString.h"
#include "presentation/TextCase.h"
#include "ui/Text.h"

namespace UniLocalisation {

// Fills the UI text of its own object with prefix + localised text + suffix, in the chosen case.
class LocalisedUIText : public LanguageDependent {
public:
    std::string prefix;
    LocalisedString localisedText;
    std::string suffixe;
    ECaseMode caseMode = ECaseMode::None;
    Engine::Ref<Engine::UI::Text> uiText;

    void OnCreate() override;

protected:
    void Localise() override;
};

// Localises the font of the UI text of its own object, like LocalisedTextMeshFont does for a
// text mesh.
class LocalisedUITextFont : public LanguageDependent {
public:
    Engine::Ref<Engine::UI::Text> uiText;
    UITextFontParameters initialUITextFontParameters;

    void OnCreate() override;
    void UpdateFont();

protected:
    void Localise() override { UpdateFont(); }
};

}  // namespace UniLocalisation
