/*
 * Checks the translation files the game ships with, taking English as the reference for ids and
 * placeholders. Most checks go through Load, which parses a file directly and reports each bad
 * entry; the last test goes through the lookup service and expects it to log no warning or error.
 * The fixture switches the global resource root to the assets folder for the length of a test and
 * puts the old one back.
 */
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/Log.h"
#include "engine/Resources.h"
#include "presentation/Localisation.h"
#include "presentation/TranslationDocument.h"

namespace UniLocalisation {
namespace {

// The game's own translation files, as shipped in the assets folder.
class ShippedTranslationsTest : public testing::Test {
protected:
    // The root is global state shared with other tests. It is saved in the initialiser, before the
    // body overwrites it.
    ShippedTranslationsTest() : previousRoot_(Engine::Resources::Root()) {
        Engine::Resources::SetRoot(VOLTEKA_ASSETS_DIR);
        // Tables loaded under the previous root would otherwise keep answering. The destructor
        // resets for the same reason in the other direction, so that shipped texts do not leak
        // into later tests.
        Localisation::Reset();
    }
    ~ShippedTranslationsTest() override {
        Engine::Resources::SetRoot(previousRoot_);
        Localisation::Reset();
    }

    // id -> text of one shipped file, failing the test on anything a translator could get wrong.
    std::map<std::string, std::string> Load(const std::string& code) {
        std::map<std::string, std::string> texts;
        const std::string name = "localisation/" + code + ".xml";
        const std::optional<std::string> xml = Engine::Resources::LoadText(name);
        if (!xml) {
            // Fatal googletest assertions work only in functions returning void, so failures here
            // are recorded without stopping and the map comes back empty. Callers must assert what
            // they need before using it.
            ADD_FAILURE() << name << " is missing";
            return texts;
        }
        const TranslationParseResult parsed = ParseTranslationDocument(*xml);
        if (parsed.error) {
            ADD_FAILURE() << name << ": " << *parsed.error;
        }
        for (const TranslationEntry& entry : parsed.entries) {
            EXPECT_FALSE(entry.id.empty()) << name << ": a String without an id";
            // Finds nothing both for an empty text and for one made of blanks and line breaks, so
            // either one fails.
            EXPECT_NE(entry.text.find_first_not_of(" \t\r\n"), std::string::npos)
                << name << ": empty text for " << entry.id;
            // A reference written twice over ("&amp;#160;") would show up on screen.
            EXPECT_EQ(entry.text.find("&#"), std::string::npos) << name << ": " << entry.id;
            // emplace keeps the first text and returns false for a repeated id, which matches the
            // rule of the service that the first text wins.
            EXPECT_TRUE(texts.emplace(entry.id, entry.text).second)
                << name << ": duplicate id " << entry.id;
        }
        return texts;
    }

    // Every "{n}" of a text.
    static std::multiset<std::string> Placeholders(const std::string& text) {
        // A multiset compares how often each placeholder occurs but not where. "{1} of {0}" equals
        // "{0}: {1}", as word order may differ between languages, while "{0} {0}" does not equal
        // "{0}".
        std::multiset<std::string> found;
        // The search resumes one character after the last brace, not after the whole match, so
        // "{{0}" still yields "{0}".
        for (std::size_t open = text.find('{'); open != std::string::npos;
             open = text.find('{', open + 1)) {
            std::size_t end = open + 1;
            while (end < text.size() && text[end] >= '0' && text[end] <= '9') {
                ++end;
            }
            // Requires at least one digit and a closing brace: "{12}" counts, "{}" and "{a}" do
            // not. The size check comes before text[end] because a text such as "{3" ends right
            // after its digits.
            if (end > open + 1 && end < text.size() && text[end] == '}') {
                found.insert(text.substr(open, end - open + 1));
            }
        }
        return found;
    }

private:
    std::filesystem::path previousRoot_;
};

TEST_F(ShippedTranslationsTest, EveryLanguageTranslatesExactlyTheEnglishIds) {
    const std::map<std::string, std::string> english = Load("en");
    // Stops here when English could not be loaded, since every id of the other languages would
    // then be reported as extra.
    ASSERT_FALSE(english.empty());
    for (const std::string code : {"fr", "de"}) {
        const std::map<std::string, std::string> other = Load(code);
        // Ids are collected before checking, so that one failure lists all the differences of a
        // language.
        std::vector<std::string> missing;
        std::vector<std::string> extra;
        for (const auto& [id, text] : english) {
            if (!other.contains(id)) {
                missing.push_back(id);
            }
        }
        for (const auto& [id, text] : other) {
            if (!english.contains(id)) {
                extra.push_back(id);
            }
        }
        EXPECT_TRUE(missing.empty()) << code << " lacks " << testing::PrintToString(missing);
        EXPECT_TRUE(extra.empty())
            << code << " has ids English lacks " << testing::PrintToString(extra);
        for (const auto& [id, text] : other) {
            // Ids unknown to English were reported above and have no reference text to compare
            // with.
            if (const auto it = english.find(id); it != english.end()) {
                EXPECT_EQ(Placeholders(text), Placeholders(it->second))
                    << code << ": placeholders of " << id;
            }
        }
    }
}

TEST_F(ShippedTranslationsTest, IdsTheCodeNamesExist) {
    const std::map<std::string, std::string> english = Load("en");
    for (const char* id : {"Rank_1", "Rank_2", "Rank_3", "Rank_4", "Rank_N", "GetX", "Match_Point",
                           "Match_Points", "Match_TotalPoints", "Match_Controls"}) {
        EXPECT_TRUE(english.contains(id)) << id;
    }
    // These texts are filled with a value when shown. Without "{0}" the value would vanish from
    // the screen, so having the id is not enough.
    for (const char* id : {"GetX", "Rank_N", "Match_Point", "Match_Points", "Match_TotalPoints"}) {
        // Fatal, because at() below throws on a missing id.
        ASSERT_TRUE(english.contains(id)) << id;
        EXPECT_NE(english.at(id).find("{0}"), std::string::npos) << id;
    }
}

TEST_F(ShippedTranslationsTest, TheControlsFitOnOneTerminalLine) {
    for (const std::string code : {"en", "fr", "de"}) {
        const std::map<std::string, std::string> texts = Load(code);
        ASSERT_TRUE(texts.contains("Match_Controls")) << code;
        // One line means that the text holds neither a carriage return nor a line feed.
        EXPECT_EQ(texts.at("Match_Controls").find_first_of("\r\n"), std::string::npos) << code;
    }
}

TEST_F(ShippedTranslationsTest, LoadingThroughTheServiceIsClean) {
    // Must exist before the first lookup: tables are loaded then, and loading is when duplicates,
    // missing ids and parse errors are logged.
    Engine::ScopedLogCapture capture;
    Localisation::SetDefaultLanguageCode("en");
    EXPECT_EQ(Localisation::GetString("Rank_1", "en"), "1st place");
    EXPECT_EQ(Localisation::GetString("Rank_1", "fr"), "1re place");
    EXPECT_EQ(Localisation::GetString("Rank_1", "de"), "1. Platz");
    // French puts a no-break space before the exclamation mark. An ordinary space in the file
    // would fail here.
    EXPECT_EQ(Localisation::GetString("Game_LevelCompleted", "fr"), "Niveau terminé\u00A0!");
    EXPECT_TRUE(capture.sink().Lines(Engine::LogType::Warning).empty())
        << testing::PrintToString(capture.sink().Lines(Engine::LogType::Warning));
    EXPECT_TRUE(capture.sink().Lines(Engine::LogType::Error).empty())
        << testing::PrintToString(capture.sink().Lines(Engine::LogType::Error));
}

}  // namespace
}  // namespace UniLocalisation
