#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace GameKit::StringUtils {

inline constexpr std::string_view Null = "(null)";
inline constexpr std::string_view Whitespace = " ";
inline constexpr std::string_view FormatArg0 = "{0}";

// "(null)" for a missing or empty string, so a log line never ends in nothing.
std::string ToStringSafe(const std::string* value);
std::string ToStringSafe(const std::optional<std::string>& value);

}  // namespace GameKit::StringUtils
