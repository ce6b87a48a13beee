#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace UniLocalisation {

// Translated texts by string id, one table per language code. A table is loaded on its first use
// from the XML text resources of that language and kept for the rest of the run.
//
// Resources of language code C (under Engine::Resources): "localisation/C.xml" first, then every
// "*.xml" inside the folder "localisation/C/" in name order. A resource that is not well-formed
// is skipped with an error line; for an id defined twice the first text wins (warning line).
class Localisation {
public:
    struct LocalisedLanguage {
        std::string languageCode;
        std::map<std::string, std::string, std::less<>> stringById;
    };

    static constexpr std::string_view kBuiltInDefaultLanguageCode = "en-GB";
    static constexpr std::string_view kResourceFolder = "localisation";

    // The overridden default when one was set, else "en-GB".
    static std::string DefaultLanguageCode();
    static void SetDefaultLanguageCode(std::string_view languageCode);
    // The selected code when one was set, else DefaultLanguageCode().
    static std::string SelectedLanguageCode();
    static void SetSelectedLanguageCode(std::string_view languageCode);

    // The text of `stringId` in the selected language, else in the default language, else the id
    // itself.
    static std::string GetString(std::string_view stringId);
    static std::string GetString(std::string_view stringId, std::string_view languageCode);

    // The table of `languageCode`, loading it on first use. A code that could not name a resource
    // folder (empty, or with characters other than letters, digits, '-' and '_') gets an empty
    // table after an error line.
    static const LocalisedLanguage& GetLanguage(std::string_view languageCode);
    // The resources that make up the table of `languageCode`, in loading order.
    static std::vector<std::string> ResourceNames(std::string_view languageCode);
    static bool IsValidLanguageCode(std::string_view languageCode);

    // Forgets every table and both codes, as at program start (tests, reloading content).
    static void Reset();
};

}  // namespace UniLocalisation
