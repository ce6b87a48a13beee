/*
 * Checks how the Language component chooses, stores and announces the language code, and how
 * locale names map to languages. On activation the component takes the stored code if it is
 * supported and otherwise a default, then passes the result to the static Localisation service and
 * the settings store. Most tests therefore compare three places: the component, the service and
 * the store. Since the component reads its configuration on activation, it is added to an inactive
 * object, configured, and then activated.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/Application.h"
#include "engine/Event.h"
#include "engine/Log.h"
#include "engine/Settings.h"
#include "engine/World.h"
#include "localisation_fixture.h"
#include "presentation/Language.h"
#include "presentation/Localisation.h"

namespace UniLocalisation {
namespace {

using Engine::LogType;
// The settings key that holds the choice. Tests read, write and delete it directly, so the store
// is checked independently of what the component reports.
constexpr std::string_view kKey = "SelectedLanguageCode";

// Counts language changes and notes the code the Localisation service reports at the moment of
// each one, which shows that the service is already up to date when listeners run. Start-up
// announces a change too, so tests that count later changes reset the counter first.
class LanguageTest : public Testing::LocalisationTest {
protected:
    LanguageTest()
        : changes_(Language::onLanguageChange, [this] {
              ++changeCount_;
              codesSeen_.push_back(Localisation::SelectedLanguageCode());
          }) {}

    int changeCount_ = 0;
    std::vector<std::string> codesSeen_;

private:
    // Declared last so that it is destroyed first: the listener is disconnected before the counter
    // and vector it writes to are gone.
    Engine::ScopedConnection<> changes_;
};

TEST_F(LanguageTest, FreshInstallStartsInTheDefaultLanguageNotTheDeviceOne) {
    // The fixture sets the device to English, which would match the default and hide the
    // difference. With French, InitialLanguageCode gives "fr" while the selected code is still
    // "en".
    SystemLanguage::SetOverride(ESystemLanguage::French);
    Language& language = MakeLanguage(EnglishFrenchGerman());

    EXPECT_EQ(language.SelectedLanguageCode(), "en");
    EXPECT_EQ(Localisation::DefaultLanguageCode(), "en");
    EXPECT_EQ(Localisation::SelectedLanguageCode(), "en");
    EXPECT_EQ(Engine::Settings::GetString(kKey), "en");
    EXPECT_EQ(language.InitialLanguageCode(), "fr");
    EXPECT_EQ(changeCount_, 1);
}

// Matching is exact, so "FR" does not find "fr". A stored "es" with German as default gives "de",
// and the store is rewritten to "de" as well, replacing the unsupported code.
TEST_F(LanguageTest, StartUpUsesTheStoredCodeOnlyWhileItIsSupported) {
    struct Case {
        const char* stored;
        ESystemLanguage defaultLanguage;
        const char* expected;
    };
    const Case cases[] = {
        {"de", ESystemLanguage::English, "de"}, {"fr", ESystemLanguage::German, "fr"},
        {"es", ESystemLanguage::English, "en"}, {"es", ESystemLanguage::German, "de"},
        {"FR", ESystemLanguage::English, "en"}, {"", ESystemLanguage::French, "fr"},
    };
    for (const Case& c : cases) {
        // A world per case destroys the previous Language before the next is created; otherwise
        // the new one would count as a second instance and remove itself.
        Engine::World scene;
        Localisation::Reset();
        // Has to be stored before activation, since that is when the component reads it.
        Engine::Settings::SetString(kKey, c.stored);
        Engine::SceneObject& object = scene.CreateObject("Language");
        object.SetActive(false);
        Language& language = object.AddComponent<Language>();
        language.supportedLanguages = EnglishFrenchGerman();
        language.defaultSystemLanguage = c.defaultLanguage;
        object.SetActive(true);

        EXPECT_EQ(language.SelectedLanguageCode(), c.expected) << "stored " << c.stored;
        EXPECT_EQ(Localisation::SelectedLanguageCode(), c.expected) << "stored " << c.stored;
        EXPECT_EQ(Engine::Settings::GetString(kKey), c.expected) << "stored " << c.stored;
    }
    // Unsupported stored codes fall back silently at start-up.
    EXPECT_TRUE(log().Lines(LogType::Error).empty());
}

TEST_F(LanguageTest, UnsupportedCodeIsRefusedAndTheCurrentOnePersisted) {
    Language& language = MakeLanguage(EnglishFrenchGerman());
    // Start-up has already stored "en". Deleting the key, here and after each refused code, means
    // that a value found later was written by the refused call itself.
    Engine::Settings::DeleteKey(kKey);
    changeCount_ = 0;

    // "EN" and "en-GB" are refused along with "es", so neither case nor a region suffix is
    // smoothed over.
    for (const char* code : {"es", "", "EN", "en-GB"}) {
        language.SetSelectedLanguageCode(code);
        EXPECT_TRUE(log().Contains(
            LogType::Error,
            "UniLocalisation.Language.SelectedLanguageCode.Set: IsSupportedLanguageCode false [" +
                std::string(code) + "]"))
            << code;
        EXPECT_EQ(language.SelectedLanguageCode(), "en");
        EXPECT_EQ(Localisation::SelectedLanguageCode(), "en");
        EXPECT_EQ(Engine::Settings::GetString(kKey), "en");
        Engine::Settings::DeleteKey(kKey);
    }
    EXPECT_EQ(changeCount_, 0);
}

TEST_F(LanguageTest, ChangeIsAnnouncedOncePerNewCode) {
    Language& language = MakeLanguage(EnglishFrenchGerman());
    changeCount_ = 0;
    codesSeen_.clear();

    // Traced: "fr" is announced, the second "fr" is no change, "de" through the HTML entry point
    // is announced, and "xx" is refused. That makes two announcements.
    language.SetSelectedLanguageCode("fr");
    language.SetSelectedLanguageCode("fr");
    language.SetLanguageCodeFromHTML("de");
    language.SetSelectedLanguageCode("xx");

    EXPECT_EQ(changeCount_, 2);
    EXPECT_EQ(codesSeen_, (std::vector<std::string>{"fr", "de"}));
    EXPECT_EQ(language.SelectedLanguage().systemLanguage, ESystemLanguage::German);
    EXPECT_EQ(Engine::Settings::GetString(kKey), "de");
}

TEST_F(LanguageTest, ListenerSelectingAgainLeavesTheLastChoicePersisted) {
    Language& language = MakeLanguage(EnglishFrenchGerman());
    // The listener selects "de" while the call that set "fr" is still running. The outer call must
    // not store its own "fr" after the announcement, or the store would end up disagreeing with
    // the component. The check for "fr" ends the recursion, because the nested announcement sees
    // "de".
    Engine::ScopedConnection<> redirect(Language::onLanguageChange, [&language] {
        if (language.SelectedLanguageCode() == "fr") {
            language.SetSelectedLanguageCode("de");
        }
    });
    language.SetSelectedLanguageCode("fr");
    EXPECT_EQ(language.SelectedLanguageCode(), "de");
    EXPECT_EQ(Localisation::SelectedLanguageCode(), "de");
    EXPECT_EQ(Engine::Settings::GetString(kKey), "de");
}

TEST_F(LanguageTest, SelectionSurvivesARestart) {
    const std::filesystem::path file = assets_.path() / "profile" / "settings.db";
    ASSERT_TRUE(Engine::Settings::Open(file));
    {
        auto run = std::make_unique<Engine::World>();
        Engine::SceneObject& object = run->CreateObject("Language");
        object.SetActive(false);
        Language& language = object.AddComponent<Language>();
        language.supportedLanguages = EnglishFrenchGerman();
        object.SetActive(true);
        language.SetSelectedLanguageCode("de");
    }
    // A new process: empty statics, settings read back from the file.
    Engine::Settings::Close();
    // Without this reset the service would still hold "de" from the first run, and the check on it
    // would prove nothing about the file.
    Localisation::Reset();
    ASSERT_TRUE(Engine::Settings::Open(file));

    auto run = std::make_unique<Engine::World>();
    Engine::SceneObject& object = run->CreateObject("Language");
    object.SetActive(false);
    Language& language = object.AddComponent<Language>();
    language.supportedLanguages = EnglishFrenchGerman();
    object.SetActive(true);

    EXPECT_EQ(language.SelectedLanguageCode(), "de");
    EXPECT_EQ(Localisation::SelectedLanguageCode(), "de");
    EXPECT_EQ(Localisation::DefaultLanguageCode(), "en");
}

TEST_F(LanguageTest, SecondInstanceRemovesItsOwnObjectSilently) {
    Language& first = MakeLanguage(EnglishFrenchGerman());
    first.SetSelectedLanguageCode("fr");
    changeCount_ = 0;

    Engine::SceneObject& twinObject = world.CreateObject("Twin");
    twinObject.SetActive(false);
    Language& twin = twinObject.AddComponent<Language>();
    // Configured differently from the first instance on purpose: if any of it reached the service,
    // the default would read "de" instead of "en".
    twin.supportedLanguages = {{ESystemLanguage::German, "de", false, false}};
    twin.defaultSystemLanguage = ESystemLanguage::German;
    // Tracks the object without keeping it alive, so its removal can be tested after the frame;
    // twinObject itself must not be used by then.
    const Engine::Ref<Engine::SceneObject> twinRef(twinObject);
    twinObject.SetActive(true);
    Frames(1);

    EXPECT_FALSE(twinRef.IsLive());
    EXPECT_EQ(Language::Instance(), &first);
    EXPECT_EQ(Localisation::SelectedLanguageCode(), "fr");
    EXPECT_EQ(Localisation::DefaultLanguageCode(), "en");
    EXPECT_EQ(changeCount_, 0);
    EXPECT_TRUE(log().Lines(LogType::Warning).empty());
    EXPECT_TRUE(log().Lines(LogType::Error).empty());

    // Takes the component with it, so first dangles from here on.
    world.DestroyImmediate(first.sceneObject());
    EXPECT_EQ(Language::Instance(), nullptr);
    // The choice outlives the component.
    EXPECT_EQ(Localisation::SelectedLanguageCode(), "fr");
}

TEST_F(LanguageTest, DefaultOutsideTheSupportedListFallsBackToTheFirstSupported) {
    Language& language = MakeLanguage({{ESystemLanguage::French, "fr", false, false},
                                       {ESystemLanguage::German, "de", false, false}},
                                      ESystemLanguage::English);
    EXPECT_EQ(language.SelectedLanguageCode(), "fr");
    EXPECT_EQ(Localisation::DefaultLanguageCode(), "fr");
    EXPECT_TRUE(log().Contains(LogType::Warning,
                               "UniLocalisation.Language: the default language is not "
                               "supported; using [fr]"));
}

TEST_F(LanguageTest, NoUsableLanguageKeepsTheStoredChoice) {
    Engine::Settings::SetString(kKey, "de");
    // The German entry is unusable because of its code, "../de"; with "de" the same entry works in
    // other tests. Nothing is selected then, and the stored "de" must survive, not be overwritten
    // with an empty code.
    Language& language = MakeLanguage({{ESystemLanguage::German, "../de", false, false}});
    EXPECT_EQ(language.SelectedLanguageCode(), "");
    EXPECT_EQ(Localisation::SelectedLanguageCode(), "en-GB");
    EXPECT_EQ(Engine::Settings::GetString(kKey), "de");
    EXPECT_TRUE(log().Contains(LogType::Error, "UniLocalisation.Language: no supported language"));
}

TEST_F(LanguageTest, InitialLanguageFollowsTheDeviceOrTheDevelopmentOverride) {
    Engine::SceneObject& object = world.CreateObject("Language");
    object.SetActive(false);
    Language& language = object.AddComponent<Language>();
    language.supportedLanguages = EnglishFrenchGerman();
    language.overrideSystemLanguageInEditor = true;
    language.editorOverrideSystemLanguage = ESystemLanguage::German;
    object.SetActive(true);

    // Changed after activation, so the results below show that the initial code is worked out when
    // asked for. In a development build the German override wins; otherwise the device's French
    // does, and Japanese, not being supported, falls back to "en".
    SystemLanguage::SetOverride(ESystemLanguage::French);
    Engine::Application::SetDevelopmentBuild(true);
    EXPECT_EQ(language.InitialLanguageCode(), "de");
    Engine::Application::SetDevelopmentBuild(false);
    EXPECT_EQ(language.InitialLanguageCode(), "fr");
    SystemLanguage::SetOverride(ESystemLanguage::Japanese);
    EXPECT_EQ(language.InitialLanguageCode(), "en");
    // The flag is static and outlasts the test, so it is left switched on for whatever runs next.
    Engine::Application::SetDevelopmentBuild(true);
}

// Needs no world or settings, only the mapping function. Encoding and modifier suffixes such as
// ".UTF-8" and "@euro" do not matter, nor does letter case or the choice of "_" or "-". Chinese
// needs the second part as well: CN gives Simplified, while TW or Hant gives Traditional. "C" and
// "POSIX" are valid locale names that carry no language, so they map to Unknown like an empty or
// unrecognised name.
TEST(SystemLanguageTest, LocaleNamesMapToLanguages) {
    struct Case {
        const char* locale;
        ESystemLanguage expected;
    };
    const Case cases[] = {
        {"fr_FR.UTF-8", ESystemLanguage::French},
        {"de", ESystemLanguage::German},
        {"en_GB@euro", ESystemLanguage::English},
        {"PT-br", ESystemLanguage::Portuguese},
        {"zh_CN.UTF-8", ESystemLanguage::ChineseSimplified},
        {"zh_TW", ESystemLanguage::ChineseTraditional},
        {"zh-Hant", ESystemLanguage::ChineseTraditional},
        {"C", ESystemLanguage::Unknown},
        {"POSIX", ESystemLanguage::Unknown},
        {"", ESystemLanguage::Unknown},
        {"xx_YY", ESystemLanguage::Unknown},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SystemLanguage::FromLocaleName(c.locale), c.expected) << c.locale;
    }
}

}  // namespace
}  // namespace UniLocalisation
