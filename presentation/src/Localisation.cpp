/*
 * Loads translation tables from XML resources and looks up strings by id. GetString asks the table
 * of the requested language, then that of the default language, and finally returns the id itself.
 * GetLanguage loads a table on first use and keeps it in one shared state, next to the default and
 * selected codes. There is no locking around that state, so calls must not overlap across threads.
 */
#include "presentation/Localisation.h"

#include <filesystem>
#include <optional>
#include <system_error>

#include "engine/Log.h"
#include "engine/Resources.h"
#include "presentation/TranslationDocument.h"

namespace UniLocalisation {

namespace {

// The two flags record whether a code was set at all, so an empty string is never taken as the
// sign for "not set".
struct LocalisationState {
    bool defaultLanguageCodeOverrided = false;
    std::string overridedDefaultLanguageCode;
    bool languageCodeSelected = false;
    std::string selectedLanguageCode;
    std::map<std::string, Localisation::LocalisedLanguage, std::less<>> languageByLanguageCode;
};

// A function-local static is built on first use, so other static initialisers may already call in
// here.
LocalisationState& State() {
    static LocalisationState state;
    return state;
}

std::string ResourceFolderOf(std::string_view languageCode) {
    return std::string(Localisation::kResourceFolder) + "/" + std::string(languageCode);
}

void AddResource(Localisation::LocalisedLanguage& language, const std::string& name) {
    const std::optional<std::string> text = Engine::Resources::LoadText(name);
    if (!text) {
        return;  // the resource layer has said why
    }
    TranslationParseResult parsed = ParseTranslationDocument(*text);
    if (parsed.error) {
        Engine::Log::Error("Error parsing : " + name + " Msg : " + *parsed.error);
        return;
    }
    // Entries are merged into the table one by one, so one without an id costs only itself, while
    // a parse error drops the whole resource.
    for (TranslationEntry& entry : parsed.entries) {
        if (!entry.hasId || entry.id.empty()) {
            Engine::Log::Warning("Localisation: a String element without an id in " + name +
                                 " was ignored: " + entry.text);
            continue;
        }
        // The first text for an id wins, within a resource and across resources, which makes the
        // order of ResourceNames significant.
        const auto [it, added] = language.stringById.try_emplace(entry.id, entry.text);
        if (!added) {
            Engine::Log::Warning("The translation for " + entry.id + " in " +
                                 language.languageCode + " Already exist : " + it->second +
                                 "\nThe new translation : " + entry.text + " will be ignored.");
        }
    }
}

// Returns an empty table for an invalid code or one without resources; GetString then moves on to
// its fallbacks.
Localisation::LocalisedLanguage LoadLanguage(std::string_view languageCode) {
    Localisation::LocalisedLanguage language;
    language.languageCode = std::string(languageCode);
    if (!Localisation::IsValidLanguageCode(languageCode)) {
        Engine::Log::Error("Localisation: invalid language code [" + std::string(languageCode) +
                           "]");
        return language;
    }
    const std::vector<std::string> names = Localisation::ResourceNames(languageCode);
    if (names.empty()) {
        Engine::Log::Warning("Localisation: no translation resources for language [" +
                             std::string(languageCode) + "]");
    }
    for (const std::string& name : names) {
        AddResource(language, name);
    }
    return language;
}

}  // namespace

std::string Localisation::DefaultLanguageCode() {
    const LocalisationState& state = State();
    return state.defaultLanguageCodeOverrided ? state.overridedDefaultLanguageCode
                                              : std::string(kBuiltInDefaultLanguageCode);
}

void Localisation::SetDefaultLanguageCode(std::string_view languageCode) {
    LocalisationState& state = State();
    state.defaultLanguageCodeOverrided = true;
    state.overridedDefaultLanguageCode = std::string(languageCode);
}

// Follows the default code, including later changes to it, until a selection is made.
std::string Localisation::SelectedLanguageCode() {
    const LocalisationState& state = State();
    return state.languageCodeSelected ? state.selectedLanguageCode : DefaultLanguageCode();
}

void Localisation::SetSelectedLanguageCode(std::string_view languageCode) {
    LocalisationState& state = State();
    state.languageCodeSelected = true;
    state.selectedLanguageCode = std::string(languageCode);
}

std::string Localisation::GetString(std::string_view stringId) {
    return GetString(stringId, SelectedLanguageCode());
}

// With "fr" requested and "en" as default, an id missing from "fr" is sought in "en"; if it is
// missing there too, the caller gets the id back as visible text.
std::string Localisation::GetString(std::string_view stringId, std::string_view languageCode) {
    const LocalisedLanguage& language = GetLanguage(languageCode);
    if (const auto it = language.stringById.find(stringId); it != language.stringById.end()) {
        return it->second;
    }
    const std::string defaultCode = DefaultLanguageCode();
    // Asking for the default language itself skips the second search, which would hit the same
    // table.
    if (languageCode != defaultCode) {
        const LocalisedLanguage& fallback = GetLanguage(defaultCode);
        if (const auto it = fallback.stringById.find(stringId); it != fallback.stringById.end()) {
            return it->second;
        }
    }
    return std::string(stringId);
}

// The reference stays valid while other languages load, because std::map does not move its nodes.
// Reset ends its life.
const Localisation::LocalisedLanguage& Localisation::GetLanguage(std::string_view languageCode) {
    auto& languages = State().languageByLanguageCode;
    if (const auto it = languages.find(languageCode); it != languages.end()) {
        return it->second;
    }
    // Loading logs; the table is stored first so a failing code is reported only once.
    LocalisedLanguage loaded = LoadLanguage(languageCode);
    return languages.emplace(std::string(languageCode), std::move(loaded)).first->second;
}

// For "fr" this gives the single fr.xml first and then the .xml resources of the fr folder, so the
// single file wins where both define an id.
std::vector<std::string> Localisation::ResourceNames(std::string_view languageCode) {
    std::vector<std::string> names;
    if (!IsValidLanguageCode(languageCode)) {
        return names;
    }
    const std::string folder = ResourceFolderOf(languageCode);
    if (const std::string single = folder + ".xml"; Engine::Resources::Exists(single)) {
        names.push_back(single);
    }
    // Listing a missing folder would log; most languages are a single file.
    std::error_code ec;
    // The error_code overload reports failure as false instead of throwing.
    if (std::filesystem::is_directory(Engine::Resources::Root() / folder, ec)) {
        for (std::string& name : Engine::Resources::List(folder, ".xml")) {
            names.push_back(std::move(name));
        }
    }
    return names;
}

// Codes become part of resource paths, so only ASCII letters, digits, '-' and '_' pass: "pt-BR" is
// accepted, "../en" is not. The ranges are spelled out to stay independent of the C locale.
bool Localisation::IsValidLanguageCode(std::string_view languageCode) {
    if (languageCode.empty() || languageCode.size() > 35) {
        return false;
    }
    for (const char c : languageCode) {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        const bool digit = c >= '0' && c <= '9';
        if (!letter && !digit && c != '-' && c != '_') {
            return false;
        }
    }
    return true;
}

// Drops the loaded tables along with both codes; the next GetString loads again from the
// resources.
void Localisation::Reset() {
    State() = LocalisationState{};
}

}  // namespace UniLocalisation
