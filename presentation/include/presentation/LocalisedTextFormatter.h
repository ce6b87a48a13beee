#pragma once

#include <string>
#include <utility>
#include <vector>

#include "core/TextToken.h"
#include "engine/Event.h"
#include "engine/Object.h"
#include "presentation/LanguageDependent.h"
#include "presentation/LocalisedString.h"
#include "ui/Text.h"

namespace UniLocalisation {

// Fills the UI text of its own object with a localised format whose "{i}" placeholders take token
// i's value, rebuilt when a token announces a change and on a change of language. While a token
// is missing or has no value yet the text stays as it is, so a label never shows a half-made
// line.
class LocalisedTextFormatter : public LanguageDependent {
public:
    // The format's string id.
    LocalisedString localisedText;
    std::vector<Engine::Ref<GameKit::TextToken>> tokens;
    Engine::Ref<Engine::UI::Text> uiText;

    void OnCreate() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroyed() override;
    void TokenChanged() { Refresh(); }

protected:
    void Localise() override;

private:
    void Listen();
    void StopListening();

    std::vector<std::pair<Engine::Ref<GameKit::TextToken>, Engine::Event<>::Token>> listening_;
};

// A token whose value is the text of a string id in the selected language; it announces a new
// id and a change of language.
class LocalisedTextToken : public GameKit::TextToken {
public:
    std::string value() const override { return value_; }

    const std::string& localisationID() const { return id_; }
    void SetLocalisationID(std::string id);

    void OnCreate() override;
    void OnDestroyed() override;

private:
    void Update();

    std::string id_;
    std::string value_;
    Engine::ScopedConnection<> languageChange_;
};

// A token whose value is a localised format filled with other tokens, like the formatter's text,
// for a line made of lines.
class LocalisedFormatToken : public GameKit::TextToken {
public:
    LocalisedString localisedText;
    std::vector<Engine::Ref<GameKit::TextToken>> tokens;

    std::string value() const override { return value_; }

    void OnCreate() override;
    void OnDestroyed() override;
    void TokenChanged() { Update(); }

private:
    void Update();

    std::string value_;
    std::vector<std::pair<Engine::Ref<GameKit::TextToken>, Engine::Event<>::Token>> listening_;
    Engine::ScopedConnection<> languageChange_;
};

}  // namespace UniLocalisation
