/*
 * Passes a token's current value through the null-tolerant string helper and announces changes on
 * three events, bare signal first.
 */
#include "core/TextToken.h"

#include "core/StringUtils.h"

namespace GameKit {

std::string TextToken::SafeValue() const {
    const std::string text = value();
    return StringUtils::ToStringSafe(&text);
}

void TextToken::InvokeOnChange() {
    onChange.Invoke();
    onChangeSource.Invoke(*this);
    onChangeValue.Invoke(value());
}

}  // namespace GameKit
