/*
 * Holds the player's language choice and passes it on to Localisation, the settings and the change
 * listeners. On creation the registered instance fixes the default code, then restores the saved
 * code or falls back to that default. Later choices go through SetSelectedLanguageCode, which
 * accepts only codes from the supported list.
 */
#include "presentation/Language.h"

#include "core/SimpleSingleton.h"
#include "engine/Application.h"
#include "engine/Log.h"
#include "engine/Settings.h"
#include "presentation/Localisation.h"

namespace UniLocalisation {

using Registry = GameKit::SimpleSingleton<Language>;

Language* Language::Instance() {
    return Registry::instance();
}

void Language::OnCreate() {
    // An instance the registry refuses stops here, so it never touches the default code or the
    // saved choice.
    if (!Registry::Register(*this, false)) {
        return;
    }
    if (!_initialized) {
        Initialize();
    }
}

void Language::OnDestroyed() {
    Registry::Unregister(*this);
}

void Language::Initialize() {
    _initialized = true;
    for (const LanguageDefinition& definition : supportedLanguages) {
        if (!Localisation::IsValidLanguageCode(definition.languageCode)) {
            Engine::Log::Error("UniLocalisation.Language: invalid supported language code [" +
                               definition.languageCode + "] ignored");
            continue;
        }
        // The first definition for a system language wins. A later one can still be selected by
        // its code, since FindDefinition searches the full list.
        languageDefinitionBySystemLanguage.try_emplace(definition.systemLanguage, definition);
    }

    // The default must be settled before the saved code is read, because an unsupported saved code
    // is replaced by it.
    const auto byDefault = languageDefinitionBySystemLanguage.find(defaultSystemLanguage);
    if (byDefault != languageDefinitionBySystemLanguage.end()) {
        Localisation::SetDefaultLanguageCode(byDefault->second.languageCode);
    } else if (const LanguageDefinition* first = FirstDefinition(); first != nullptr) {
        // A default outside the supported list could never be selected.
        Engine::Log::Warning(
            "UniLocalisation.Language: the default language is not supported; "
            "using [" +
            first->languageCode + "]");
        Localisation::SetDefaultLanguageCode(first->languageCode);
    } else {
        Engine::Log::Error("UniLocalisation.Language: no supported language");
        return;
    }

    std::string code = Engine::Settings::GetString(mc_oSelectedLanguageCodeSaveKey, "");
    // An empty value, as on a first start, counts as unsupported too.
    if (!IsSupportedLanguageCode(code)) {
        code = Localisation::DefaultLanguageCode();
    }
    SetSelectedLanguageCode(code);
}

void Language::SetSelectedLanguageCode(std::string_view languageCode) {
    const LanguageDefinition* definition = FindDefinition(languageCode);
    if (definition == nullptr) {
        Engine::Log::Error(
            "UniLocalisation.Language.SelectedLanguageCode.Set: IsSupportedLanguageCode false [" +
            std::string(languageCode) + "]");
    } else if (languageCode != selectedLanguageCode) {
        selectedLanguage = *definition;
        selectedLanguageCode = definition->languageCode;
        // Must come before the event: listeners such as LanguageDependent read the selected code
        // from Localisation when they refresh.
        Localisation::SetSelectedLanguageCode(selectedLanguageCode);
        Persist();
        // Last: a listener may select again or even destroy this component.
        onLanguageChange.Invoke();
        // Returns at once so that no member is used after the listeners have run.
        return;
    }
    // Reached when the code was refused or is already selected; the current choice is written
    // again. With "fr" selected, asking for an unsupported "xx" stores "fr".
    Persist();
}

void Language::Persist() const {
    // Never overwrite a stored choice with nothing (a refusal before any language was set).
    if (!selectedLanguageCode.empty()) {
        Engine::Settings::SetString(mc_oSelectedLanguageCodeSaveKey, selectedLanguageCode);
    }
}

std::string Language::DefaultLanguageCode() const {
    return Localisation::DefaultLanguageCode();
}

std::string Language::InitialLanguageCode() const {
    // The override counts only in a development build; otherwise the device language decides. A
    // language without a definition gives the default code.
    const ESystemLanguage device =
        overrideSystemLanguageInEditor && Engine::Application::IsDevelopmentBuild()
            ? editorOverrideSystemLanguage
            : SystemLanguage::Current();
    if (const auto it = languageDefinitionBySystemLanguage.find(device);
        it != languageDefinitionBySystemLanguage.end()) {
        return it->second.languageCode;
    }
    return DefaultLanguageCode();
}

bool Language::IsSupportedLanguageCode(std::string_view languageCode) const {
    return FindDefinition(languageCode) != nullptr;
}

// The match is exact and case-sensitive, so "EN" does not find "en". The result points into
// supportedLanguages and must not outlive a change to that list.
const LanguageDefinition* Language::FindDefinition(std::string_view languageCode) const {
    if (languageCode.empty()) {
        return nullptr;
    }
    for (const LanguageDefinition& definition : supportedLanguages) {
        if (definition.languageCode == languageCode &&
            Localisation::IsValidLanguageCode(definition.languageCode)) {
            return &definition;
        }
    }
    return nullptr;
}

const LanguageDefinition* Language::FirstDefinition() const {
    for (const LanguageDefinition& definition : supportedLanguages) {
        if (Localisation::IsValidLanguageCode(definition.languageCode)) {
            return &definition;
        }
    }
    return nullptr;
}

}  // namespace UniLocalisation
