#pragma once

#include <string>

#include "engine/Component.h"
#include "ui/Text.h"

namespace UniLocalisation {

// A text drawn in the 3D scene (the engine has no such element yet): what a renderer needs to
// lay it out. A font's material carries the font's name.
class TextMesh3D : public Engine::Component {
public:
    std::string text;
    std::string font;
    std::string material;
    float characterSize = 1.f;
    Engine::UI::FontStyle fontStyle = Engine::UI::FontStyle::Normal;
};

// The font settings a mesh was designed with, kept so localisation always starts from them.
struct TextMeshFontParameters {
    std::string font;
    float characterSize = 1.f;

    static TextMeshFontParameters Of(const TextMesh3D& mesh) {
        return TextMeshFontParameters{mesh.font, mesh.characterSize};
    }
};

}  // namespace UniLocalisation
