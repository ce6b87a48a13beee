#pragma once

#include <string>

#include "presentation/Localisation.h"

namespace UniLocalisation {

// A string id set in the editor; its value is the text in the selected language.
struct LocalisedString {
    std::string localisationID;

    std::string Value() const { return Localisation::GetString(localisationID); }
};

}  // namespace UniLocalisation
