/*
 * Checks what the player reads by collecting the draw list of the match world and searching it for
 * texts by their beginning. The wording of places and points is tested on its own, without a
 * match; the other tests bring a match to its waiting, countdown, playing or finished state and
 * inspect what is drawn there. The chosen language is static state shared by all tests in the
 * process, so the fixtures reset it before and after each one. Screens fade, so frames have to
 * pass between a change of state and a look at the list.
 */
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "ClassicMatchFixture.h"
#include "engine/Settings.h"
#include "gameplay/volteka/GameScoreManager.h"
#include "network/NetworkManager.h"
#include "presentation/Localisation.h"
#include "ui/DrawList.h"
#include "ui/Image.h"
#include "ui/Text.h"

namespace {

using ClassicTesting::ClassicMatchTest;
using State = GameplayManagerVolteka::State;
using UniLocalisation::Localisation;

// ---- the localised pieces of the result

struct RankCase {
    const char* language;
    // Zero-based: 0 is first place.
    int rank;
    int cars;
    const char* text;
};

// The test framework finds this overload by the argument's type and uses it to describe a case in
// words instead of raw bytes.
void PrintTo(const RankCase& c, std::ostream* out) {
    *out << c.language << " rank " << c.rank << " of " << c.cars;
}

class RankTextTest : public testing::TestWithParam<RankCase> {
protected:
    RankTextTest() { Localisation::Reset(); }
    ~RankTextTest() override { Localisation::Reset(); }
};

TEST_P(RankTextTest, ThePlaceIsExactInAMatchOfThatManyCars) {
    const RankCase& c = GetParam();
    Localisation::SetSelectedLanguageCode(c.language);
    EXPECT_EQ(GameScoreManager::GetRankString(c.rank, c.cars), c.text);
}

// The place shown is the rank plus one, held between 1 and the number of cars: -1 of 4 reads as
// first, 15 of 16 as sixteenth. English and French also need special endings for the first places.
INSTANTIATE_TEST_SUITE_P(
    Places, RankTextTest,
    testing::Values(RankCase{"en", 0, 4, "1st place"}, RankCase{"en", 1, 4, "2nd place"},
                    RankCase{"en", 2, 4, "3rd place"}, RankCase{"en", 3, 4, "4th place"},
                    // A rank past the field (a car that vanished) is the last place.
                    RankCase{"en", 6, 4, "4th place"}, RankCase{"en", -1, 4, "1st place"},
                    RankCase{"en", 4, 8, "5th place"}, RankCase{"en", 15, 16, "16th place"},
                    RankCase{"de", 3, 4, "4. Platz"}, RankCase{"de", 9, 16, "10. Platz"},
                    RankCase{"fr", 0, 4, "1re place"}, RankCase{"fr", 3, 4, "4e place"},
                    RankCase{"fr", 6, 12, "7e place"}));

struct PointsCase {
    const char* language;
    int points;
    const char* text;
};

void PrintTo(const PointsCase& c, std::ostream* out) {
    *out << c.language << " " << c.points;
}

class PointsTextTest : public testing::TestWithParam<PointsCase> {
protected:
    PointsTextTest() { Localisation::Reset(); }
    ~PointsTextTest() override { Localisation::Reset(); }
};

TEST_P(PointsTextTest, OnePointIsSingular) {
    const PointsCase& c = GetParam();
    Localisation::SetSelectedLanguageCode(c.language);
    EXPECT_EQ(GameScoreManager::GetPointsString(c.points), c.text);
}

// One takes the singular in each language. The French texts join number and noun with a no-break
// space, which an ordinary space would not match; the escape takes exactly four digits, so the
// letter after it is not swallowed.
INSTANTIATE_TEST_SUITE_P(
    Points, PointsTextTest,
    testing::Values(PointsCase{"en", 1, "+1 point"}, PointsCase{"en", 10, "+10 points"},
                    PointsCase{"de", 1, "+1 Punkt"}, PointsCase{"de", 3, "+3 Punkte"},
                    PointsCase{"fr", 1, "+1\u00A0point"}, PointsCase{"fr", 6, "+6\u00A0points"}));

// ---- the HUD of the match scene, as the window would draw it

class ClassicMatchHudTest : public ClassicMatchTest {
protected:
    // The screens fade in and out over 0.2 s: frames of 0.02 s until a change has settled.
    static constexpr int kFadeFrames = 15;

    ClassicMatchHudTest() { Localisation::Reset(); }
    ~ClassicMatchHudTest() override { Localisation::Reset(); }

    // Collected afresh on each call, so an item kept across further frames still describes the
    // earlier picture.
    std::vector<Engine::UI::DrawItem> Drawn() { return Engine::UI::CollectDrawList(world); }

    // The drawn text that starts with `start`, if any.
    std::optional<Engine::UI::DrawItem> DrawnText(const std::string& start) {
        for (const Engine::UI::DrawItem& item : Drawn()) {
            const Engine::UI::Text* text = item.As<Engine::UI::Text>();
            // Both the kind of the item and the type of its element must be text. The first match
            // in draw order is returned.
            if (item.kind == Engine::UI::DrawKind::Text && text != nullptr &&
                text->text().starts_with(start)) {
                return item;
            }
        }
        return std::nullopt;
    }

    // Used in failure messages. The brackets show where each text starts and ends, since a text
    // may contain line breaks.
    std::string DrawnTexts() {
        std::string texts;
        for (const Engine::UI::DrawItem& item : Drawn()) {
            if (const Engine::UI::Text* text = item.As<Engine::UI::Text>()) {
                texts += "[" + text->text() + "]\n";
            }
        }
        return texts;
    }

    // A dark, see-through image drawn before (under) the item and around it.
    bool HasBackingPanel(const Engine::UI::DrawItem& over) {
        for (const Engine::UI::DrawItem& item : Drawn()) {
            // Items are listed from back to front, so the search ends at the text itself: an image
            // found later would cover the text instead of backing it.
            if (item.element == over.element) {
                return false;
            }
            const Engine::Rect& r = item.rect;
            const Engine::Rect& t = over.rect;
            const Engine::Color c = item.color;
            // Half a pixel of slack for rectangles laid out from different parents.
            constexpr float e = 0.5f;
            // Dark means that the three colour channels add up to less than 0.75: black passes, a
            // grey of 0.5 each adds up to 1.5 and fails. With the slack, a panel starting at 100.4
            // still encloses a text starting at 100.
            if (item.kind == Engine::UI::DrawKind::Image && c.a > 0.3f && c.a < 1.f &&
                c.r + c.g + c.b < 0.75f && r.xMin() <= t.xMin() + e && r.yMin() <= t.yMin() + e &&
                r.xMax() >= t.xMax() - e && r.yMax() >= t.yMax() - e) {
                return true;
            }
        }
        return false;
    }
};

TEST_F(ClassicMatchHudTest, TheWaitingScreenShowsTheControlsUntilTheMatchStarts) {
    OfflineWaitingForInput();
    // Fifteen frames of 0.02 s make 0.3 s, which outlasts the fade of 0.2 s.
    Frames(kFadeFrames);
    const std::string controls = Localisation::GetString("Match_Controls");
    // Pins the wording once as a literal; the search below would otherwise accept whatever the
    // table returns.
    ASSERT_EQ(controls,
              "Arrows or A/D steer, Space jumps — stay on the tiles, last car standing wins");
    const std::optional<Engine::UI::DrawItem> shown = DrawnText(controls);
    ASSERT_TRUE(shown.has_value());
    EXPECT_TRUE(HasBackingPanel(*shown));
    // Shown to be present first, so that its absence after the start proves that it went away.
    ASSERT_TRUE(DrawnText(Localisation::GetString("Button_PlayOffline")).has_value());

    PressPlayOffline();
    ASSERT_TRUE(StepUntilState(State::Playing));
    Frames(kFadeFrames);
    EXPECT_FALSE(DrawnText(controls).has_value());
    EXPECT_FALSE(DrawnText(Localisation::GetString("Button_PlayOffline")).has_value());
}

TEST_F(ClassicMatchHudTest, AFailedOnlineAttemptIsToldWhileTheOfflineMatchWaits) {
    OfflineWaitingForInput();
    const std::string notice = "Online play failed (unreachable): playing offline";
    // Checked before a failure is set, so the notice found later must come from the failure and
    // not from the waiting screen itself.
    Frames(1);
    EXPECT_FALSE(DrawnText("Online play failed").has_value()) << DrawnTexts();

    GameKit::NetworkManager::SetLastOnlineFailure("unreachable");
    // One frame is enough here: the waiting screen is already up and only the notice changes.
    Frames(1);
    const std::optional<Engine::UI::DrawItem> shown = DrawnText(notice);
    ASSERT_TRUE(shown.has_value()) << DrawnTexts();
    EXPECT_TRUE(HasBackingPanel(*shown));

    PressPlayOffline();
    ASSERT_TRUE(StepUntilState(State::Playing));
    Frames(1);
    EXPECT_FALSE(DrawnText(notice).has_value());
    // The failure is static and would otherwise outlast this test.
    GameKit::NetworkManager::ResetStatics();
}

TEST_F(ClassicMatchHudTest, TheCountdownShowsTheControlsToo) {
    StartServer();
    Load(Online());
    // Set before going online, and long enough that the countdown is still running after the 0.3 s
    // of fade frames.
    SetStartMatchDuration(30);
    GameKit::NetworkManager::PlayOnlineCreatePrivate();
    ASSERT_TRUE(StepUntilState(State::PendingStartMatch)) << Describe();
    Frames(kFadeFrames);
    const std::optional<Engine::UI::DrawItem> shown =
        DrawnText(Localisation::GetString("Match_Controls"));
    ASSERT_TRUE(shown.has_value());
    EXPECT_TRUE(HasBackingPanel(*shown));
}

struct ResultCase {
    // Becomes part of the test's name, so it must be unique and made of letters and digits.
    const char* name;
    const char* language;
    // AI cars that fall before the local car does; all three: the local car wins.
    int aiOutFirst;
    // The result up to the total. The test appends the line about playing again itself, in the
    // language of the case.
    const char* text;
};

void PrintTo(const ResultCase& c, std::ostream* out) {
    *out << c.name;
}

// The match fixture already derives from the framework's test class, so only the parameter
// interface is added; TestWithParam would bring in that base a second time.
class ResultTextTest : public ClassicMatchHudTest,
                       public testing::WithParamInterface<ResultCase> {};

TEST_P(ResultTextTest, TheResultReadsPlacePointsAndTotalOverAPanel) {
    const ResultCase& c = GetParam();
    // Stored as a setting before the match begins, unlike the text tests above, which select the
    // language directly.
    Engine::Settings::SetString("SelectedLanguageCode", c.language);
    OfflinePlaying();
    std::vector<PlayerControllerVolteka*> ais = AiCars();
    ASSERT_EQ(ais.size(), 3u);
    // Each AI car that falls first lifts the local car by one place: with one out, it falls second
    // of four and comes third.
    for (int i = 0; i < c.aiOutFirst; ++i) {
        ais[static_cast<std::size_t>(i)]->Kill();
    }
    // With all three AI cars out, the local car has won and must stay alive.
    if (c.aiOutFirst < 3) {
        Local()->Kill();
    }
    // Read without stepping a frame: the kills settle the result at once, even while AI cars are
    // still alive.
    ASSERT_EQ(CurrentState(), State::LevelCompleted);
    Frames(kFadeFrames);

    const std::optional<Engine::UI::DrawItem> result = DrawnText(c.text);
    ASSERT_TRUE(result.has_value()) << DrawnTexts() << Describe();
    // The search compared only the beginning; this compares the whole text, so nothing else can
    // stand after the total.
    EXPECT_EQ(result->As<Engine::UI::Text>()->text(),
              std::string(c.text) + "\n\n" + Localisation::GetString("Match_PlayAgain"));
    EXPECT_TRUE(HasBackingPanel(*result));
}

// Fourth place earns 1 point, third 3 and first 10. The totals equal the points of a single match,
// so each case has to start from zero.
INSTANTIATE_TEST_SUITE_P(
    Results, ResultTextTest,
    testing::Values(
        ResultCase{"LastOfFour", "en", 0, "You’re out!\n4th place\n+1 point\nTotal points: 1"},
        ResultCase{"ThirdOfFour", "en", 1, "You’re out!\n3rd place\n+3 points\nTotal points: 3"},
        ResultCase{"Winner", "en", 3, "You win!\n1st place\n+10 points\nTotal points: 10"},
        ResultCase{"LastOfFourGerman", "de", 0,
                   "Ausgeschieden!\n4. Platz\n+1 Punkt\nPunkte insgesamt: 1"},
        ResultCase{"LastOfFourFrench", "fr", 0,
                   "Hors course\u00A0!\n4e place\n+1\u00A0point\nTotal des points\u00A0: 1"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
