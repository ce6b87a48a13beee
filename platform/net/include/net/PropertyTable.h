#pragma once

#include <compare>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace Net {

// A property key: a byte or a string. Byte keys sort before string keys.
class PropertyKey {
public:
    PropertyKey(std::uint8_t key) : key_(key) {}
    PropertyKey(std::string key) : key_(std::move(key)) {}
    PropertyKey(std::string_view key) : key_(std::string(key)) {}
    PropertyKey(const char* key) : key_(std::string(key)) {}

    bool isByte() const { return key_.index() == 0; }
    bool isString() const { return key_.index() == 1; }
    // 0 for a string key.
    std::uint8_t byteKey() const { return isByte() ? std::get<0>(key_) : 0; }
    // Empty for a byte key.
    const std::string& stringKey() const;
    // The byte in decimal or the string as it is.
    std::string ToString() const;

    auto operator<=>(const PropertyKey&) const = default;
    bool operator==(const PropertyKey&) const = default;

private:
    std::variant<std::uint8_t, std::string> key_;
};

// The value types a table can hold; the numbers are also the wire tags.
enum class PropertyType : std::uint8_t {
    None = 0,
    Byte = 1,
    Bool = 2,
    Int = 3,
    Float = 4,
    String = 5,
    IntArray = 6,
    ByteArray = 7,
};

std::string_view ToString(PropertyType type);

// One value of a table. Equality is by type and value: a byte 3 is not an int 3, and two nones
// are equal.
class PropertyValue {
public:
    PropertyValue() = default;
    PropertyValue(std::nullptr_t) {}
    PropertyValue(std::uint8_t value) : value_(value) {}
    PropertyValue(bool value) : value_(value) {}
    PropertyValue(std::int32_t value) : value_(value) {}
    PropertyValue(float value) : value_(value) {}
    PropertyValue(std::string value) : value_(std::move(value)) {}
    PropertyValue(std::string_view value) : value_(std::string(value)) {}
    PropertyValue(const char* value) : value_(std::string(value)) {}
    PropertyValue(std::vector<std::int32_t> value) : value_(std::move(value)) {}
    PropertyValue(std::vector<std::uint8_t> value) : value_(std::move(value)) {}

    PropertyType type() const { return static_cast<PropertyType>(value_.index()); }
    bool IsNone() const { return value_.index() == 0; }

    // Exact type test: Is<std::uint8_t>() is false for an int.
    template <class T>
    bool Is() const {
        return std::holds_alternative<T>(value_);
    }
    // The value when it has exactly type T, else null.
    template <class T>
    const T* TryGet() const {
        return std::get_if<T>(&value_);
    }

    std::string ToString() const;

    bool operator==(const PropertyValue&) const = default;

private:
    std::variant<std::monostate, std::uint8_t, bool, std::int32_t, float, std::string,
                 std::vector<std::int32_t>, std::vector<std::uint8_t>>
        value_;
};

// The service's key-value table (room and player custom properties, table event payloads).
class PropertyTable {
public:
    using Map = std::map<PropertyKey, PropertyValue>;
    using const_iterator = Map::const_iterator;

    PropertyTable() = default;
    PropertyTable(std::initializer_list<std::pair<const PropertyKey, PropertyValue>> entries)
        : entries_(entries) {}

    void Set(const PropertyKey& key, PropertyValue value) { entries_[key] = std::move(value); }
    // Null when the key is absent.
    const PropertyValue* Find(const PropertyKey& key) const;
    bool Contains(const PropertyKey& key) const { return entries_.count(key) != 0; }
    bool Remove(const PropertyKey& key) { return entries_.erase(key) != 0; }
    void Clear() { entries_.clear(); }

    // True with the value when the key holds exactly a T.
    template <class T>
    bool TryGet(const PropertyKey& key, T& out) const {
        const PropertyValue* value = Find(key);
        if (value == nullptr) {
            return false;
        }
        const T* typed = value->TryGet<T>();
        if (typed == nullptr) {
            return false;
        }
        out = *typed;
        return true;
    }

    // Applies a table of changes: each entry is stored, except that with deleteNull a none
    // removes its key instead.
    void Merge(const PropertyTable& changes, bool deleteNull);

    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    const_iterator begin() const { return entries_.begin(); }
    const_iterator end() const { return entries_.end(); }

    // "{key=value, ...}" for logs.
    std::string ToString() const;

    bool operator==(const PropertyTable&) const = default;

private:
    Map entries_;
};

}  // namespace Net
