#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "engine/Resources.h"
#include "engine/Settings.h"
#include "presentation/Language.h"
#include "presentation/Localisation.h"
#include "presentation/SystemLanguage.h"
#include "testing/WorldFixture.h"

namespace UniLocalisation::Testing {

// A world whose named resources come from a fresh folder, with an empty in-memory settings store
// and the localisation service as at program start.
class LocalisationTest : public ::Testing::WorldTest {
protected:
    LocalisationTest() : previousRoot_(Engine::Resources::Root()) {
        Engine::Resources::SetRoot(assets_.path());
        Engine::Settings::Close();
        Localisation::Reset();
        SystemLanguage::SetOverride(ESystemLanguage::English);
    }
    ~LocalisationTest() override {
        Engine::Resources::SetRoot(previousRoot_);
        Engine::Settings::Close();
        Localisation::Reset();
        SystemLanguage::SetOverride(std::nullopt);
    }

    // Writes a resource under the assets folder ("localisation/fr.xml").
    void WriteResource(const std::string& name, std::string_view content) {
        const std::filesystem::path path = assets_.path() / name;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << content;
    }

    // A translation document with the given body of String elements.
    static std::string Document(std::string_view body) {
        return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Localisation>" + std::string(body) +
               "</Localisation>\n";
    }

    // A Language configured before it is created, as a scene would have it.
    Language& MakeLanguage(std::vector<LanguageDefinition> supported,
                           ESystemLanguage defaultLanguage = ESystemLanguage::English,
                           const std::string& name = "Language") {
        Engine::SceneObject& object = world.CreateObject(name);
        object.SetActive(false);
        Language& language = object.AddComponent<Language>();
        language.supportedLanguages = std::move(supported);
        language.defaultSystemLanguage = defaultLanguage;
        object.SetActive(true);
        return language;
    }

    static std::vector<LanguageDefinition> EnglishFrenchGerman() {
        return {{ESystemLanguage::English, "en", false, false},
                {ESystemLanguage::French, "fr", false, false},
                {ESystemLanguage::German, "de", false, false}};
    }

    ::Testing::TempDir assets_;

private:
    std::filesystem::path previousRoot_;
};

}  // namespace UniLocalisation::Testing
