/*
 * Keeps a label's text in step with its tokens. OnCreate reads the label once to choose between
 * filling a format and joining values. Enabling subscribes to each live token's onChange, and
 * every change rebuilds the whole text; disabling or destruction unsubscribes. From the first
 * frame on, enabling again or swapping tokens also rebuilds.
 */
#include "core/TextFormatter.h"

#include <cstddef>
#include <string_view>

#include "core/StringUtils.h"

namespace GameKit {

namespace {

// Index of a "{i}" placeholder (i in plain decimal) starting at `pos`, with its length.
bool ParsePlaceholder(std::string_view text, std::size_t pos, std::size_t& index,
                      std::size_t& length) {
    std::size_t end = pos + 1;
    std::size_t value = 0;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') {
        // Tested before each multiplication, so value never exceeds 1000009 and a long run of
        // digits cannot overflow it.
        if (value > 100000) {
            return false;
        }
        value = value * 10 + static_cast<std::size_t>(text[end] - '0');
        ++end;
    }
    const std::size_t digits = end - pos - 1;
    // "{}", "{x}" and an unclosed "{1" are plain text.
    if (digits == 0 || end >= text.size() || text[end] != '}') {
        return false;
    }
    if (digits > 1 && text[pos + 1] == '0') {
        return false;  // "{01}" is not the placeholder of token 1
    }
    index = value;
    // Covers both braces: "{12}" has length 4.
    length = end - pos + 1;
    return true;
}

}  // namespace

void TextFormatter::SetTokens(std::vector<Engine::Ref<TextToken>> tokens) {
    // Remembered because Unsubscribe clears the flag that is needed again below.
    const bool registered = _registered;
    if (registered) {
        Unsubscribe();
    }
    _tokens = std::move(tokens);
    if (registered) {
        Subscribe();
        if (_started) {
            Rebuild();
        }
    }
}

void TextFormatter::OnCreate() {
    // Must be read before the first Rebuild, which overwrites the label and with it the format.
    _format = _text ? _text->text() : std::string();
    if (_format.find(StringUtils::FormatArg0) == std::string::npos) {
        _concat = true;
        _format.clear();
    }
}

void TextFormatter::OnEnable() {
    if (!_registered) {
        Subscribe();
    }
    if (_started) {
        Rebuild();
    }
}

void TextFormatter::OnFirstFrame() {
    _started = true;
    Rebuild();
}

void TextFormatter::OnDisable() {
    Unsubscribe();
}

void TextFormatter::OnDestroyed() {
    Unsubscribe();
}

void TextFormatter::Subscribe() {
    _registered = true;
    // The callback holds a reference instead of this, so a token that changes after the formatter
    // is gone does nothing.
    const Engine::Ref<TextFormatter> self(this);
    for (const auto& token : _tokens) {
        if (TextToken* t = token.get()) {
            const auto handle = t->onChange.Add([self] {
                if (TextFormatter* formatter = self.get()) {
                    formatter->Rebuild();
                }
            });
            // Each handle is kept with its token, so Unsubscribe does not depend on what _tokens
            // holds by then.
            _subscriptions.emplace_back(token, handle);
        }
    }
}

void TextFormatter::Unsubscribe() {
    _registered = false;
    for (auto& [token, handle] : _subscriptions) {
        if (TextToken* t = token.get()) {
            t->onChange.Remove(handle);
        }
    }
    _subscriptions.clear();
}

std::string TextFormatter::Format(std::string_view format, const std::vector<std::string>& values) {
    std::string text;
    std::size_t pos = 0;
    while (pos < format.size()) {
        const std::size_t open = format.find('{', pos);
        if (open == std::string_view::npos) {
            text += format.substr(pos);
            break;
        }
        text += format.substr(pos, open - pos);
        std::size_t index = 0;
        std::size_t length = 0;
        if (ParsePlaceholder(format, open, index, length) && index < values.size()) {
            text += values[index];
            // Resumes behind the placeholder in format, not in the output: "{0}/{1}" with the
            // values "{1}" and "5" gives "{1}/5".
            pos = open + length;
        } else {
            // Only the brace is copied, so a placeholder right behind it is still found: "{{0}"
            // with the value "7" gives "{7".
            text += '{';
            pos = open + 1;
        }
    }
    return text;
}

void TextFormatter::Rebuild() {
    std::vector<std::string> values;
    values.reserve(_tokens.size());
    for (const auto& token : _tokens) {
        const TextToken* t = token.get();
        if (t == nullptr) {
            return;
        }
        values.push_back(t->SafeValue());
    }

    std::string text;
    if (_concat) {
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (i > 0) {
                text += ' ';
            }
            text += values[i];
        }
    } else {
        text = Format(_format, values);
    }

    if (TextLabel* label = _text.get()) {
        label->SetText(std::move(text));
    }
}

}  // namespace GameKit
