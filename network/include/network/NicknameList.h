#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace GameKit {

// The names of a word list: the parts between tabs and line feeds whose length, in UTF-16 code
// units (as other clients count a name), lies in [minLength, maxLength], in order. A carriage
// return is part of a name. Parts that are not UTF-8 are dropped.
std::vector<std::string> ParseNicknameList(std::string_view text, int minLength, int maxLength);

}  // namespace GameKit
