#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/TextToken.h"
#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Object.h"

namespace GameKit {

// The text a formatter writes. Same interface as the UI text element, which core does not link.
class TextLabel : public Engine::Component {
public:
    TextLabel() = default;
    explicit TextLabel(std::string text) : text_(std::move(text)) {}

    const std::string& text() const { return text_; }
    void SetText(std::string text) { text_ = std::move(text); }

private:
    std::string text_;
};

// Owns one label and rebuilds it from tokens whenever one of them changes. A label text with
// "{0}" is a format whose "{i}" placeholders take token i; any other text is dropped and the
// tokens' values are joined with single blanks. Values are inserted as they are: a value that
// looks like a placeholder is never replaced itself.
class TextFormatter : public Engine::Component {
public:
    // Set up before the formatter wakes (in a template or scene builder).
    void SetTextLabel(Engine::Ref<TextLabel> label) { _text = std::move(label); }
    void SetTokens(std::vector<Engine::Ref<TextToken>> tokens);

    // `format` with each "{i}" replaced by values[i], in one pass: an inserted value is never
    // scanned for placeholders; a placeholder without a value stays as it is written.
    static std::string Format(std::string_view format, const std::vector<std::string>& values);

    const Engine::Ref<TextLabel>& textLabel() const { return _text; }
    const std::vector<Engine::Ref<TextToken>>& tokens() const { return _tokens; }
    const std::string& format() const { return _format; }
    bool concat() const { return _concat; }

    void OnCreate() override;
    void OnEnable() override;
    void OnFirstFrame() override;
    void OnDisable() override;
    void OnDestroyed() override;

private:
    void Subscribe();
    void Unsubscribe();
    // Leaves the label as it is while any token is missing.
    void Rebuild();

    Engine::Ref<TextLabel> _text;
    std::vector<Engine::Ref<TextToken>> _tokens;
    std::string _format;
    bool _concat = false;
    bool _registered = false;
    bool _started = false;
    std::vector<std::pair<Engine::Ref<TextToken>, Engine::Event<>::Token>> _subscriptions;
};

}  // namespace GameKit
