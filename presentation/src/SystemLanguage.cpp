/*
 * Finds the system language from the locale environment variables, unless an override is set.
 * Current takes the override first, then the first variable with a value, and FromLocaleName
 * reduces that value to a language.
 */
#include "presentation/SystemLanguage.h"

#include <array>
#include <cstdlib>
#include <string>
#include <utility>

namespace UniLocalisation::SystemLanguage {

namespace {

std::optional<ESystemLanguage>& Override() {
    static std::optional<ESystemLanguage> language;
    return language;
}

std::string Lowered(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

}  // namespace

ESystemLanguage FromLocaleName(std::string_view locale) {
    // Encoding and modifier are cut off first: "pt_BR.UTF-8" becomes "pt_br", and the next line
    // leaves "pt".
    const std::string name = Lowered(locale.substr(0, locale.find_first_of(".@")));
    const std::string language = name.substr(0, name.find_first_of("_-"));
    if (language == "zh") {
        // Chinese needs more than the language part: "zh_TW" and "zh-Hant" are traditional, while
        // "zh_CN" and a plain "zh" are simplified.
        const bool traditional = name.find("hant") != std::string::npos || name.ends_with("tw") ||
                                 name.ends_with("hk") || name.ends_with("mo");
        return traditional ? ESystemLanguage::ChineseTraditional
                           : ESystemLanguage::ChineseSimplified;
    }
    static constexpr std::array<std::pair<std::string_view, ESystemLanguage>, 16> kByCode = {{
        {"en", ESystemLanguage::English},
        {"fr", ESystemLanguage::French},
        {"de", ESystemLanguage::German},
        {"es", ESystemLanguage::Spanish},
        {"it", ESystemLanguage::Italian},
        {"pt", ESystemLanguage::Portuguese},
        {"nl", ESystemLanguage::Dutch},
        {"pl", ESystemLanguage::Polish},
        {"tr", ESystemLanguage::Turkish},
        {"ru", ESystemLanguage::Russian},
        {"uk", ESystemLanguage::Ukrainian},
        {"el", ESystemLanguage::Greek},
        {"ar", ESystemLanguage::Arabic},
        {"he", ESystemLanguage::Hebrew},
        {"ja", ESystemLanguage::Japanese},
        {"ko", ESystemLanguage::Korean},
    }};
    for (const auto& [code, value] : kByCode) {
        // The whole language part must match, so the locale "C" ends as Unknown.
        if (language == code) {
            return value;
        }
    }
    return ESystemLanguage::Unknown;
}

ESystemLanguage Current() {
    if (const std::optional<ESystemLanguage>& language = Override()) {
        return *language;
    }
    // Listed in POSIX order of precedence, an empty variable counting as unset. The first one with
    // a value decides, even if it gives Unknown: LC_ALL=C hides LANG=fr_FR.
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        if (const char* value = std::getenv(variable); value != nullptr && *value != '\0') {
            return FromLocaleName(value);
        }
    }
    return ESystemLanguage::Unknown;
}

// Passing nullopt removes the override, and Current reads the environment again.
void SetOverride(std::optional<ESystemLanguage> language) {
    Override() = language;
}

}  // namespace UniLocalisation::SystemLanguage
