/*
 * Checks the ranking rules on MatchStandings alone, without a world or a network, and the byte
 * form of CarFate. Each table row lists cars, news about them and the expected ranking; one test
 * replays that news in every order a client could hear it, into fresh standings each time. Clients
 * that hear the same fates in different orders must agree, and this is the main rule under test.
 * The remaining tests cover the results of single Record calls, standings without cars, and
 * payload sizes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "gameplay/volteka/MatchStandings.h"

namespace {

using Ids = std::vector<std::int32_t>;

// One piece of news about a car, as a client may hear it.
struct News {
    enum Kind { Death, Survival, Left } kind;
    std::int32_t viewId;
    // Stays 0 for Left, which is recorded without a time.
    std::int32_t timestamp = 0;
};

// What RecordDeath and RecordSurvival return is not looked at here, since only the final ranking
// counts; a separate test checks those results.
void Apply(MatchStandings& standings, const News& news) {
    switch (news.kind) {
        case News::Death:
            standings.RecordDeath(news.viewId, news.timestamp);
            break;
        case News::Survival:
            standings.RecordSurvival(news.viewId, news.timestamp);
            break;
        case News::Left:
            standings.RecordLeft(news.viewId);
            break;
    }
}

struct OutcomeCase {
    const char* name;
    Ids cars;
    // News of the same car must be listed in the order its simulator sent it, because the list
    // position is taken as that order.
    std::vector<News> news;
    // From the winner on; empty: not settled.
    Ids ranking;
};

void PrintTo(const OutcomeCase& c, std::ostream* out) {
    *out << c.name;
}

// A client hears the news of one car in the order its simulator sent them (one ordered channel
// through the server); news of different cars may come in any order.
bool KeepsEachCarsOrder(const std::vector<News>& news, const std::vector<std::size_t>& order) {
    for (std::size_t a = 0; a < order.size(); ++a) {
        for (std::size_t b = a + 1; b < order.size(); ++b) {
            // In the row where car 2001 survives and then falls, its news has indices 2 and 3. An
            // order with 3 ahead of 2 is refused, which leaves 12 of the 24 permutations.
            if (news[order[a]].viewId == news[order[b]].viewId && order[a] > order[b]) {
                return false;
            }
        }
    }
    return true;
}

class MatchOutcomeTest : public ::testing::TestWithParam<OutcomeCase> {};

// Every order in which a client can hear the same news gives the same ranking.
TEST_P(MatchOutcomeTest, EveryOrderOfTheNewsGivesTheSameRanking) {
    const OutcomeCase& c = GetParam();
    std::vector<std::size_t> order(c.news.size());
    // next_permutation stops after the highest order, so starting from ascending indices is what
    // makes the loop visit all of them.
    for (std::size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    int orders = 0;
    do {
        if (!KeepsEachCarsOrder(c.news, order)) {
            // In a do-while loop this jumps to the condition, so a refused order still moves on to
            // the next permutation.
            continue;
        }
        MatchStandings standings;
        for (std::int32_t id : c.cars) {
            standings.AddCar(id);
        }
        for (std::size_t i : order) {
            Apply(standings, c.news[i]);
        }
        const std::optional<Ids> ranking = standings.Ranking();
        if (c.ranking.empty()) {
            EXPECT_FALSE(ranking.has_value()) << c.name;
        } else {
            ASSERT_TRUE(ranking.has_value()) << c.name;
            EXPECT_EQ(*ranking, c.ranking);
            for (std::size_t rank = 0; rank < c.ranking.size(); ++rank) {
                // Ranks count from zero, so a car's rank is its index in the ranking.
                EXPECT_EQ(standings.RankOf(c.ranking[rank]), static_cast<int>(rank));
            }
        }
        ++orders;
    } while (std::next_permutation(order.begin(), order.end()));
    // Fails if every order was refused, as the loop would then have checked nothing.
    EXPECT_GT(orders, 0);
}

// Service timestamps wrap around at 32 bits.
std::int32_t NearWrap(std::int32_t offset) {
    // Added as unsigned, because a signed sum would overflow. NearWrap(1000) is 2147484000, which
    // becomes -2147483296: the smallest number, yet the latest time.
    return static_cast<std::int32_t>(2147483000u + static_cast<std::uint32_t>(offset));
}

// Later deaths rank higher: 900, 700, 500 and 200 give 1001, 3001, 2001, 4. At equal stamps the
// higher view id comes first. A survival outweighs a later death report: with the stamp 290 car
// 2001 would otherwise fall behind car 3001, which died at 300.
INSTANTIATE_TEST_SUITE_P(
    Fates, MatchOutcomeTest,
    ::testing::Values(
        OutcomeCase{"AllOutByTime",
                    {1001, 2001, 3001, 4},
                    {{News::Death, 2001, 500},
                     {News::Death, 4, 200},
                     {News::Death, 1001, 900},
                     {News::Death, 3001, 700}},
                    {1001, 3001, 2001, 4}},
        OutcomeCase{
            "TheSurvivorWinsOnceItsSimulatorSaysSo",
            {1001, 2001, 3001},
            {{News::Death, 1001, 100}, {News::Death, 3001, 300}, {News::Survival, 2001, 350}},
            {2001, 3001, 1001}},
        // The last car standing may have fallen before the last death heard of: without word
        // from its simulator nobody can tell.
        OutcomeCase{"OneCarLeftWithoutWordIsNotSettled",
                    {1001, 2001, 3001},
                    {{News::Death, 1001, 100}, {News::Death, 3001, 300}},
                    {}},
        OutcomeCase{"ASurvivorThatFallsLaterStillWins",
                    {1001, 2001, 3001},
                    {{News::Death, 1001, 100},
                     {News::Death, 3001, 300},
                     {News::Survival, 2001, 350},
                     {News::Death, 2001, 290}},
                    {2001, 3001, 1001}},
        OutcomeCase{"TheSameMillisecondIsDecidedByViewId",
                    {1001, 2001, 3001},
                    {{News::Death, 2001, 400}, {News::Death, 1001, 400}, {News::Death, 3001, 100}},
                    {2001, 1001, 3001}},
        OutcomeCase{"StampsAcrossTheClockWrap",
                    {1001, 2001, 3001},
                    {{News::Death, 1001, NearWrap(0)},
                     {News::Death, 2001, NearWrap(1000)},
                     {News::Death, 3001, NearWrap(-5)}},
                    {2001, 1001, 3001}},
        OutcomeCase{"ACarThatLeftAliveIsNotRanked",
                    {1001, 2001, 3001},
                    {{News::Left, 3001}, {News::Death, 1001, 100}, {News::Survival, 2001, 200}},
                    {2001, 1001}},
        OutcomeCase{"ACarThatLeftAfterItsDeathKeepsItsPlace",
                    {1001, 2001, 3001},
                    {{News::Death, 3001, 50},
                     {News::Left, 3001},
                     {News::Death, 1001, 100},
                     {News::Death, 2001, 200}},
                    {2001, 1001, 3001}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MatchStandings, ALeftCarKeepsItsDeathAndAFateCountsOnce) {
    MatchStandings standings;
    standings.AddCar(1001);
    standings.AddCar(2001);
    EXPECT_EQ(standings.RecordDeath(1001, 100), MatchStandings::Record::Accepted);
    standings.RecordLeft(1001);
    EXPECT_TRUE(standings.Contains(1001));
    // The first death stands; an earlier stamp does not replace it.
    EXPECT_EQ(standings.RecordDeath(1001, 50), MatchStandings::Record::Duplicate);
    EXPECT_EQ(standings.RecordSurvival(1001, 150), MatchStandings::Record::AlreadyOut);
    EXPECT_EQ(standings.RecordDeath(7, 100), MatchStandings::Record::UnknownCar);
    // Braces make this a list holding the one id 2001, not 2001 elements.
    EXPECT_EQ(standings.Undecided(), Ids{2001});

    // A car gone without a fate stays out of the match even if a copy shows up again.
    standings.RecordLeft(2001);
    standings.AddCar(2001);
    EXPECT_FALSE(standings.Contains(2001));
    // With car 2001 out of the match, the one remaining car has its fate, and that settles the
    // ranking even without a survivor.
    EXPECT_EQ(standings.Ranking(), Ids{1001});
}

// The result is no ranking at all, as distinct from an empty one.
TEST(MatchStandings, NoCarsIsNoOutcome) {
    EXPECT_FALSE(MatchStandings{}.Ranking().has_value());
}

TEST(CarFate, RoundTripsAndRefusesOtherSizes) {
    // The negative stamp checks that the sign survives the bytes, as stamps past the wrap are
    // negative.
    const std::vector<std::uint8_t> bytes = EncodeCarFate(CarFate{3001, -17});
    ASSERT_EQ(bytes.size(), kCarFateBytes);
    const std::optional<CarFate> fate = DecodeCarFate(bytes);
    ASSERT_TRUE(fate.has_value());
    EXPECT_EQ(fate->viewId, 3001);
    EXPECT_EQ(fate->timestamp, -17);

    std::vector<std::uint8_t> longer = bytes;
    longer.push_back(0);
    // The size must match exactly: one byte more, one less and an empty payload are each refused.
    EXPECT_FALSE(DecodeCarFate(longer).has_value());
    EXPECT_FALSE(DecodeCarFate(std::span(bytes).first(7)).has_value());
    EXPECT_FALSE(DecodeCarFate({}).has_value());
}

}  // namespace
