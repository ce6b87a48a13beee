#pragma once

#include <string>

#include "engine/Component.h"
#include "engine/Object.h"
#include "presentation/LanguageDependent.h"
#include "presentation/LocalisedString.h"
#include "presentation/TextCase.h"
#include "presentation/TextMesh3D.h"

namespace UniLocalisation {

// Fills the TextMesh3D of its own object with prefix + localised text + suffix and localises
// its font.
class LocalisedTextMesh : public LanguageDependent {
public:
    std::string prefix;
    LocalisedString localisedText;
    std::string suffixe;
    bool forceUpper = false;
    Engine::Ref<TextMesh3D> textMesh;
    TextMeshFontParameters initialTextMeshFontParameters;

    void OnCreate() override;

protected:
    void Localise() override;
};

// Localises only the font of the TextMesh3D of its own object.
class LocalisedTextMeshFont : public LanguageDependent {
public:
    Engine::Ref<TextMesh3D> textMesh;
    TextMeshFontParameters initialTextMeshFontParameters;

    void OnCreate() override;
    void UpdateFont();

protected:
    void Localise() override { UpdateFont(); }
};

// Keeps the text of a TextMesh3D (its own object's by default) in one letter case.
class TextMeshCase : public Engine::Component {
public:
    ETextCase textCase = ETextCase::Free;
    Engine::Ref<TextMesh3D> textMesh;

    void OnCreate() override;
    void OnFirstFrame() override { Apply(); }
    void OnLateFrame() override { Apply(); }
    void Apply();
};

}  // namespace UniLocalisation
