/*
 * Turns property keys, values and tables into readable text, looks entries up and applies one
 * table's changes to another. The table's text is built from that of its keys and values.
 */
#include "net/PropertyTable.h"

#include <fmt/format.h>

namespace Net {

// A byte key yields a reference to a static string, so the result does not dangle.
const std::string& PropertyKey::stringKey() const {
    static const std::string empty;
    return isString() ? std::get<1>(key_) : empty;
}

// Byte key 5 and string key "5" print alike, so this text cannot tell the two kinds apart.
std::string PropertyKey::ToString() const {
    return isByte() ? std::to_string(byteKey()) : stringKey();
}

std::string_view ToString(PropertyType type) {
    switch (type) {
        case PropertyType::None:
            return "none";
        case PropertyType::Byte:
            return "byte";
        case PropertyType::Bool:
            return "bool";
        case PropertyType::Int:
            return "int";
        case PropertyType::Float:
            return "float";
        case PropertyType::String:
            return "string";
        case PropertyType::IntArray:
            return "int[]";
        case PropertyType::ByteArray:
            return "byte[]";
    }
    // Reached by a number cast to PropertyType that matches no enumerator.
    return "unknown";
}

// std::visit needs an overload for each alternative of value_, so a new property type needs one
// here too. Strings are quoted but not escaped, and a byte array shows only its size.
std::string PropertyValue::ToString() const {
    struct Printer {
        std::string operator()(std::monostate) const { return "none"; }
        std::string operator()(std::uint8_t v) const { return fmt::format("(byte){}", v); }
        std::string operator()(bool v) const { return v ? "true" : "false"; }
        std::string operator()(std::int32_t v) const { return std::to_string(v); }
        std::string operator()(float v) const { return fmt::format("{}f", v); }
        std::string operator()(const std::string& v) const { return "\"" + v + "\""; }
        std::string operator()(const std::vector<std::int32_t>& v) const {
            return fmt::format("[{}]", fmt::join(v, ","));
        }
        std::string operator()(const std::vector<std::uint8_t>& v) const {
            return fmt::format("byte[{}]", v.size());
        }
    };
    return std::visit(Printer{}, value_);
}

// The pointer leads into entries_, so it must not be used after that entry is erased.
const PropertyValue* PropertyTable::Find(const PropertyKey& key) const {
    auto it = entries_.find(key);
    return it == entries_.end() ? nullptr : &it->second;
}

// With deleteNull, merging {a=none, c=3} into {a=1, b=2} leaves b=2 and c=3; without it, a stays
// as a key with the value none.
void PropertyTable::Merge(const PropertyTable& changes, bool deleteNull) {
    for (const auto& [key, value] : changes) {
        if (deleteNull && value.IsNone()) {
            entries_.erase(key);
        } else {
            entries_[key] = value;
        }
    }
}

std::string PropertyTable::ToString() const {
    std::string out = "{";
    bool first = true;
    for (const auto& [key, value] : entries_) {
        if (!first) {
            out += ", ";
        }
        first = false;
        out += key.ToString();
        out += '=';
        out += value.ToString();
    }
    out += '}';
    return out;
}

}  // namespace Net
