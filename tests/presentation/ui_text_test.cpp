/*
 * Checks that UI labels take their string, letter case and font from the selected language. The
 * fixture writes three small string tables in its constructor, and MakeText and MakeLabel build
 * label objects on top of them. Tests then select a language and read what the label wrote into
 * its Engine::UI::Text. Labels listen to the static Language::onLanguageChange event, so one test
 * destroys a label before an announcement and another does so in the middle of one. The last test
 * adds font schemes and checks that font, size, style and case move together with the string.
 */
#include <gtest/gtest.h>

#include <string>

#include "localisation_fixture.h"
#include "presentation/FontLocalisation.h"
#include "presentation/Language.h"
#include "presentation/LocalisedUIText.h"
#include "ui/Text.h"

namespace UniLocalisation {
namespace {

using Engine::UI::FontStyle;

class UITextTest : public Testing::LocalisationTest {
protected:
    UITextTest() {
        WriteResource("localisation/en.xml", Document("<String id=\"Reward\">Reward</String>"
                                                      "<String id=\"Close\">Close</String>"));
        // French has no Close entry, so a label with that id has to fall back to the English
        // string while French is selected.
        WriteResource("localisation/fr.xml", Document("<String id=\"Reward\">Récompense</String>"));
        WriteResource("localisation/de.xml", Document("<String id=\"Reward\">Schließen</String>"
                                                      "<String id=\"Close\">Schließen</String>"));
    }

    // A UI text designed with `font` at size 20 and a component T set up by `setup` before its
    // creation.
    template <class T, class Setup>
    T& MakeText(Setup setup, const std::string& font = "Title") {
        Engine::SceneObject& object = world.CreateObject("Label");
        // While the object is inactive the creation handler of T waits. SetActive(true) then runs
        // it with the Text in place and the fields filled in by setup.
        object.SetActive(false);
        Engine::UI::Text& text = object.AddComponent<Engine::UI::Text>();
        // A label that fails to write its string would still read "designed", so the failure shows
        // in the comparison.
        text.SetText("designed");
        text.SetFontName(font);
        text.SetFontSize(20);
        T& component = object.AddComponent<T>();
        setup(component);
        object.SetActive(true);
        return component;
    }

    LocalisedUIText& MakeLabel(const std::string& id, ECaseMode mode = ECaseMode::None) {
        return MakeText<LocalisedUIText>([&](LocalisedUIText& c) {
            c.prefix = "< ";
            c.localisedText.localisationID = id;
            c.suffixe = " >";
            c.caseMode = mode;
        });
    }
};

TEST_F(UITextTest, LabelsFollowTheLanguageInTheirCase) {
    Language& language = MakeLanguage(EnglishFrenchGerman());
    LocalisedUIText& plain = MakeLabel("Reward");
    LocalisedUIText& upper = MakeLabel("Reward", ECaseMode::ForceUpperCase);
    LocalisedUIText& lower = MakeLabel("Close", ECaseMode::ForceLowerCase);

    struct Expected {
        const char* code;
        const char* plain;
        const char* upper;
        const char* lower;
    };
    // The same three labels go through the rows in order, and the final return to English shows
    // that nothing of the earlier languages sticks. Upper case must work on whole characters: é
    // becomes É, and ß becomes SS, so the 9 letters of Schließen turn into the 10 of SCHLIESSEN.
    const Expected steps[] = {
        {"en", "< Reward >", "< REWARD >", "< close >"},
        {"fr", "< Récompense >", "< RÉCOMPENSE >", "< close >"},
        {"de", "< Schließen >", "< SCHLIESSEN >", "< schließen >"},
        {"en", "< Reward >", "< REWARD >", "< close >"},
    };
    for (const Expected& step : steps) {
        language.SetSelectedLanguageCode(step.code);
        EXPECT_EQ(plain.uiText->text(), step.plain) << step.code;
        EXPECT_EQ(upper.uiText->text(), step.upper) << step.code;
        EXPECT_EQ(lower.uiText->text(), step.lower) << step.code;
    }
}

TEST_F(UITextTest, DestroyedLabelStopsListening) {
    Language& language = MakeLanguage(EnglishFrenchGerman());
    LocalisedUIText& label = MakeLabel("Reward");
    // Counted after the label has connected, so its own listener is included. Comparing with this
    // number keeps the test independent of other listeners on the static event.
    const std::size_t listeners = Language::onLanguageChange.Count();
    world.DestroyImmediate(label.sceneObject());
    EXPECT_EQ(Language::onLanguageChange.Count(), listeners - 1);
    language.SetSelectedLanguageCode("fr");  // must not touch the destroyed label
}

TEST_F(UITextTest, LabelDestroyedByAnEarlierListenerDuringTheChange) {
    Language& language = MakeLanguage(EnglishFrenchGerman());
    LocalisedUIText& first = MakeLabel("Reward");
    // Declared before the connection whose lambda captures it by reference, so it outlives that
    // connection. It is empty until the second label exists and dead after the first change, which
    // is why the lambda checks the pointer on each call.
    Engine::Ref<Engine::SceneObject> victim;
    // Runs after the first label and before the second one.
    Engine::ScopedConnection<> killer(Language::onLanguageChange, [&] {
        if (Engine::SceneObject* object = victim.get()) {
            world.DestroyImmediate(*object);
        }
    });
    victim = Engine::Ref<Engine::SceneObject>(MakeLabel("Reward").sceneObject());

    // The second label disconnects while the event is still going through its listeners, so the
    // event must cope with a listener that vanishes before its turn. The later change to German
    // runs the lambda again with a dead handle.
    language.SetSelectedLanguageCode("fr");
    EXPECT_EQ(first.uiText->text(), "< Récompense >");
    EXPECT_FALSE(victim.IsLive());
    language.SetSelectedLanguageCode("de");
    EXPECT_EQ(first.uiText->text(), "< Schließen >");
}

TEST_F(UITextTest, LabelWithoutUITextIsReported) {
    Engine::SceneObject& object = world.CreateObject("Bare");
    object.SetActive(false);
    // No Text is added to this object, so the creation handler started by SetActive(true) has
    // nothing to write to and logs the error.
    object.AddComponent<LocalisedUIText>().localisedText.localisationID = "Reward";
    object.SetActive(true);
    EXPECT_TRUE(log().Contains(Engine::LogType::Error,
                               "UniLocalisation::LocalisedUIText: OnCreate: null uiText"));
}

TEST_F(UITextTest, FontOfALabelIsLocalisedAndKeepsItsCaseAfterTheTextChanges) {
    Language& language = MakeLanguage(EnglishFrenchGerman());
    Engine::SceneObject& schemes = world.CreateObject("Schemes");
    FontLocalisationScheme& en = schemes.AddComponent<FontLocalisationScheme>();
    en.fonts = {{"Title", 0.f, ETextCase::Free, FontStyle::Normal}};
    FontLocalisationScheme& de = schemes.AddComponent<FontLocalisationScheme>();
    // The size entry is a relative change: -0.1 on a designed size of 25 gives 25 * 0.9 = 22.5,
    // which is rounded to 23.
    de.fonts = {{"TitleDe", -0.1f, ETextCase::UpperCase, FontStyle::Bold}};
    Engine::SceneObject& fontsObject = world.CreateObject("Fonts");
    // Inactive until languageFonts is filled, so that the creation handler finds the schemes.
    fontsObject.SetActive(false);
    fontsObject.AddComponent<FontLocalisation>().languageFonts = {
        {"en", Engine::Ref<FontLocalisationScheme>(en)},
        {"de", Engine::Ref<FontLocalisationScheme>(de)}};
    fontsObject.SetActive(true);

    Engine::SceneObject& object = world.CreateObject("Label");
    object.SetActive(false);
    Engine::UI::Text& text = object.AddComponent<Engine::UI::Text>();
    text.SetFontName("Title");
    text.SetFontSize(25);
    object.AddComponent<LocalisedUIText>().localisedText.localisationID = "Reward";
    object.AddComponent<LocalisedUITextFont>();
    object.SetActive(true);
    EXPECT_EQ(text.text(), "Reward");

    // English showed "Reward" as written, so the capitals here come from the German font scheme.
    // They must be applied to the new German string, not just to the one present when the font
    // changed.
    language.SetSelectedLanguageCode("de");
    EXPECT_EQ(text.fontName(), "TitleDe");
    EXPECT_EQ(text.fontSize(), 23);  // 22.5 rounded
    EXPECT_EQ(text.fontStyle(), FontStyle::Bold);
    EXPECT_EQ(text.text(), "SCHLIESSEN");

    language.SetSelectedLanguageCode("fr");  // no French scheme: the reference fonts
    EXPECT_EQ(text.fontName(), "Title");
    // The size has to be worked out from the designed 25 each time. Working on from the rounded 23
    // would not lead back to 25.
    EXPECT_EQ(text.fontSize(), 25);
    EXPECT_EQ(text.fontStyle(), FontStyle::Normal);
    EXPECT_EQ(text.text(), "Récompense");
}

}  // namespace
}  // namespace UniLocalisation
