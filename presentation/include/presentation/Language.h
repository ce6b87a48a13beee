#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Component.h"
#include "engine/Event.h"
#include "presentation/SystemLanguage.h"

namespace UniLocalisation {

struct LanguageDefinition {
    ESystemLanguage systemLanguage = ESystemLanguage::English;
    std::string languageCode;
    bool rightToLeft = false;
    bool flip = false;
};

// Picks the language of the run: the persisted choice when it is still supported, else the
// language configured as default (the device language is deliberately not used for the first
// choice). One instance at a time; later ones remove their own scene object silently.
// Configure the fields before the component is created.
class Language : public Engine::Component {
public:
    static constexpr std::string_view mc_oSelectedLanguageCodeSaveKey = "SelectedLanguageCode";

    // Raised after the selected language changed (not when a set changes nothing).
    static inline Engine::Event<> onLanguageChange;

    bool overrideSystemLanguageInEditor = false;
    ESystemLanguage editorOverrideSystemLanguage = ESystemLanguage::English;
    ESystemLanguage defaultSystemLanguage = ESystemLanguage::English;
    std::vector<LanguageDefinition> supportedLanguages = {
        LanguageDefinition{ESystemLanguage::English, "en", false, false}};

    static Language* Instance();

    const std::string& SelectedLanguageCode() const { return selectedLanguageCode; }
    // Refuses (error line) a code that is not supported and keeps the current one; the current
    // code is persisted in every case.
    void SetSelectedLanguageCode(std::string_view languageCode);
    void SetLanguageCodeFromHTML(std::string_view languageCode) {
        SetSelectedLanguageCode(languageCode);
    }
    const LanguageDefinition& SelectedLanguage() const { return selectedLanguage; }

    std::string DefaultLanguageCode() const;
    // The device language's code when supported, else the default; in development builds the
    // override option replaces the device language.
    std::string InitialLanguageCode() const;
    bool IsSupportedLanguageCode(std::string_view languageCode) const;

    void OnCreate() override;
    void OnDestroyed() override;

private:
    void Initialize();
    void Persist() const;
    const LanguageDefinition* FindDefinition(std::string_view languageCode) const;
    const LanguageDefinition* FirstDefinition() const;

    LanguageDefinition selectedLanguage;
    std::string selectedLanguageCode;
    std::map<ESystemLanguage, LanguageDefinition> languageDefinitionBySystemLanguage;
    bool _initialized = false;
};

}  // namespace UniLocalisation
