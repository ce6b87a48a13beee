/*
 * Turns the money asset of a battle-royale match into a payout table and answers what an end state
 * pays. LoadMatchMoney reads the text and passes it to ParseMatchMoney, which starts from the
 * defaults and overwrites them field by field, so a bad field is logged and costs only itself.
 * AmountFor then picks the elimination amount or a ranked one; it changes nothing and can be asked
 * repeatedly.
 */
#include "modes/BattleRoyaleMoney.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "engine/Log.h"
#include "engine/Resources.h"

namespace BattleRoyale {

namespace {

constexpr int kMaxAmount = 1'000'000;

// A number written as 5.0 is a float to the JSON library and is refused. The range is tested on
// the 64-bit value, before the cast to int could cut it.
std::optional<int> ReadAmount(const nlohmann::json& value) {
    if (!value.is_number_integer()) {
        return std::nullopt;
    }
    const long long amount = value.get<long long>();
    if (amount < 0 || amount > kMaxAmount) {
        return std::nullopt;
    }
    return static_cast<int>(amount);
}

}  // namespace

int MatchMoney::AmountFor(GameModeBattleRoyale::State state,
                          std::optional<int> lastRoundRank) const {
    using State = GameModeBattleRoyale::State;
    if (state == State::RoundOverEliminated) {
        return eliminated;
    }
    if (state != State::MatchOver || byRank.empty()) {
        return 0;
    }
    // Ranks count from 0. With three amounts `last` is 2: rank 1 pays the second, while rank 5 and
    // a missing rank both pay the third.
    const int last = static_cast<int>(byRank.size()) - 1;
    const int place = std::clamp(lastRoundRank.value_or(last), 0, last);
    return byRank[static_cast<std::size_t>(place)];
}

std::optional<MatchMoney> ParseMatchMoney(std::string_view json, std::string_view source) {
    const nlohmann::json root = nlohmann::json::parse(json, nullptr, false);
    if (!root.is_object()) {
        Engine::Log::Error("MatchMoney: " + std::string(source) + ": not a JSON object");
        return std::nullopt;
    }
    MatchMoney money;
    const std::string at = std::string(source);
    if (auto it = root.find("money"); it != root.end()) {
        if (it->is_string() && !it->get<std::string>().empty()) {
            money.money = it->get<std::string>();
        } else {
            Engine::Log::Error("MatchMoney: " + at + ": money must be a name");
        }
    }
    if (auto it = root.find("byRank"); it != root.end()) {
        std::vector<int> amounts;
        bool ok = it->is_array() && !it->empty();
        for (const nlohmann::json& value : ok ? *it : nlohmann::json::array()) {
            const std::optional<int> amount = ReadAmount(value);
            // One bad value rejects the whole list, so a gap cannot shift the amounts of later
            // ranks.
            ok = ok && amount.has_value();
            amounts.push_back(amount.value_or(0));
        }
        if (ok) {
            money.byRank = std::move(amounts);
        } else {
            Engine::Log::Error("MatchMoney: " + at +
                               ": byRank must list whole amounts from 0 to 1000000");
        }
    }
    if (auto it = root.find("eliminated"); it != root.end()) {
        if (const std::optional<int> amount = ReadAmount(*it)) {
            money.eliminated = *amount;
        } else {
            Engine::Log::Error("MatchMoney: " + at +
                               ": eliminated must be a whole amount from 0 to 1000000");
        }
    }
    return money;
}

MatchMoney LoadMatchMoney() {
    const std::optional<std::string> text = Engine::Resources::LoadText(kMoneyAsset);
    if (!text) {
        Engine::Log::Error(std::string("MatchMoney: cannot read ") + kMoneyAsset);
        return {};
    }
    return ParseMatchMoney(*text, kMoneyAsset).value_or(MatchMoney{});
}

}  // namespace BattleRoyale
