/*
 * Cuts UTF-8 text into characters and builds counting and truncation on that. SplitUtf8 steps
 * through the bytes with Decode, and the other two functions use its result, so all agree on what
 * one character is, malformed bytes included. The pieces are views into the input, which must
 * outlive them.
 */
#include "Utf8.h"

namespace Engine::UI::detail {

namespace {

bool IsContinuation(unsigned char byte) {
    return (byte & 0xC0u) == 0x80u;
}

// Length and value of the sequence at `text[i]`; 0 when malformed.
std::size_t Decode(std::string_view text, std::size_t i, char32_t& out) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 0;
    char32_t value = 0;
    // The smallest value that needs this length; C0 80 decodes to 0, below 0x80, and is rejected
    // as overlong.
    char32_t minimum = 0;
    if (lead < 0x80u) {
        out = lead;
        return 1;
    }
    if ((lead & 0xE0u) == 0xC0u) {
        length = 2;
        value = lead & 0x1Fu;
        minimum = 0x80;
    } else if ((lead & 0xF0u) == 0xE0u) {
        length = 3;
        value = lead & 0x0Fu;
        minimum = 0x800;
    } else if ((lead & 0xF8u) == 0xF0u) {
        length = 4;
        value = lead & 0x07u;
        minimum = 0x10000;
    } else {
        // A continuation byte without a lead, or a byte from F8 upwards.
        return 0;
    }
    if (i + length > text.size()) {
        return 0;
    }
    for (std::size_t k = 1; k < length; ++k) {
        const auto byte = static_cast<unsigned char>(text[i + k]);
        if (!IsContinuation(byte)) {
            return 0;
        }
        // Each further byte adds six bits: C3 A9 starts with 3 and becomes 3 * 64 + 0x29 = 0xE9.
        value = (value << 6) | (byte & 0x3Fu);
    }
    // Overlong forms, surrogates and values past the last plane are not text.
    if (value < minimum || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF) {
        return 0;
    }
    out = value;
    return length;
}

}  // namespace

std::vector<Utf8Char> SplitUtf8(std::string_view text) {
    std::vector<Utf8Char> out;
    // A character takes at least one byte, so this is enough and the vector does not grow in the
    // loop.
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        char32_t value = 0;
        const std::size_t length = Decode(text, i, value);
        if (length == 0) {
            // Skipping just one byte lets decoding resume at the next: E2 41 yields one invalid
            // byte and then a valid A.
            out.push_back({text.substr(i, 1), static_cast<unsigned char>(text[i]), false});
            ++i;
        } else {
            out.push_back({text.substr(i, length), value, true});
            i += length;
        }
    }
    return out;
}

int Utf8Length(std::string_view text) {
    return static_cast<int>(SplitUtf8(text).size());
}

std::string Utf8Prefix(std::string_view text, int count) {
    if (count <= 0) {
        return {};
    }
    std::string out;
    int n = 0;
    for (const Utf8Char& c : SplitUtf8(text)) {
        if (n++ == count) {
            break;
        }
        out.append(c.bytes);
    }
    return out;
}

}  // namespace Engine::UI::detail
