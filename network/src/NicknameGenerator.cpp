/*
 * Deals random nicknames from the word list that matches the selected language, without repeating
 * a name until the whole list has been used. A language change or a new set of lists drops the
 * current choice, and the next request for a name selects again if nothing is selected by then.
 */
#include "network/NicknameGenerator.h"

#include <algorithm>
#include <optional>
#include <string>

#include "engine/Log.h"
#include "engine/Random.h"
#include "engine/Resources.h"
#include "network/NicknameList.h"
#include "presentation/Language.h"

namespace GameKit {

namespace {

std::string SelectedLanguageCode() {
    const UniLocalisation::Language* language = UniLocalisation::Language::Instance();
    return language != nullptr ? language->SelectedLanguageCode() : std::string("(null)");
}

}  // namespace

void NicknameGenerator::LocalizedItem::Load() {
    if (_loaded) {
        return;
    }
    // Set before reading, so a missing or unreadable resource is reported once and leaves an empty
    // list instead of being retried.
    _loaded = true;
    _nicknames.clear();
    if (_textAsset.empty()) {
        Engine::Log::Error("NicknameGenerator: a word list names no text resource");
        return;
    }
    const std::optional<std::string> text = Engine::Resources::LoadText(_textAsset);
    if (!text) {
        Engine::Log::Error("NicknameGenerator: cannot read the word list " + _textAsset);
        return;
    }
    LoadFromText(*text);
}

void NicknameGenerator::LocalizedItem::LoadFromText(std::string_view text) {
    // Marks the item as loaded, so a later Load() keeps these names and does not read the
    // resource.
    _loaded = true;
    _nicknames = ParseNicknameList(text, _minLength, _maxLength);
}

void NicknameGenerator::SetFallback(std::shared_ptr<LocalizedItem> fallback) {
    _fallback = std::move(fallback);
    _item.reset();
}

void NicknameGenerator::SetVariants(std::vector<std::shared_ptr<LocalizedItem>> variants) {
    _variants = std::move(variants);
    _item.reset();
}

void NicknameGenerator::OnSingletonAwake() {
    _languageToken =
        UniLocalisation::Language::onLanguageChange.Add([this] { OnLanguageChange(); });
    // The event only reports later changes, so the language already selected is handled here.
    OnLanguageChange();
}

void NicknameGenerator::OnSingletonDestroy() {
    UniLocalisation::Language::onLanguageChange.Remove(_languageToken);
    _languageToken = 0;
}

void NicknameGenerator::OnLanguageChange() {
    _item.reset();
    _handedOut.clear();
    const std::string code = SelectedLanguageCode();
    for (const auto& variant : _variants) {
        if (!variant || variant->_languageCodes.empty()) {
            continue;
        }
        const auto& codes = variant->_languageCodes;
        // The first variant listing the code wins, even if its list turns out empty; the fallback
        // serves only when no variant matches.
        if (std::find(codes.begin(), codes.end(), code) != codes.end()) {
            _item = variant;
            _item->Load();
            return;
        }
    }
    if (_fallback) {
        _item = _fallback;
        _item->Load();
    }
}

std::string NicknameGenerator::GetRandomNickname() {
    if (!_item) {
        OnLanguageChange();
    }
    if (!_item || _item->_nicknames.empty()) {
        return {};
    }
    const std::vector<std::string>& names = _item->_nicknames;
    // Starts a new round when the flags belong to no list yet or every name has been dealt.
    if (_handedOut.size() != names.size() ||
        std::find(_handedOut.begin(), _handedOut.end(), false) == _handedOut.end()) {
        _handedOut.assign(names.size(), false);
    }
    const auto left = static_cast<int>(std::count(_handedOut.begin(), _handedOut.end(), false));
    int pick = Engine::Random::Range(0, left);
    // `pick` counts only names still left. With A, B, C, D and B already dealt, a draw of 1 passes
    // A, skips B and returns C.
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (!_handedOut[i] && pick-- == 0) {
            _handedOut[i] = true;
            return names[i];
        }
    }
    return {};
}

}  // namespace GameKit
