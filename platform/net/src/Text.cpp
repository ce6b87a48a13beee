/*
 * Decodes UTF-8 strictly and builds on that to check names, tidy names and escape text for log
 * lines. One decoder does the byte work, and each code point it yields keeps its offset and
 * length, so callers copy the original bytes and never encode anything. Whole-string decoding
 * gives up at the first bad byte, which makes the name functions all or nothing. Log escaping
 * calls the decoder directly, so it can step over bad bytes and carry on. No state is kept between
 * calls.
 */
#include "net/Text.h"

#include <cstdio>

namespace Net::Text {

namespace {

// One code point at `i`, or nothing when the bytes there are not UTF-8.
std::optional<CodePoint> DecodeOne(std::string_view text, std::size_t i) {
    // Requires i < text.size(). Going through unsigned char keeps bytes from 0x80 up from turning
    // negative where char is signed.
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 0;
    char32_t value = 0;
    char32_t minimum = 0;
    if (lead < 0x80) {
        return CodePoint{lead, i, 1};
    }
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        value = lead & 0x1F;
        // The smallest value that needs this length. Longer spellings of smaller values are
        // refused below: C0 AF would decode to 0x2F, which is under 0x80.
        minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        value = lead & 0x0F;
        minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        value = lead & 0x07;
        minimum = 0x10000;
    } else {
        return std::nullopt;
    }
    // A sequence cut off by the end of the text is refused here, before the loop reads its
    // continuation bytes.
    if (i + length > text.size()) {
        return std::nullopt;
    }
    for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[i + k]);
        if ((next & 0xC0) != 0x80) {
            return std::nullopt;
        }
        // Each continuation byte adds six bits: E2 82 AC starts as 2, becomes 0x82 and ends as
        // 0x20AC.
        value = (value << 6) | (next & 0x3F);
    }
    // Overlong forms, values past the Unicode limit and UTF-16 surrogates have the right bit
    // pattern but are not valid UTF-8.
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        return std::nullopt;
    }
    return CodePoint{value, i, length};
}

}  // namespace

// Empty text gives an empty list, not nullopt, so callers can tell it from invalid text.
std::optional<std::vector<CodePoint>> DecodeUtf8(std::string_view text) {
    std::vector<CodePoint> out;
    std::size_t i = 0;
    while (i < text.size()) {
        std::optional<CodePoint> c = DecodeOne(text, i);
        if (!c) {
            return std::nullopt;
        }
        out.push_back(*c);
        i += c->length;
    }
    return out;
}

// Besides the ASCII and C1 controls, this covers the line and paragraph separators and the
// invisible marks that change text direction, which could reorder how a name is displayed.
bool IsControl(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c < 0xA0) || c == 0x2028 || c == 0x2029 || c == 0x061C ||
           c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069);
}

// Includes zero-width characters such as 0x200B and 0xFEFF. Tabs and newlines are missing because
// IsControl covers them.
bool IsBlank(char32_t c) {
    return c == ' ' || c == 0xA0 || c == 0x3000 || (c >= 0x2000 && c <= 0x200B) || c == 0xFEFF;
}

// Empty text passes. Blanks and length are not looked at, so a name that passes may still be
// changed by CleanName.
bool IsCleanName(std::string_view text) {
    std::optional<std::vector<CodePoint>> decoded = DecodeUtf8(text);
    if (!decoded) {
        return false;
    }
    for (const CodePoint& c : *decoded) {
        if (IsControl(c.value)) {
            return false;
        }
    }
    return true;
}

// Invalid UTF-8 gives an empty result, as does a limit of zero or less. Controls go before the
// trim, so blanks hidden behind a control at either end are trimmed too.
std::string CleanName(std::string_view text, int maxUnits) {
    std::optional<std::vector<CodePoint>> decoded = DecodeUtf8(text);
    std::vector<CodePoint> kept;
    if (decoded) {
        for (const CodePoint& c : *decoded) {
            if (!IsControl(c.value)) {
                kept.push_back(c);
            }
        }
    }
    std::size_t first = 0;
    std::size_t last = kept.size();
    while (first < last && IsBlank(kept[first].value)) {
        ++first;
    }
    while (last > first && IsBlank(kept[last - 1].value)) {
        --last;
    }
    std::string out;
    int units = 0;
    for (std::size_t i = first; i < last; ++i) {
        // The limit counts UTF-16 units, where code points from 0x10000 up take two. With a limit
        // of 3, two letters and an emoji keep only the letters, since 2 + 2 exceeds 3.
        const int width = kept[i].value >= 0x10000 ? 2 : 1;
        if (units + width > maxUnits) {
            break;
        }
        units += width;
        out.append(text.substr(kept[i].offset, kept[i].length));
    }
    // Cutting may leave a blank at the new end; trimming it keeps a stored name and the name
    // read back the same.
    while (!out.empty() && out.back() == ' ') {
        out.pop_back();
    }
    return out;
}

std::string EscapeForLog(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    char buffer[16];
    std::size_t i = 0;
    while (i < text.size()) {
        std::optional<CodePoint> c = DecodeOne(text, i);
        if (!c) {
            // Only the one bad byte is consumed, so decoding picks up again at the very next byte.
            std::snprintf(buffer, sizeof buffer, "\\x%02X", static_cast<unsigned char>(text[i]));
            out += buffer;
            ++i;
            continue;
        }
        i += c->length;
        switch (c->value) {
            // The backslash is doubled so that an escape written here can't be confused with the
            // same characters in the input. The continue statements go on with the while loop,
            // skipping the code after the switch.
            case '\\':
                out += "\\\\";
                continue;
            case '\'':
                out += "\\'";
                continue;
            case '\n':
                out += "\\n";
                continue;
            case '\r':
                out += "\\r";
                continue;
            case '\t':
                out += "\\t";
                continue;
            default:
                break;
        }
        if (c->value < 0x20 || c->value == 0x7F) {
            std::snprintf(buffer, sizeof buffer, "\\x%02X", static_cast<unsigned>(c->value));
            out += buffer;
        } else if (IsControl(c->value)) {
            std::snprintf(buffer, sizeof buffer, "\\u{%04X}", static_cast<unsigned>(c->value));
            out += buffer;
        } else {
            out.append(text.substr(c->offset, c->length));
        }
    }
    return out;
}

}  // namespace Net::Text
