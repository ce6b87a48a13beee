#pragma once

#include <optional>
#include <string_view>

namespace UniLocalisation {

// The device languages a game can be configured for.
enum class ESystemLanguage : int {
    Unknown = 0,
    English,
    French,
    German,
    Spanish,
    Italian,
    Portuguese,
    Dutch,
    Polish,
    Turkish,
    Russian,
    Ukrainian,
    Greek,
    Arabic,
    Hebrew,
    Japanese,
    Korean,
    ChineseSimplified,
    ChineseTraditional,
};

namespace SystemLanguage {

// The language of the user's locale (LC_ALL, LC_MESSAGES, then LANG), Unknown when it names
// none of the above or names the plain "C"/"POSIX" locale. A value set with SetOverride wins.
ESystemLanguage Current();
void SetOverride(std::optional<ESystemLanguage> language);

// "fr_FR.UTF-8", "de", "zh-Hant-TW" ... to the language they name.
ESystemLanguage FromLocaleName(std::string_view locale);

}  // namespace SystemLanguage

}  // namespace UniLocalisation
