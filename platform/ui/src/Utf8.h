#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace Engine::UI::detail {

// One character of a UTF-8 string; a malformed byte is a character of its own, not valid.
struct Utf8Char {
    std::string_view bytes;
    char32_t codePoint = 0;
    bool valid = false;
};

std::vector<Utf8Char> SplitUtf8(std::string_view text);
int Utf8Length(std::string_view text);
// The first `count` characters.
std::string Utf8Prefix(std::string_view text, int count);

}  // namespace Engine::UI::detail
