/*
 * Fills localised formats with token values, for a UI label and for tokens that can feed other
 * formats. The label and the format token subscribe to their input tokens, and a change reaches
 * them through TokenChanged. A language change also recomputes the texts. A result is passed on
 * only if it differs from the current one, which keeps chains of tokens from repeating work.
 */
#include "presentation/LocalisedTextFormatter.h"

#include <optional>

#include "core/Logger.h"
#include "core/TextFormatter.h"
#include "engine/SceneObject.h"
#include "presentation/Language.h"
#include "presentation/Localisation.h"

namespace UniLocalisation {

namespace {

using Listening = std::vector<std::pair<Engine::Ref<GameKit::TextToken>, Engine::Event<>::Token>>;

// A token destroyed first took its listeners with it.
void StopListeningTo(Listening& listening) {
    for (const auto& [ref, handle] : listening) {
        if (GameKit::TextToken* token = ref.get()) {
            token->onChange.Remove(handle);
        }
    }
    listening.clear();
}

template <class Listener>
void ListenTo(const std::vector<Engine::Ref<GameKit::TextToken>>& tokens, Listening& listening,
              Engine::Ref<Listener> self) {
    // Old subscriptions go first, so listening again does not leave a token calling twice.
    StopListeningTo(listening);
    for (const Engine::Ref<GameKit::TextToken>& ref : tokens) {
        if (GameKit::TextToken* token = ref.get()) {
            // The lambda holds a Ref instead of a raw pointer, so a call that arrives after the
            // listener is gone does nothing.
            const auto handle = token->onChange.Add([self] {
                if (Listener* listener = self.get()) {
                    listener->TokenChanged();
                }
            });
            listening.emplace_back(ref, handle);
        }
    }
}

// The format with the tokens' values; none while a token is missing or has no value yet.
std::optional<std::string> Filled(const LocalisedString& format,
                                  const std::vector<Engine::Ref<GameKit::TextToken>>& tokens) {
    std::vector<std::string> values;
    values.reserve(tokens.size());
    for (const Engine::Ref<GameKit::TextToken>& ref : tokens) {
        const GameKit::TextToken* token = ref.get();
        // One empty value holds back the whole text: with the values "3" and "" the caller gets
        // nothing and keeps what it showed before.
        if (token == nullptr || token->value().empty()) {
            return std::nullopt;
        }
        values.push_back(token->value());
    }
    return GameKit::TextFormatter::Format(format.Value(), values);
}

}  // namespace

void LocalisedTextFormatter::OnCreate() {
    // A text assigned beforehand is kept; the search on the own object is only a substitute.
    if (!uiText) {
        uiText = Engine::Ref<Engine::UI::Text>(sceneObject().GetComponent<Engine::UI::Text>());
    }
    if (!uiText) {
        GameKit::Logger::LogError(this, "OnCreate: null uiText");
    }
}

void LocalisedTextFormatter::OnEnable() {
    LanguageDependent::OnEnable();
    Listen();
    // A token may have changed while the label was away.
    Refresh();
}

void LocalisedTextFormatter::OnDisable() {
    StopListening();
    LanguageDependent::OnDisable();
}

void LocalisedTextFormatter::OnDestroyed() {
    // Harmless after OnDisable, since the list is empty by then.
    StopListening();
}

void LocalisedTextFormatter::Listen() {
    ListenTo(tokens, listening_, Engine::Ref<LocalisedTextFormatter>(this));
}

void LocalisedTextFormatter::StopListening() {
    StopListeningTo(listening_);
}

void LocalisedTextFormatter::Localise() {
    Engine::UI::Text* text = uiText.get();
    if (text == nullptr) {
        return;
    }
    std::optional<std::string> line = Filled(localisedText, tokens);
    if (line.has_value() && *line != text->text()) {
        text->SetText(std::move(*line));
    }
}

void LocalisedTextToken::SetLocalisationID(std::string id) {
    id_ = std::move(id);
    Update();
}

void LocalisedTextToken::OnCreate() {
    languageChange_ = Engine::ScopedConnection<>(Language::onLanguageChange, [this] { Update(); });
    Update();
}

void LocalisedTextToken::OnDestroyed() {
    languageChange_.Disconnect();
}

void LocalisedTextToken::Update() {
    // Without an id the value is empty, which makes Filled withhold any format using this token.
    std::string value = id_.empty() ? std::string() : Localisation::GetString(id_);
    if (value != value_) {
        // Stored before the event, because listeners read the new value through value().
        value_ = std::move(value);
        InvokeOnChange();
    }
}

void LocalisedFormatToken::OnCreate() {
    languageChange_ = Engine::ScopedConnection<>(Language::onLanguageChange, [this] { Update(); });
    // Subscribing before Update means that no token change falls between the first value and the
    // listening.
    ListenTo(tokens, listening_, Engine::Ref<LocalisedFormatToken>(this));
    Update();
}

void LocalisedFormatToken::OnDestroyed() {
    languageChange_.Disconnect();
    StopListeningTo(listening_);
}

void LocalisedFormatToken::Update() {
    std::optional<std::string> value = Filled(localisedText, tokens);
    // While an input is missing or empty the last complete value stays, and no event is sent.
    if (value.has_value() && *value != value_) {
        value_ = std::move(*value);
        InvokeOnChange();
    }
}

}  // namespace UniLocalisation
