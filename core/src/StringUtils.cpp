/*
 * Substitutes the Null text for missing or empty strings; the optional overload defers to the
 * pointer one.
 */
#include "core/StringUtils.h"

namespace GameKit::StringUtils {

std::string ToStringSafe(const std::string* value) {
    if (value == nullptr || value->empty()) {
        return std::string(Null);
    }
    return *value;
}

std::string ToStringSafe(const std::optional<std::string>& value) {
    return ToStringSafe(value ? &*value : nullptr);
}

}  // namespace GameKit::StringUtils
