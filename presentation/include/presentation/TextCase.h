#pragma once

#include <string>
#include <string_view>

namespace UniLocalisation {

enum class ECaseMode : int { None = 0, ForceUpperCase = 1, ForceLowerCase = 2 };
enum class ETextCase : int { Free = 0, UpperCase = 1, LowerCase = 2 };

// Case conversion of UTF-8 text for the scripts the game ships (Latin with its accented letters,
// Greek, Cyrillic); other characters and malformed bytes are copied unchanged. Upper case turns
// "ß" into "SS".
std::string ToUpper(std::string_view text);
std::string ToLower(std::string_view text);

std::string ApplyCase(std::string_view text, ECaseMode mode);
std::string ApplyCase(std::string_view text, ETextCase textCase);

}  // namespace UniLocalisation
