#include "network/Nickname.h"

#include <fmt/format.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/Random.h"
#include "engine/Settings.h"

namespace GameKit {

namespace {

struct CodePoint {
    char32_t value;
    std::size_t offset;
    std::size_t length;
};

// Strict decoding: overlongs, surrogates and values past U+10FFFF are refused.
std::optional<std::vector<CodePoint>> Decode(std::string_view text) {
    std::vector<CodePoint> out;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        char32_t value = 0;
        char32_t minimum = 0;
        if (lead < 0x80) {
            length = 1;
            value = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2;
            value = lead & 0x1F;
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
        if (i + length > text.size()) {
            return std::nullopt;
        }
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) {
                return std::nullopt;
            }
            value = (value << 6) | (next & 0x3F);
        }
        if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
            return std::nullopt;
        }
        out.push_back({value, i, length});
        i += length;
    }
    return out;
}

bool IsControl(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c < 0xA0) || c == 0x2028 || c == 0x2029;
}

bool IsBlank(char32_t c) {
    return c == ' ' || c == 0xA0 || c == 0x3000 || (c >= 0x2000 && c <= 0x200B) || c == 0xFEFF;
}

}  // namespace

std::string Nickname::RandomValue() {
    const int n = Engine::Random::Range(1, 10000);
    return GetClean(fmt::format("Player{:04d}", n));
}

std::string Nickname::GetClean(std::string_view value) {
    std::optional<std::vector<CodePoint>> decoded = Decode(value);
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
        const int width = kept[i].value >= 0x10000 ? 2 : 1;
        if (units + width > MaxLength) {
            break;
        }
        units += width;
        out.append(value.substr(kept[i].offset, kept[i].length));
    }
    // Cutting may leave a blank at the new end; trimming it keeps a stored name and the name
    // read back the same.
    while (!out.empty() && out.back() == ' ') {
        out.pop_back();
    }
    if (out.empty()) {
        return RandomValue();
    }
    return out;
}

std::string Nickname::Value() {
    if (!Engine::Settings::HasKey(Key)) {
        Engine::Settings::SetString(Key, RandomValue());
    }
    return GetClean(Engine::Settings::GetString(Key));
}

void Nickname::SetValue(std::string_view value) {
    Engine::Settings::SetString(Key, GetClean(value));
}

}  // namespace GameKit
