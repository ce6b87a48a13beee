/*
 * Splits a text at tabs and newlines and keeps, in order, the pieces whose length in UTF-16 units
 * lies within the inclusive limits. Pieces that are not valid UTF-8 are dropped silently.
 */
#include "network/NicknameList.h"

#include <algorithm>
#include <optional>

#include "net/Text.h"

namespace GameKit {

namespace {

std::optional<int> Utf16Length(std::string_view text) {
    const auto points = Net::Text::DecodeUtf8(text);
    if (!points) {
        return std::nullopt;
    }
    int units = 0;
    for (const Net::Text::CodePoint& point : *points) {
        // Code points above 0xFFFF need a surrogate pair, so one emoji usually counts as 2.
        units += point.value > 0xFFFF ? 2 : 1;
    }
    return units;
}

}  // namespace

std::vector<std::string> ParseNicknameList(std::string_view text, int minLength, int maxLength) {
    std::vector<std::string> names;
    std::size_t begin = 0;
    // For "ab\tcd" `begin` goes 0, 3, 6 and the loop ends past size 5.
    while (begin <= text.size()) {
        const std::size_t end = std::min(text.find_first_of("\t\n", begin), text.size());
        const std::string_view part = text.substr(begin, end - begin);
        if (!part.empty()) {
            const std::optional<int> length = Utf16Length(part);
            if (length && *length >= minLength && *length <= maxLength) {
                names.emplace_back(part);
            }
        }
        begin = end + 1;
    }
    return names;
}

}  // namespace GameKit
