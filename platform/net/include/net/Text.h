#pragma once

// Names that come from other players: what may be shown, and how a log line carries them.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Net::Text {

struct CodePoint {
    char32_t value = 0;
    std::size_t offset = 0;  // in the UTF-8 text
    std::size_t length = 0;
};

// Strict: overlongs, surrogates and values past U+10FFFF are refused.
std::optional<std::vector<CodePoint>> DecodeUtf8(std::string_view text);

// C0 and C1 controls, DEL, line and paragraph separators, and the invisible direction marks,
// embeddings, overrides and isolates (they reorder the text around them).
bool IsControl(char32_t c);
bool IsBlank(char32_t c);

// Valid UTF-8 without controls.
bool IsCleanName(std::string_view text);

// Controls removed, blanks trimmed at both ends, cut to `maxUnits` UTF-16 code units. Empty when
// nothing is left or the text is not UTF-8.
std::string CleanName(std::string_view text, int maxUnits);

// For log lines: a backslash, a quote, any control and any byte outside valid UTF-8 become
// escapes (\\, \', \n, \xNN, \u{NNNN}), so that outside text can neither end a line nor pass for
// the server's own words.
std::string EscapeForLog(std::string_view text);

}  // namespace Net::Text
