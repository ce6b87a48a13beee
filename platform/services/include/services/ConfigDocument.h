#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace Services {

// A remote configuration: a flat JSON object whose values are booleans, numbers or strings.
// Everything else in the document (nested objects, arrays, nulls) is skipped, so one odd entry
// does not cost the others.
class ConfigDocument {
public:
    using Value = std::variant<bool, std::int64_t, double, std::string>;

    // Bounds on what a document may hold; a larger one is refused as a whole.
    static constexpr std::size_t kMaxBytes = 256 * 1024;
    static constexpr std::size_t kMaxKeys = 1024;
    static constexpr std::size_t kMaxKeyBytes = 128;
    static constexpr int kMaxDepth = 32;

    ConfigDocument() = default;

    // Never throws. Nothing when the text is not a JSON object within the bounds; `error` says
    // why. Entries that were skipped are listed in `skipped` when given.
    static std::optional<ConfigDocument> Parse(std::string_view text, std::string& error,
                                               std::vector<std::string>* skipped = nullptr);

    // Typed readers: the value under `key` when it has the reader's type, else `fallback`.
    // Integers fit in 32 bits (a number with a fraction is not an int); floats accept any finite
    // number; strings are never converted.
    bool GetBool(std::string_view key, bool fallback) const;
    int GetInt(std::string_view key, int fallback) const;
    float GetFloat(std::string_view key, float fallback) const;
    std::string GetString(std::string_view key, std::string_view fallback) const;

    bool HasKey(std::string_view key) const;
    const Value* Find(std::string_view key) const;
    std::vector<std::string> Keys() const;
    std::size_t size() const { return values_.size(); }
    bool empty() const { return values_.empty(); }

    // The document as JSON text that Parse reads back to an equal document.
    std::string ToJson() const;

    bool operator==(const ConfigDocument&) const = default;

    // For code that builds a document by hand (tests, defaults).
    void Set(std::string key, Value value);

private:
    std::map<std::string, Value, std::less<>> values_;
};

}  // namespace Services
