/*
 * Plays whole matches with a bot from a seed and checks the report against the events written
 * along the way. RunMatches brings both together in a MatchRun; one test recounts spawns and
 * points per match, another compares two runs of one seed, and the last makes the set-up fail on
 * unusable round settings. Settings, input, the random generator and the assets root are shared by
 * the process, so they are set before each use, and the root is put back afterwards.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "content/BattleRoyaleMatch.h"
#include "engine/Input.h"
#include "engine/Log.h"
#include "engine/Random.h"
#include "engine/Resources.h"
#include "engine/Settings.h"
#include "engine/World.h"
#include "gameplay/volteka/GameScoreManager.h"
#include "testing/WorldFixture.h"

// Whole runs build their own world, so these tests have none of their own.
namespace {

struct MatchRun {
    Content::BattleRoyaleMatchReport report;
    std::vector<nlohmann::json> events;
};

// Settings file, input and random generator are set up anew on each call, so two calls with the
// same seed start alike.
MatchRun RunMatches(std::uint32_t seed, int matches) {
    Engine::ScopedLogCapture quiet;
    Testing::TempDir data;
    // A function that returns a value cannot use ASSERT, so a failed open is recorded and the run
    // goes on.
    EXPECT_TRUE(Engine::Settings::Open(data.path() / "settings.db"));
    Engine::Input::Reset();
    Engine::Random::InitState(seed);
    Content::BattleRoyaleMatchOptions options;
    options.seed = seed;
    // Nothing steers here, and only a bot starts the round without a steer.
    options.bot = true;
    options.matches = matches;
    options.eventsFile = (data.path() / "events.jsonl").string();
    MatchRun run;
    run.report = Content::RunBattleRoyaleMatch(options, 600.0);
    std::ifstream in(options.eventsFile);
    for (std::string line; std::getline(in, line);) {
        // One JSON value per line; a malformed line throws and so fails the test.
        run.events.push_back(nlohmann::json::parse(line));
    }
    // Closed while data, which holds the database's directory, is still alive.
    Engine::Settings::Close();
    return run;
}

// Serves both as the failure text and as the text searched for the result lines.
std::string Account(const Content::BattleRoyaleMatchReport& report) {
    std::string text;
    for (const std::string& line : report.lines) {
        text += line + "\n";
    }
    return text;
}

// Rounds of the shipped 16, 8 and 4 cars, each filled with AI cars around the one player: every
// match ends with one account line whose points are every round's. A bot that survives to the
// last round is ranked there; one out earlier counts as rank 3. The bot seldom survives the
// second round: of these twelve matches only the last two reach the third.
TEST(BattleRoyaleRun, WholeMatchesOfRoundsAgainstAiCars) {
    constexpr int kMatches = 12;
    const MatchRun run = RunMatches(3, kMatches);
    const Content::BattleRoyaleMatchReport& report = run.report;
    ASSERT_TRUE(report.error.empty()) << report.error;
    ASSERT_TRUE(report.ok) << Account(report);
    ASSERT_EQ(report.results.size(), static_cast<std::size_t>(kMatches));
    const std::map<int, int> field = {{1, 16}, {2, 8}, {3, 4}};
    bool lastRoundPlayed = false;
    for (std::size_t m = 0; m < report.results.size(); ++m) {
        const Content::BattleRoyaleMatchResult& result = report.results[m];
        std::map<int, int> spawnsByRound;
        std::map<int, int> localByRound;
        for (const nlohmann::json& event : run.events) {
            // Matches are numbered from 1 in the events, from 0 in the results.
            if (event["event"] == "spawn" && event["match"] == static_cast<int>(m) + 1) {
                ++spawnsByRound[event["round"].get<int>()];
                localByRound[event["round"].get<int>()] += event["local"].get<bool>() ? 1 : 0;
            }
        }
        // These bounds are fatal because field has rounds 1 to 3 only, and at() throws beyond
        // them.
        ASSERT_GE(result.rounds, 1);
        ASSERT_LE(result.rounds, 3);
        for (int round = 1; round <= result.rounds; ++round) {
            // A round without spawn events reads as 0 from the map and fails the comparison.
            EXPECT_EQ(spawnsByRound[round], field.at(round))
                << "match " << m + 1 << " round " << round;
            EXPECT_EQ(localByRound[round], 1) << "match " << m + 1 << " round " << round;
        }
        if (result.rounds == 3) {
            // A win in the third round makes 2 + 10 = 12.
            lastRoundPlayed = true;
            // Two qualified rounds at a point each, then the last round's place.
            EXPECT_EQ(result.points, 2 + GameScoreManager::PointsForRank(result.rank));
        } else {
            EXPECT_EQ(result.rank, 3);
            // Going out is worth a point as well: out in round 1 gives 1, out in round 2 gives 1
            // for qualifying and 1 for going out.
            EXPECT_EQ(result.points, result.rounds);
        }
        const std::string line = "result: mode=battle-royale rank=" + std::to_string(result.rank) +
                                 " points=" + std::to_string(result.points) +
                                 " best=" + std::to_string(result.best);
        EXPECT_NE(Account(report).find(line), std::string::npos) << line;
    }
    // Shows that the ranked branch above ran at all; otherwise a seed whose bot never got that far
    // would pass without testing it.
    EXPECT_TRUE(lastRoundPlayed) << Account(report);
}

// Equal lines also show that the first run leaves nothing behind that changes the second. The best
// is a running sum: matches of 1, 2 and 1 points would report 1, 3 and 4. It starts at nothing
// because each run opens its own settings file.
TEST(BattleRoyaleRun, TheSameSeedTellsTheSameMatchesAndTheBestAddsUp) {
    const MatchRun first = RunMatches(9, 3);
    const MatchRun second = RunMatches(9, 3);
    ASSERT_TRUE(first.report.ok) << Account(first.report);
    EXPECT_EQ(first.report.lines, second.report.lines);
    int best = 0;
    for (const Content::BattleRoyaleMatchResult& result : first.report.results) {
        best += result.points;
        EXPECT_EQ(result.best, best);
        EXPECT_GE(result.rounds, 1);
    }
}

}  // namespace

namespace {

// Points the assets root somewhere else for one test.
class AssetsRootScope {
public:
    // The old root is saved in the initializer list, before the body replaces it.
    explicit AssetsRootScope(const std::filesystem::path& root)
        : before_(Engine::Resources::Root()) {
        Engine::Resources::SetRoot(root);
    }
    ~AssetsRootScope() { Engine::Resources::SetRoot(before_); }
    // A copy would restore the root a second time, at the end of its own life.
    AssetsRootScope(const AssetsRootScope&) = delete;
    AssetsRootScope& operator=(const AssetsRootScope&) = delete;

private:
    std::filesystem::path before_;
};

TEST(BattleRoyaleRun, RoundsThatCannotBeReadRefuseTheModeWithTheReason) {
    for (const char* content : {"{\"roundSpecs\": [", "{\"roundSpecs\": []}", ""}) {
        Engine::ScopedLogCapture log;
        Testing::TempDir assets;
        // Empty text writes no file, so the set-up meets a missing one.
        if (*content != '\0') {
            std::filesystem::create_directories(assets.path() / "modes");
            std::ofstream(assets.path() / "modes" / "BattleRoyale.json") << content;
        }
        // Declared after assets, so the root is restored before the directory object goes.
        const AssetsRootScope scope(assets.path());
        Engine::World world;
        Content::BattleRoyaleMatchOptions options;
        std::string error;
        EXPECT_FALSE(Content::SetUpBattleRoyaleMatch(world, options, error)) << content;
        // The message is the same for every case; the particular cause goes to the log, hence the
        // check for an error line.
        EXPECT_EQ(error,
                  "the battle-royale rounds (assets/modes/BattleRoyale.json) cannot be used; see "
                  "the log above");
        EXPECT_FALSE(log.sink().Lines(Engine::LogType::Error).empty()) << content;
        world.Quit();
    }
}

}  // namespace
