/*
 * Checks remote values against the type and range of a setting and words the log line for a
 * refused one. The number readers first reject text and booleans, then non-finite and out-of-range
 * numbers, and write `out` only as their last step, so a refusal leaves the setting untouched. A
 * refusal's reason is a phrase that LogRefused places after the key and the described value.
 */
#include "config/RemoteValue.h"

#include <cmath>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <variant>

#include "engine/Log.h"

namespace GameKit::RemoteValue {

namespace {

// Enough to recognise a value; a hostile one must not flood the log.
constexpr std::size_t kMaxShownTextBytes = 48;

// The number readers depend on this running first: once it returns nothing, they treat a value
// that is not a 64-bit integer as a double.
std::optional<std::string> NotANumber(const Value& value) {
    if (std::holds_alternative<std::string>(value)) {
        return "is text, not a number";
    }
    if (std::holds_alternative<bool>(value)) {
        return "is true or false, not a number";
    }
    return std::nullopt;
}

// JSON output keeps bounds short: 0.5 and 2 give "0.5..2.0", without the padding zeros of
// std::to_string.
std::string RangeText(double min, double max) {
    return nlohmann::json(min).dump() + ".." + nlohmann::json(max).dump();
}

}  // namespace

std::optional<std::string> ReadInt(const Value& value, int min, int max, int& out) {
    if (auto reason = NotANumber(value)) {
        return reason;
    }
    if (const auto* i = std::get_if<std::int64_t>(&value)) {
        // Compared at 64 bits, before narrowing: 4294967306 cast to a 32-bit int first would
        // become 10 and could pass.
        if (*i < min || *i > max) {
            return "is out of range " + std::to_string(min) + ".." + std::to_string(max);
        }
        out = static_cast<int>(*i);
        return std::nullopt;
    }
    const double number = std::get<double>(value);
    // Tested first so the reason fits: NaN would otherwise be called not whole, and infinity out
    // of range.
    if (!std::isfinite(number)) {
        return "is not a finite number";
    }
    if (std::trunc(number) != number) {
        return "is not a whole number";
    }
    // Compared as doubles: the value may lie far beyond what an int holds.
    if (number < min || number > max) {
        return "is out of range " + std::to_string(min) + ".." + std::to_string(max);
    }
    out = static_cast<int>(number);
    return std::nullopt;
}

std::optional<std::string> ReadFloat(const Value& value, float min, float max, float& out) {
    if (auto reason = NotANumber(value)) {
        return reason;
    }
    const double number = std::holds_alternative<std::int64_t>(value)
                              ? static_cast<double>(std::get<std::int64_t>(value))
                              : std::get<double>(value);
    // The range check cannot replace this: NaN compares false with both bounds and would be
    // stored.
    if (!std::isfinite(number)) {
        return "is not a finite number";
    }
    if (number < min || number > max) {
        return "is out of range " + RangeText(min, max);
    }
    out = static_cast<float>(number);
    return std::nullopt;
}

std::optional<std::string> ReadBool(const Value& value, bool& out) {
    if (const bool* b = std::get_if<bool>(&value)) {
        out = *b;
        return std::nullopt;
    }
    return "is not true or false";
}

std::string Describe(const Value& value) {
    if (const auto* i = std::get_if<std::int64_t>(&value)) {
        return std::to_string(*i);
    }
    if (const auto* d = std::get_if<double>(&value)) {
        // JSON has no NaN or infinity and the library would print both as null, so they are named
        // here.
        if (std::isnan(*d)) {
            return "nan";
        }
        if (std::isinf(*d)) {
            return *d > 0 ? "inf" : "-inf";
        }
        return nlohmann::json(*d).dump();
    }
    if (const bool* b = std::get_if<bool>(&value)) {
        return *b ? "true" : "false";
    }
    const std::string& text = std::get<std::string>(value);
    // The cut counts bytes and may split a UTF-8 character; the replace handler substitutes the
    // broken piece where the default one would throw.
    const bool cut = text.size() > kMaxShownTextBytes;
    // Escaped as JSON, so control characters and broken UTF-8 cannot reach the log as such.
    const std::string shown = nlohmann::json(text.substr(0, kMaxShownTextBytes))
                                  .dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
    return cut ? shown + "..." : shown;
}

std::string Describe(float value) {
    // Widening exposes the float's rounding: 0.1f shows as 0.10000000149011612.
    return Describe(Value(static_cast<double>(value)));
}

void LogRefused(std::string_view key, const Value& value, std::string_view reason,
                std::string_view kept) {
    // For example, 17 for OnlineMinPlayersOverride while it holds 2 ends in "= 17 is out of range
    // 0..16; keeping 2".
    Engine::Log::Warning("RemoteConfig::LoadRemoteConfig: " + std::string(key) + " = " +
                         Describe(value) + " " + std::string(reason) + "; keeping " +
                         std::string(kept));
}

}  // namespace GameKit::RemoteValue
