/*
 * Checks string lookup by id and language code against XML files that the tests write themselves:
 * which language answers, what comes back when none does, how several files of one language merge,
 * and what is logged on the way. The fixtures get WriteResource, Document and log from a shared
 * base class. A language's table is loaded on first use and then kept in static state until Reset,
 * so a test writes its files before it first asks for that language.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/Log.h"
#include "localisation_fixture.h"
#include "presentation/Localisation.h"
#include "presentation/LocalisedString.h"

namespace UniLocalisation {
namespace {

using Engine::LogType;

// English and French share just the id "Hello", and each has one id the other lacks. That makes it
// visible which table gave an answer.
class LookupTest : public Testing::LocalisationTest {
protected:
    LookupTest() {
        WriteResource("localisation/en.xml",
                      Document("<String id=\"Hello\">Hello</String>"
                               "<String id=\"OnlyDefault\">Only in English</String>"));
        WriteResource("localisation/fr.xml", Document("<String id=\"Hello\">Bonjour</String>"
                                                      "<String id=\"OnlyFrench\">Seul</String>"));
        // Without this default, "OnlyDefault" asked for in French would have no second table to
        // fall back to. The selected code also reads "en" until a test sets another one.
        Localisation::SetDefaultLanguageCode("en");
    }
};

TEST_F(LookupTest, FallsBackToTheDefaultLanguageThenToTheId) {
    struct Case {
        const char* id;
        const char* languageCode;
        const char* expected;
    };
    // The search goes requested table, default table, id. "OnlyDefault" in "fr" misses the French
    // table and is found in the English one; "Nowhere" misses both and comes back as itself.
    // "OnlyFrench" in "en" also returns its id, because the fallback goes to the default language
    // and not to other loaded ones.
    const Case cases[] = {
        {"Hello", "fr", "Bonjour"},
        {"OnlyFrench", "fr", "Seul"},
        {"OnlyDefault", "fr", "Only in English"},
        {"Nowhere", "fr", "Nowhere"},
        {"Hello", "en", "Hello"},
        {"OnlyFrench", "en", "OnlyFrench"},
        // A language without any resource still answers through the default.
        {"Hello", "es", "Hello"},
        {"", "fr", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Localisation::GetString(c.id, c.languageCode), c.expected)
            << c.id << " in " << c.languageCode;
    }
}

TEST_F(LookupTest, SelectedLanguageDrivesTheOneArgumentLookup) {
    // The object is const and is not rebuilt below, yet its value changes with the selection:
    // Value() does the lookup at the time of the call and stores no text.
    const LocalisedString hello{"Hello"};
    EXPECT_EQ(Localisation::SelectedLanguageCode(), "en");
    EXPECT_EQ(hello.Value(), "Hello");
    Localisation::SetSelectedLanguageCode("fr");
    EXPECT_EQ(hello.Value(), "Bonjour");
    // The selected language is still French here, so this shows that the lookup without a code
    // falls back to the default too.
    EXPECT_EQ(Localisation::GetString("OnlyDefault"), "Only in English");
}

TEST_F(LookupTest, CodesBeforeAnyLanguageIsConfigured) {
    // Drops the "en" default set by the fixture. The files stay on disk, but "en-GB" is not
    // shortened to "en", so they do not answer for it.
    Localisation::Reset();
    EXPECT_EQ(Localisation::DefaultLanguageCode(), "en-GB");
    EXPECT_EQ(Localisation::SelectedLanguageCode(), "en-GB");
    // "en-GB" has no resources of its own here: the id comes back, with one warning line.
    EXPECT_EQ(Localisation::GetString("Hello"), "Hello");
    // The repeated lookup is needed for the count below: the missing language is remembered after
    // the first attempt, so the warning is logged once and not per call.
    EXPECT_EQ(Localisation::GetString("Hello"), "Hello");
    EXPECT_EQ(log().Count(LogType::Warning,
                          "Localisation: no translation resources for language [en-GB]"),
              1);
}

TEST_F(LookupTest, InvalidCodesNeverReachTheFileSystem) {
    // Placed exactly where a followed path would end: "localisation/" + "../secret" + ".xml" is
    // secret.xml in the resource root, and "fr/../../secret" leads there as well. The text
    // "leaked" would then come back for "Hello".
    WriteResource("secret.xml", Document("<String id=\"Hello\">leaked</String>"));
    for (const char* code : {"../secret", "fr/../../secret", "f r", "/etc"}) {
        // An id found in no table, so the lookup has to try the invalid code, report it, and still
        // end in the normal fallback to the id.
        EXPECT_EQ(Localisation::GetString("Missing", code), "Missing") << code;
        EXPECT_TRUE(log().Contains(
            LogType::Error, "Localisation: invalid language code [" + std::string(code) + "]"))
            << code;
        EXPECT_EQ(Localisation::GetString("Hello", code), "Hello") << code;
    }
}

class ResourceTest : public Testing::LocalisationTest {};

TEST_F(ResourceTest, ResourcesOfOneLanguageLoadFileFirstThenFolderInNameOrder) {
    // The ids overlap so that each result names the winning file. "A" is in fr.xml and b.xml, and
    // the single file precedes the folder. "B" is in both folder files, and a.xml sorts before
    // b.xml although it is written last, so creation order cannot explain the result.
    WriteResource("localisation/fr.xml", Document("<String id=\"A\">from fr.xml</String>"));
    WriteResource("localisation/fr/b.xml",
                  Document("<String id=\"A\">from b</String><String id=\"B\">from b</String>"));
    WriteResource("localisation/fr/a.xml",
                  Document("<String id=\"B\">from a</String><String id=\"C\">from a</String>"));
    // Lies in the language folder but lacks the .xml extension, so it must not show up in the
    // resource names.
    WriteResource("localisation/fr/notes.txt", "not a translation");

    EXPECT_EQ(Localisation::ResourceNames("fr"),
              (std::vector<std::string>{"localisation/fr.xml", "localisation/fr/a.xml",
                                        "localisation/fr/b.xml"}));
    EXPECT_EQ(Localisation::GetString("A", "fr"), "from fr.xml");
    EXPECT_EQ(Localisation::GetString("B", "fr"), "from a");
    EXPECT_EQ(Localisation::GetString("C", "fr"), "from a");
}

TEST_F(ResourceTest, DuplicateIdKeepsTheFirstTextAndReportsTheSecond) {
    // There is no localisation/de.xml: a folder alone is enough for a language. "Play" clashes
    // between two files and "Quit" within one, and both follow the rule that the text read first
    // stays.
    WriteResource("localisation/de/1.xml", Document("<String id=\"Play\">Spielen</String>"));
    WriteResource("localisation/de/2.xml", Document("<String id=\"Play\">Los</String>"
                                                    "<String id=\"Quit\">Beenden</String>"
                                                    "<String id=\"Quit\">Ende</String>"));

    EXPECT_EQ(Localisation::GetString("Play", "de"), "Spielen");
    EXPECT_EQ(Localisation::GetString("Quit", "de"), "Beenden");
    EXPECT_TRUE(log().Contains(LogType::Warning,
                               "The translation for Play in de Already exist : Spielen\n"
                               "The new translation : Los will be ignored."));
    EXPECT_TRUE(log().Contains(LogType::Warning,
                               "The translation for Quit in de Already exist : Beenden\n"
                               "The new translation : Ende will be ignored."));
}

TEST_F(ResourceTest, MalformedResourceIsSkippedAndTheOthersStillLoad) {
    WriteResource("localisation/fr.xml", Document("<String id=\"Play\">Jouer</String>"));
    // The closing tag does not match, so the whole file is dropped. "Quit" has its text before the
    // error and still falls back to its id below.
    WriteResource("localisation/fr/broken.xml",
                  "<Localisation><String id=\"Quit\">Quitter</Strin></Localisation>");
    // An empty file counts as a parse error, not as a table without entries.
    WriteResource("localisation/fr/empty.xml", "");
    WriteResource("localisation/fr/later.xml", Document("<String id=\"Back\">Retour</String>"));

    EXPECT_EQ(Localisation::GetString("Play", "fr"), "Jouer");
    EXPECT_EQ(Localisation::GetString("Back", "fr"), "Retour");
    EXPECT_EQ(Localisation::GetString("Quit", "fr"), "Quit");

    // Errors appear in loading order, so broken.xml comes before empty.xml. The size is asserted
    // first because the checks below index into the list.
    const std::vector<std::string> errors = log().Lines(LogType::Error);
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_TRUE(errors[0].starts_with("Error parsing : localisation/fr/broken.xml Msg : "))
        << errors[0];
    EXPECT_NE(errors[0].find("at offset"), std::string::npos) << errors[0];
    EXPECT_TRUE(errors[1].starts_with("Error parsing : localisation/fr/empty.xml Msg : "))
        << errors[1];
}

TEST_F(ResourceTest, StringWithoutIdIsReportedAndDropped) {
    WriteResource("localisation/fr.xml", Document("<String>orphan</String>"
                                                  "<String id=\"\">empty id</String>"
                                                  "<String id=\"Play\">Jouer</String>"));
    // A missing id and an empty id are both dropped, which leaves "Play" alone. This call is also
    // the first use of French, so it loads the file and triggers the warning counted below.
    EXPECT_EQ(Localisation::GetLanguage("fr").stringById.size(), 1u);
    EXPECT_EQ(Localisation::GetString("Play", "fr"), "Jouer");
    EXPECT_EQ(log().Count(LogType::Warning,
                          "Localisation: a String element without an id in localisation/fr.xml "
                          "was ignored: orphan"),
              1);
}

TEST_F(ResourceTest, TablesAreLoadedOnceAndKept) {
    WriteResource("localisation/fr.xml", Document("<String id=\"Play\">Jouer</String>"));
    EXPECT_EQ(Localisation::GetString("Play", "fr"), "Jouer");
    // Changing the file after the first lookup has no effect, since the table in memory answers.
    // Reset discards it, and the next lookup reads the new text.
    WriteResource("localisation/fr.xml", Document("<String id=\"Play\">Changé</String>"));
    EXPECT_EQ(Localisation::GetString("Play", "fr"), "Jouer");
    Localisation::Reset();
    EXPECT_EQ(Localisation::GetString("Play", "fr"), "Changé");
}

}  // namespace
}  // namespace UniLocalisation
