/*
 * Checks how a list of round specs becomes a sequence of rounds and how mode settings are read
 * from JSON. NewRound takes the specs and the previous round and returns the next one, or nothing
 * after the last, so a match is walked by feeding each result back in. The settings tests load an
 * asset by name or parse inline text, then check the values, the defaults and the logged errors.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "engine/Log.h"
#include "modes/RoundSpecs.h"

namespace {

using BattleRoyale::ModeSettings;
using BattleRoyale::NewRound;
using BattleRoyale::RoundData;
using BattleRoyale::RoundSpecs;

// A round qualifies as many cars as the next round holds: 16 play for 8 places, 8 for 4, and the
// last round of 4 leaves 1 winner.
TEST(RoundSpecs, SixteenEightFourGiveThreeRoundsQualifyingTheNextRoundsCars) {
    const std::vector<RoundSpecs> specs = {{"A", 50, 16}, {"B", 36, 8}, {"C", 24, 4}};
    using Row = std::tuple<int, std::string, int, int, int, bool>;
    // The columns are index, scene, map size, cars, qualifiers and whether the round is the last.
    // Indices count from 1.
    const std::vector<Row> expected = {
        {1, "A", 50, 16, 8, false}, {2, "B", 36, 8, 4, false}, {3, "C", 24, 4, 1, true}};
    std::optional<RoundData> round;
    for (const Row& row : expected) {
        // The first call passes an empty optional, which asks for round 1; each later call passes
        // the round just returned.
        round = NewRound(specs, round);
        ASSERT_TRUE(round);
        EXPECT_EQ(Row(round->index, round->sceneName, round->mapSize, round->numPlayers,
                      round->numQualifiedPlayers, round->isLastRound),
                  row);
    }
    EXPECT_FALSE(NewRound(specs, round));
}

// Map sizes stay within 10 to 100 and cars within 2 to 16, so 200 becomes 100, 5 becomes 10, 1 car
// becomes 2 and 40 become 16.
TEST(RoundSpecs, ClampsMapsAndCarsAndNeverQualifiesMoreThanPlay) {
    EXPECT_EQ(RoundSpecs("S", 200, 1).mapSize(), 100);
    EXPECT_EQ(RoundSpecs("S", 5, 1).mapSize(), 10);
    EXPECT_EQ(RoundSpecs("S", 50, 1).maxPlayers(), 2);
    EXPECT_EQ(RoundSpecs("S", 50, 40).maxPlayers(), 16);
    // A designer's growing field: the qualifiers are still at most the round's cars.
    const std::vector<RoundSpecs> growing = {{"A", 50, 4}, {"B", 50, 8}};
    // The next round has room for 8, but only 4 cars drive in this one, so 4 qualify.
    const std::optional<RoundData> first = NewRound(growing, std::nullopt);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->numQualifiedPlayers, 4);
    // One round alone is the last and has one winner.
    const std::optional<RoundData> only = NewRound({{"A", 50, 6}}, std::nullopt);
    ASSERT_TRUE(only);
    EXPECT_TRUE(only->isLastRound);
    EXPECT_EQ(only->numQualifiedPlayers, 1);
    // With no specs there is not even a first round.
    EXPECT_FALSE(NewRound({}, std::nullopt));
}

TEST(ModeSettings, TheShippedBattleRoyaleAsset) {
    Engine::ScopedLogCapture capture;
    const std::optional<ModeSettings> settings = BattleRoyale::LoadModeSettings("BattleRoyale");
    ASSERT_TRUE(settings);
    // This has to be an ASSERT, since the lines below index the three entries directly.
    ASSERT_EQ(settings->roundSpecs.size(), 3u);
    EXPECT_EQ(settings->roundSpecs[0].maxPlayers(), 16);
    EXPECT_EQ(settings->roundSpecs[1].maxPlayers(), 8);
    EXPECT_EQ(settings->roundSpecs[2].maxPlayers(), 4);
    EXPECT_GT(settings->roundSpecs[0].mapSize(), settings->roundSpecs[1].mapSize());
    EXPECT_GT(settings->roundSpecs[1].mapSize(), settings->roundSpecs[2].mapSize());
    // Loading the asset must not log anything at all, not even a message of a lower level than an
    // error.
    EXPECT_TRUE(capture.sink().Entries().empty());
}

TEST(ModeSettings, ACorruptAssetIsReportedAndGivesNothing) {
    Engine::ScopedLogCapture capture;
    // Each case pairs an input with the error line it must log. The "t" in the lines is the name
    // handed to ParseModeSettings.
    struct Case {
        const char* text;
        const char* line;
    };
    const std::vector<Case> cases = {
        {"[1]", "ModeSettings: t is not a JSON object"},
        {"{\"roundSpecs\": []}", "ModeSettings: t: 'roundSpecs' must list 1-255 rounds"},
        {"{\"roundSpecs\": [{\"sceneName\": \"../x\"}]}",
         "ModeSettings: t: round 1: 'sceneName' must be a scene's name"},
        {"{\"roundSpecs\": [{\"sceneName\": \"S\", \"mapSize\": \"big\"}]}",
         "ModeSettings: t, round 1: field 'mapSize' is \"big\", expected a whole number "
         "-2147483648-2147483647"},
        {"{\"onlineStartDelay\": -1, \"roundSpecs\": [{\"sceneName\": \"S\"}]}",
         "ModeSettings: t: field 'onlineStartDelay' is -1, expected a whole number 0-600"},
    };
    // The capture keeps the lines of earlier cases, which does no harm here because no expected
    // line is contained in another.
    for (const Case& c : cases) {
        EXPECT_FALSE(BattleRoyale::ParseModeSettings(c.text, "t")) << c.text;
        EXPECT_TRUE(capture.sink().Contains(Engine::LogType::Error, c.line)) << c.line;
    }
    // An asset that cannot be found gives an empty result, just as a malformed one does.
    EXPECT_FALSE(BattleRoyale::LoadModeSettings("Missing"));
}

// Only the scene name is given, so every value below comes from a default, both the mode's own and
// those of the single round.
TEST(ModeSettings, MissingFieldsKeepTheirDefaults) {
    const std::optional<ModeSettings> settings =
        BattleRoyale::ParseModeSettings("{\"roundSpecs\": [{\"sceneName\": \"S\"}]}", "t");
    ASSERT_TRUE(settings);
    EXPECT_FALSE(settings->onlineFillWithAIs);
    EXPECT_EQ(settings->onlineMinPlayers, 2);
    EXPECT_EQ(settings->onlineStartDelay, 3);
    EXPECT_EQ(settings->roundOverContinueDelay, 5);
    EXPECT_EQ(settings->roundSpecs[0].mapSize(), 50);
    EXPECT_EQ(settings->roundSpecs[0].maxPlayers(), 4);
}

}  // namespace
