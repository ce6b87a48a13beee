/*
 * Tests labels and tokens whose format string is looked up by id and whose placeholders are filled
 * from other tokens. A token announces a new value, which makes the labels and tokens that use it
 * rebuild their text; a language change does the same with the new format. Objects are assembled
 * inactive and then activated, so that a formatter has its id and tokens when it starts.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "localisation_fixture.h"
#include "presentation/Language.h"
#include "presentation/LocalisedTextFormatter.h"
#include "ui/Text.h"

namespace UniLocalisation {
namespace {

// A value set by the test.
class SetToken : public GameKit::TextToken {
public:
    std::string value() const override { return value_; }
    void Set(std::string value) {
        // Store first, then notify: a listener that reads value() during the callback would
        // otherwise pick up the old text.
        value_ = std::move(value);
        InvokeOnChange();
    }

private:
    std::string value_;
};

class LocalisedFormatterTest : public Testing::LocalisationTest {
protected:
    LocalisedFormatterTest() {
        // "Score" uses its second token twice and before the first one. "Score" and "Lines" have
        // no French entry, so they show a format falling back to English while its tokens move on.
        // "&#10;" is a line feed once parsed.
        WriteResource("localisation/en.xml",
                      Document("<String id=\"Level\">Level {0}</String>"
                               "<String id=\"Score\">{1} of {0} ({1})</String>"
                               "<String id=\"Total\">Total: {0}</String>"
                               "<String id=\"Lines\">{0}&#10;{1}</String>"
                               "<String id=\"Win\">You win</String>"));
        WriteResource("localisation/fr.xml", Document("<String id=\"Level\">Niveau {0}</String>"
                                                      "<String id=\"Total\">Total : {0}</String>"
                                                      "<String id=\"Win\">Gagné</String>"));
    }

    Engine::UI::Text& MakeLabel(const std::string& formatId,
                                std::vector<Engine::Ref<GameKit::TextToken>> tokens) {
        Engine::SceneObject& object = world.CreateObject("Label");
        // Kept inactive until the id and tokens are set. Activated earlier, the formatter would
        // start with neither.
        object.SetActive(false);
        auto& text = object.AddComponent<Engine::UI::Text>();
        auto& formatter = object.AddComponent<LocalisedTextFormatter>();
        formatter.localisedText.localisationID = formatId;
        formatter.tokens = std::move(tokens);
        object.SetActive(true);
        return text;
    }
    SetToken& Token(const std::string& value) {
        auto& token = world.CreateObject("Token").AddComponent<SetToken>();
        // Nothing listens to the new token yet, so this notification reaches no one and the call
        // just sets the starting value.
        token.Set(value);
        return token;
    }
    static Engine::Ref<GameKit::TextToken> Ref(GameKit::TextToken& token) {
        return Engine::Ref<GameKit::TextToken>(&token);
    }
};

TEST_F(LocalisedFormatterTest, TheFormatFollowsItsTokensAndTheLanguage) {
    Language& language = MakeLanguage(EnglishFrenchGerman());
    SetToken& level = Token("07");
    SetToken& total = Token("12");
    Engine::UI::Text& label = MakeLabel("Level", {Ref(level)});
    // List position gives the placeholder number: {0} is total, "12", and {1} is level, "07". "{1}
    // of {0} ({1})" becomes "07 of 12 (07)".
    Engine::UI::Text& score = MakeLabel("Score", {Ref(total), Ref(level)});
    EXPECT_EQ(label.text(), "Level 07");
    // Placeholders in any order and more than once.
    EXPECT_EQ(score.text(), "07 of 12 (07)");

    level.Set("08");
    EXPECT_EQ(label.text(), "Level 08");
    language.SetSelectedLanguageCode("fr");
    EXPECT_EQ(label.text(), "Niveau 08");
    // Missing in French: the English format.
    EXPECT_EQ(score.text(), "08 of 12 (08)");
}

TEST_F(LocalisedFormatterTest, ALabelWaitsWhileATokenIsMissingOrEmpty) {
    MakeLanguage(EnglishFrenchGerman());
    SetToken& level = Token("");
    Engine::UI::Text& label = MakeLabel("Level", {Ref(level)});
    EXPECT_EQ(label.text(), "");
    level.Set("3");
    EXPECT_EQ(label.text(), "Level 3");
    // An empty value holds back the update, so the label keeps its last complete text and does not
    // turn into "Level ". A label that was never complete stays empty, as above.
    level.Set("");
    EXPECT_EQ(label.text(), "Level 3");

    // Destroying a token that a label still refers to must not disturb the text already shown.
    world.DestroyImmediate(level.sceneObject());
    // A null reference in the list is treated like an empty value: the label waits and writes
    // nothing.
    Engine::UI::Text& orphan = MakeLabel("Level", {Engine::Ref<GameKit::TextToken>()});
    EXPECT_EQ(orphan.text(), "");
    EXPECT_EQ(label.text(), "Level 3");
}

TEST_F(LocalisedFormatterTest, AValueThatLooksLikeAPlaceholderIsShownAsItIs) {
    MakeLanguage(EnglishFrenchGerman());
    // Inserted values are not scanned again. Replacing {0} and then {1} over the whole text would
    // give "{1}\n{1}" first and "B\nB" in the end.
    SetToken& first = Token("{1}");
    SetToken& second = Token("B");
    EXPECT_EQ(MakeLabel("Lines", {Ref(first), Ref(second)}).text(), "{1}\nB");
}

TEST_F(LocalisedFormatterTest, LinesOfLocalisedTokensAreRelabelledTogether) {
    Language& language = MakeLanguage(EnglishFrenchGerman());
    auto& headline = world.CreateObject("Headline").AddComponent<LocalisedTextToken>();
    headline.SetLocalisationID("Win");
    SetToken& best = Token("40");
    Engine::SceneObject& holder = world.CreateObject("Total");
    holder.SetActive(false);
    // A token built from another token: a change of best passes through this one and then reaches
    // the label, which knows nothing of best.
    auto& total = holder.AddComponent<LocalisedFormatToken>();
    total.localisedText.localisationID = "Total";
    total.tokens = {Ref(best)};
    holder.SetActive(true);
    Engine::UI::Text& label = MakeLabel("Lines", {Ref(headline), Ref(total)});
    EXPECT_EQ(label.text(), "You win\nTotal: 40");

    best.Set("41");
    EXPECT_EQ(label.text(), "You win\nTotal: 41");
    // Both inner tokens switch to French, while "Lines" keeps its English format because French
    // lacks it. The label must show the two new parts together.
    language.SetSelectedLanguageCode("fr");
    EXPECT_EQ(label.text(), "Gagné\nTotal : 41");
}

}  // namespace
}  // namespace UniLocalisation
