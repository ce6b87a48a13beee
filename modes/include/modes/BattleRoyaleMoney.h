#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "modes/GameModeBattleRoyale.h"

// The money a battle-royale match pays its player, read from assets/modes/BattleRoyaleMoney.json:
// by the place in the last round, and a smaller amount for a match that ended earlier.
namespace BattleRoyale {

inline constexpr const char* kMoneyAsset = "modes/BattleRoyaleMoney.json";

struct MatchMoney {
    std::string money = "Gem";
    // Place 0 (the winner) first; a place past the end is paid the last amount.
    std::vector<int> byRank = {40, 25, 15, 10};
    int eliminated = 5;

    // What a match ending in `state` pays: nothing for a round won through (the match goes on),
    // `eliminated` for one lost before the last round, the place's amount in the last one.
    int AmountFor(GameModeBattleRoyale::State state, std::optional<int> lastRoundRank) const;
};

// Keys missing keep the defaults; a wrong value (an amount not a whole number from 0 to
// 1,000,000, an empty list, a money name that is not a string) is logged with `source` and the
// default kept. Text that is not a JSON object gives nothing.
std::optional<MatchMoney> ParseMatchMoney(std::string_view json, std::string_view source);
// From the assets; the defaults (with an error line) when the file cannot be read or parsed.
MatchMoney LoadMatchMoney();

}  // namespace BattleRoyale
