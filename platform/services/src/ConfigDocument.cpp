/*
 * Turns JSON text into a flat map of typed values, reads them with fallbacks, and writes the map
 * out again. Parse feeds the text to nlohmann's SAX parser, which calls Reader as it meets each
 * token; Reader fills the document's map directly, and returning false from a callback ends the
 * parse. Scalar and Open carry the rules, with depth_ telling the top-level object from what lies
 * inside a skipped entry. The typed getters look the key up through Find and give the fallback for
 * a missing key or an unsuitable type.
 */
#include "services/ConfigDocument.h"

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

namespace Services {

namespace {

using Json = nlohmann::json;

// Reads the document event by event: no tree is built, so a hostile document costs no more than
// its own size, and nesting is bounded before it can grow a deep stack.
class Reader {
public:
    Reader(std::map<std::string, ConfigDocument::Value, std::less<>>& out,
           std::vector<std::string>* skipped)
        : out_(out), skipped_(skipped) {}

    std::string error;

    bool null() { return Scalar(std::nullopt, "null"); }
    bool boolean(bool value) { return Scalar(ConfigDocument::Value(value), "bool"); }
    bool number_integer(Json::number_integer_t value) {
        return Scalar(ConfigDocument::Value(static_cast<std::int64_t>(value)), "int");
    }
    // The parser reports non-negative integers here and negative ones through number_integer.
    // Values up to 9223372036854775807 are stored as int64; 9223372036854775808 no longer fits and
    // is kept as a double.
    bool number_unsigned(Json::number_unsigned_t value) {
        if (value <=
            static_cast<Json::number_unsigned_t>(std::numeric_limits<std::int64_t>::max())) {
            return Scalar(ConfigDocument::Value(static_cast<std::int64_t>(value)), "int");
        }
        return Scalar(ConfigDocument::Value(static_cast<double>(value)), "float");
    }
    bool number_float(Json::number_float_t value, const Json::string_t&) {
        if (!std::isfinite(value)) {
            return Scalar(std::nullopt, "non-finite number");
        }
        return Scalar(ConfigDocument::Value(static_cast<double>(value)), "float");
    }
    bool string(Json::string_t& value) {
        return Scalar(ConfigDocument::Value(std::string(value)), "string");
    }
    bool binary(Json::binary_t&) { return Scalar(std::nullopt, "binary"); }

    bool start_object(std::size_t) { return Open(true); }
    bool end_object() { return Close(); }
    bool start_array(std::size_t) { return Open(false); }
    bool end_array() { return Close(); }

    bool key(Json::string_t& key) {
        // Names inside a skipped entry are ignored, as key_ belongs to the top-level object.
        if (depth_ == 1) {
            key_ = key;
        }
        return true;
    }

    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception&) {
        error = "not valid JSON (at byte " + std::to_string(position) + ")";
        return false;
    }

    bool sawDocument() const { return sawTop_; }

private:
    using Maybe = std::optional<ConfigDocument::Value>;

    // Stores a value found directly in the top-level object. An unsuitable entry is noted and
    // returns true, so parsing goes on; a false return refuses the whole document. A repeated key
    // keeps its last usable value: {"a":1,"a":null} leaves a at 1.
    bool Scalar(Maybe value, const char* kind) {
        if (depth_ == 0) {
            error = "the document is not a JSON object";
            return false;
        }
        if (depth_ > 1) {
            return true;  // inside a skipped entry
        }
        if (!value) {
            Skip(std::string("'") + key_ + "' holds a " + kind);
            return true;
        }
        if (key_.empty() || key_.size() > ConfigDocument::kMaxKeyBytes) {
            Skip("a key that is empty or longer than " +
                 std::to_string(ConfigDocument::kMaxKeyBytes) + " bytes");
            return true;
        }
        // A key already held may still be overwritten at the limit; it is the 1025th distinct key
        // that is refused.
        if (out_.count(key_) == 0 && out_.size() >= ConfigDocument::kMaxKeys) {
            error = "more than " + std::to_string(ConfigDocument::kMaxKeys) + " keys";
            return false;
        }
        out_.insert_or_assign(key_, std::move(*value));
        return true;
    }

    // The outer object makes depth_ 1, so 32 levels pass and the 33rd is refused. A nested entry
    // is noted as skipped once, at its outermost bracket, however much it holds.
    bool Open(bool object) {
        if (depth_ == 0) {
            if (!object || sawTop_) {
                error = "the document is not a JSON object";
                return false;
            }
            sawTop_ = true;
        } else if (depth_ == 1) {
            Skip("'" + key_ + "' holds " + (object ? "an object" : "an array"));
        }
        if (++depth_ > ConfigDocument::kMaxDepth) {
            error = "nested deeper than " + std::to_string(ConfigDocument::kMaxDepth);
            return false;
        }
        return true;
    }

    bool Close() {
        --depth_;
        return true;
    }

    void Skip(std::string what) {
        if (skipped_ != nullptr) {
            skipped_->push_back(std::move(what));
        }
    }

    std::map<std::string, ConfigDocument::Value, std::less<>>& out_;
    std::vector<std::string>* skipped_;
    std::string key_;
    int depth_ = 0;
    bool sawTop_ = false;
};

}  // namespace

// Fills a local document, so a refused text gives the caller none of the entries read before the
// error. The skipped list is appended to, not cleared, and may gain notes even when the text is
// refused.
std::optional<ConfigDocument> ConfigDocument::Parse(std::string_view text, std::string& error,
                                                    std::vector<std::string>* skipped) {
    error.clear();
    if (text.size() > kMaxBytes) {
        error = "larger than " + std::to_string(kMaxBytes) + " bytes";
        return std::nullopt;
    }
    ConfigDocument document;
    Reader reader(document.values_, skipped);
    bool ok = false;
    try {
        // The final true makes the parser refuse anything but whitespace after the object, so
        // {"a":1} x fails.
        ok = Json::sax_parse(text.begin(), text.end(), &reader, Json::input_format_t::json, true);
    } catch (const std::exception& e) {
        // The reader itself never throws; this only guards against the library's own surprises.
        reader.error = std::string("not valid JSON: ") + e.what();
        ok = false;
    }
    if (!ok || !reader.sawDocument()) {
        error = reader.error.empty() ? "the document is not a JSON object" : reader.error;
        return std::nullopt;
    }
    return document;
}

// The pointer leads into the map and stays good while other keys are set; Set on the same key
// changes the value it points to.
const ConfigDocument::Value* ConfigDocument::Find(std::string_view key) const {
    auto it = values_.find(key);
    return it == values_.end() ? nullptr : &it->second;
}

bool ConfigDocument::HasKey(std::string_view key) const {
    return Find(key) != nullptr;
}

bool ConfigDocument::GetBool(std::string_view key, bool fallback) const {
    const Value* value = Find(key);
    const bool* b = value != nullptr ? std::get_if<bool>(value) : nullptr;
    return b != nullptr ? *b : fallback;
}

int ConfigDocument::GetInt(std::string_view key, int fallback) const {
    const Value* value = Find(key);
    if (value == nullptr) {
        return fallback;
    }
    constexpr auto kMin = std::numeric_limits<int>::min();
    constexpr auto kMax = std::numeric_limits<int>::max();
    if (const auto* i = std::get_if<std::int64_t>(value)) {
        // 3000000000 is a valid int64 but outside a 32-bit int, so it gives the fallback and not a
        // wrapped number.
        return *i >= kMin && *i <= kMax ? static_cast<int>(*i) : fallback;
    }
    if (const auto* d = std::get_if<double>(value)) {
        // 10.0 is an int; 2.5 is not, and rounding it would invent a value.
        if (std::trunc(*d) == *d && *d >= kMin && *d <= kMax) {
            return static_cast<int>(*d);
        }
    }
    return fallback;
}

float ConfigDocument::GetFloat(std::string_view key, float fallback) const {
    const Value* value = Find(key);
    if (value == nullptr) {
        return fallback;
    }
    // An int64 is always within float's range but may be rounded: 16777217 becomes 16777216.
    if (const auto* i = std::get_if<std::int64_t>(value)) {
        return static_cast<float>(*i);
    }
    if (const auto* d = std::get_if<double>(value)) {
        // Checked before the cast, since converting a double outside float's range is undefined:
        // 1e39 gives the fallback. So does NaN, for which the comparison is false.
        if (std::abs(*d) <= static_cast<double>(std::numeric_limits<float>::max())) {
            return static_cast<float>(*d);
        }
    }
    return fallback;
}

std::string ConfigDocument::GetString(std::string_view key, std::string_view fallback) const {
    const Value* value = Find(key);
    const std::string* s = value != nullptr ? std::get_if<std::string>(value) : nullptr;
    return s != nullptr ? *s : std::string(fallback);
}

// The names come in the map's sorted order, not in the order of the document.
std::vector<std::string> ConfigDocument::Keys() const {
    std::vector<std::string> keys;
    keys.reserve(values_.size());
    for (const auto& [key, value] : values_) {
        (void)value;
        keys.push_back(key);
    }
    return keys;
}

void ConfigDocument::Set(std::string key, Value value) {
    values_.insert_or_assign(std::move(key), std::move(value));
}

// Each value is written as its own JSON type, so that reading it back restores the type: the
// double 10.0 is written as 10.0 and returns as a double, the integer 10 as 10.
std::string ConfigDocument::ToJson() const {
    Json out = Json::object();
    for (const auto& [key, value] : values_) {
        std::visit([&out, &key = key](const auto& v) { out[key] = v; }, value);
    }
    // Text set by hand may not be UTF-8; replacing keeps the dump from throwing.
    return out.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace Services
