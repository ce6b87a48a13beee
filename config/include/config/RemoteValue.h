#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "services/ConfigDocument.h"

// Checks of one value of the remote configuration against the type and range of the setting it
// would change. Each reader stores the value in `out` and returns nothing, or leaves `out` alone
// and returns why the value is refused.
namespace GameKit::RemoteValue {

using Value = Services::ConfigDocument::Value;

// Whole numbers only (10.0 counts, 2.5 does not); `min` and `max` are accepted.
std::optional<std::string> ReadInt(const Value& value, int min, int max, int& out);
// Any finite number within `min`..`max`.
std::optional<std::string> ReadFloat(const Value& value, float min, float max, float& out);
// true or false only: neither numbers nor text stand for them.
std::optional<std::string> ReadBool(const Value& value, bool& out);

// The value as a log line shows it: numbers as numbers, text quoted, escaped and cut short.
std::string Describe(const Value& value);
std::string Describe(float value);

// "RemoteConfig::LoadRemoteConfig: <key> = <value> <reason>; keeping <kept>", as a warning.
void LogRefused(std::string_view key, const Value& value, std::string_view reason,
                std::string_view kept);

}  // namespace GameKit::RemoteValue
