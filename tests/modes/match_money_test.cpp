/*
 * Checks what a match's end pays and how the amounts are read from JSON. A table of cases runs
 * AmountFor on a state and a rank; the parser test feeds in wrong, valid and unusable text; the
 * last test holds the shipped amounts to their order.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/Log.h"
#include "engine/Resources.h"
#include "modes/BattleRoyaleMoney.h"

namespace {

using BattleRoyale::MatchMoney;
using State = GameModeBattleRoyale::State;

// Ranks count from 0, and nullopt is a match without one. The name becomes part of the test's
// name, so it must be unique and made of letters, digits or underscores.
struct AmountCase {
    const char* name;
    State state;
    std::optional<int> rank;
    int amount;
};

// GoogleTest finds this by argument type and prints the name in place of the raw bytes.
void PrintTo(const AmountCase& c, std::ostream* out) {
    *out << c.name;
}

class MatchMoneyAmountTest : public ::testing::TestWithParam<AmountCase> {};

// The amounts are fixed here, so retuning the shipped ones leaves these cases alone. Rank 9 is
// held to the last of four entries and pays 10, rank -1 to the first and pays 40; no rank at
// MatchOver pays as the last place.
TEST_P(MatchMoneyAmountTest, TheMatchEndDecidesTheAmount) {
    const AmountCase& c = GetParam();
    MatchMoney money;
    money.byRank = {40, 25, 15, 10};
    money.eliminated = 5;
    EXPECT_EQ(money.AmountFor(c.state, c.rank), c.amount);
}

INSTANTIATE_TEST_SUITE_P(
    Ends, MatchMoneyAmountTest,
    ::testing::Values(AmountCase{"Winner", State::MatchOver, 0, 40},
                      AmountCase{"Third", State::MatchOver, 2, 15},
                      // Past the list (or below it) the nearest place's amount.
                      AmountCase{"PastTheList", State::MatchOver, 9, 10},
                      AmountCase{"Negative", State::MatchOver, -1, 40},
                      AmountCase{"UnrankedLastRound", State::MatchOver, std::nullopt, 10},
                      AmountCase{"EliminatedEarlier", State::RoundOverEliminated, std::nullopt, 5},
                      // The match goes on: nothing yet.
                      AmountCase{"Qualified", State::RoundOverQualified, 0, 0},
                      AmountCase{"StillPlaying", State::Playing, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// One error per field makes three. The negative entry costs the whole list, so the valid 30 beside
// it is not kept either.
TEST(MatchMoney, WrongValuesAreLoggedAndKeepTheirDefaults) {
    Engine::ScopedLogCapture capture;
    const std::optional<MatchMoney> money = BattleRoyale::ParseMatchMoney(
        R"({"money": 3, "byRank": [30, -1], "eliminated": 2000000})", "test");
    ASSERT_TRUE(money.has_value());
    const MatchMoney defaults;
    EXPECT_EQ(money->money, defaults.money);
    EXPECT_EQ(money->byRank, defaults.byRank);
    EXPECT_EQ(money->eliminated, defaults.eliminated);
    EXPECT_EQ(capture.sink().Lines(Engine::LogType::Error).size(), 3u);

    const std::optional<MatchMoney> read =
        BattleRoyale::ParseMatchMoney(R"({"byRank": [7, 3], "eliminated": 1})", "test");
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->byRank, (std::vector<int>{7, 3}));
    EXPECT_EQ(read->eliminated, 1);
    // Valid JSON that is not an object gives no value, just like broken text.
    EXPECT_FALSE(BattleRoyale::ParseMatchMoney("[1]", "test").has_value());
    EXPECT_FALSE(BattleRoyale::ParseMatchMoney("{oops", "test").has_value());
}

TEST(MatchMoney, TheShippedAmountsFallWithThePlace) {
    Engine::ScopedLogCapture capture;
    const MatchMoney money = BattleRoyale::LoadMatchMoney();
    EXPECT_TRUE(capture.sink().Lines(Engine::LogType::Error).empty());
    // Fatal, because back() below needs an entry.
    ASSERT_FALSE(money.byRank.empty());
    for (std::size_t i = 1; i < money.byRank.size(); ++i) {
        EXPECT_GT(money.byRank[i - 1], money.byRank[i]);
    }
    // Reaching the last round must pay more than going out before it, whatever the place.
    EXPECT_LT(money.eliminated, money.byRank.back());
}

}  // namespace
