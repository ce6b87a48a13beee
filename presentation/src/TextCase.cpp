/*
 * Changes the case of UTF-8 text without using the C locale. Convert decodes one code point at a
 * time, maps it through UpperOf or LowerOf and encodes it again, while bytes that do not decode
 * are copied as they are. The mappings cover Latin, Greek and Cyrillic ranges and return other
 * code points unchanged. ToUpper, ToLower and the ApplyCase overloads are the ways in.
 */
#include "presentation/TextCase.h"

#include <cstdint>
#include <optional>

namespace UniLocalisation {

namespace {

struct Decoded {
    char32_t codePoint;
    std::size_t length;
};

// One well-formed UTF-8 sequence at the start of `text`, or nothing (overlong forms, surrogates
// and truncated sequences included) so the caller copies the byte as it is.
std::optional<Decoded> DecodeOne(std::string_view text) {
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
    // The text must not be empty; Convert calls only while bytes remain.
    const std::uint8_t lead = byte(0);
    if (lead < 0x80) {
        return Decoded{lead, 1};
    }
    // The lead byte sets the length and the first payload bits. The minimum is the smallest code
    // point that needs this length.
    std::size_t length = 0;
    char32_t cp = 0;
    char32_t minimum = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        cp = lead & 0x1F;
        minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        cp = lead & 0x0F;
        minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        cp = lead & 0x07;
        minimum = 0x10000;
    } else {
        return std::nullopt;
    }
    if (text.size() < length) {
        return std::nullopt;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) {
            return std::nullopt;
        }
        // Each following byte adds six bits: C3 A9 starts as 0x03 and becomes 0xC0 | 0x29 =
        // U+00E9.
        cp = (cp << 6) | (byte(i) & 0x3F);
    }
    // The bytes C0 AF would give 0x2F, below the minimum 0x80, and are refused as overlong.
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        return std::nullopt;
    }
    return Decoded{cp, length};
}

// The reverse of DecodeOne: U+0178 gives C5 B8, from 0xC0 | 5 and 0x80 | 0x38.
void Encode(char32_t cp, std::string& out) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

bool InRange(char32_t cp, char32_t first, char32_t last) {
    return cp >= first && cp <= last;
}

// Latin Extended-A pairs its letters as (upper, lower) on even/odd code points, except in
// U+0139-U+0148 and U+0179-U+017E where the upper case letter is the odd one.
bool ExtendedAUpperIsOdd(char32_t cp) {
    return InRange(cp, 0x0139, 0x0148) || InRange(cp, 0x0179, 0x017E);
}
// The gaps U+0138, U+0149, U+0178 and U+017F have no neighbour as partner, so shifting them by one
// would give an unrelated letter.
bool IsExtendedAPaired(char32_t cp) {
    return InRange(cp, 0x0100, 0x0137) || InRange(cp, 0x0139, 0x0148) ||
           InRange(cp, 0x014A, 0x0177) || InRange(cp, 0x0179, 0x017E);
}

char32_t UpperOf(char32_t cp) {
    if (InRange(cp, 'a', 'z')) {
        return cp - 0x20;
    }
    // U+00F7 is the division sign inside the letter range; its counterpart in LowerOf is the
    // multiplication sign U+00D7.
    if (InRange(cp, 0x00E0, 0x00FE) && cp != 0x00F7) {
        return cp - 0x20;
    }
    if (cp == 0x00FF) {
        return 0x0178;
    }
    // Dotless i must be caught before the paired range, which would turn it into U+0130.
    if (cp == 0x0131) {
        return 'I';
    }
    if (cp == 0x017F) {
        return 'S';
    }
    if (IsExtendedAPaired(cp)) {
        const bool odd = (cp & 1) != 0;
        // U+0107 is odd and lower, giving U+0106; U+013A lies in an odd-upper range, so being even
        // makes it lower, giving U+0139.
        const bool isLower = ExtendedAUpperIsOdd(cp) ? !odd : odd;
        return isLower ? cp - 1 : cp;
    }
    if (InRange(cp, 0x03B1, 0x03C9) && cp != 0x03C2) {
        return cp - 0x20;
    }
    // Final sigma shares its capital with U+03C3; subtracting 0x20 would give the unassigned
    // U+03A2. LowerOf turns that capital into U+03C3, so the final form does not come back.
    if (cp == 0x03C2) {
        return 0x03A3;
    }
    if (InRange(cp, 0x0430, 0x044F)) {
        return cp - 0x20;
    }
    // These letters lie 0x50 above their capitals, not 0x20: U+0451 gives U+0401.
    if (InRange(cp, 0x0450, 0x045F)) {
        return cp - 0x50;
    }
    return cp;
}

char32_t LowerOf(char32_t cp) {
    if (InRange(cp, 'A', 'Z')) {
        return cp + 0x20;
    }
    if (InRange(cp, 0x00C0, 0x00DE) && cp != 0x00D7) {
        return cp + 0x20;
    }
    if (cp == 0x0178) {
        return 0x00FF;
    }
    // Caught before the paired range, which would give the dotless U+0131.
    if (cp == 0x0130) {
        return 'i';
    }
    if (IsExtendedAPaired(cp)) {
        const bool odd = (cp & 1) != 0;
        const bool isUpper = ExtendedAUpperIsOdd(cp) ? odd : !odd;
        return isUpper ? cp + 1 : cp;
    }
    if (InRange(cp, 0x0391, 0x03A9) && cp != 0x03A2) {
        return cp + 0x20;
    }
    if (InRange(cp, 0x0410, 0x042F)) {
        return cp + 0x20;
    }
    if (InRange(cp, 0x0400, 0x040F)) {
        return cp + 0x50;
    }
    return cp;
}

template <class Map>
std::string Convert(std::string_view text, Map map, bool upper) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const std::optional<Decoded> decoded = DecodeOne(text.substr(i));
        if (!decoded) {
            // Advancing by a single byte lets decoding resume at the next valid sequence.
            out += text[i];
            ++i;
            continue;
        }
        // The map returns one code point, but this letter becomes two: "straße" gives "STRASSE".
        if (upper && decoded->codePoint == 0x00DF) {
            out += "SS";
        } else {
            Encode(map(decoded->codePoint), out);
        }
        i += decoded->length;
    }
    return out;
}

}  // namespace

std::string ToUpper(std::string_view text) {
    return Convert(text, UpperOf, true);
}

std::string ToLower(std::string_view text) {
    return Convert(text, LowerOf, false);
}

std::string ApplyCase(std::string_view text, ECaseMode mode) {
    switch (mode) {
        case ECaseMode::ForceUpperCase:
            return ToUpper(text);
        case ECaseMode::ForceLowerCase:
            return ToLower(text);
        case ECaseMode::None:
            break;
    }
    // None, like a value outside the enum, returns the text unchanged.
    return std::string(text);
}

std::string ApplyCase(std::string_view text, ETextCase textCase) {
    switch (textCase) {
        case ETextCase::UpperCase:
            return ToUpper(text);
        case ETextCase::LowerCase:
            return ToLower(text);
        case ETextCase::Free:
            break;
    }
    return std::string(text);
}

}  // namespace UniLocalisation
