#include "network/NicknameGenerator.h"

#include <algorithm>
#include <optional>

#include "engine/Log.h"
#include "engine/Random.h"
#include "engine/Resources.h"
#include "net/Text.h"
#include "presentation/Language.h"

namespace GameKit {

namespace {

// UTF-16 code units, as other clients measure a name; none for text that is not UTF-8.
std::optional<int> Utf16Length(std::string_view text) {
    const auto points = Net::Text::DecodeUtf8(text);
    if (!points) {
        return std::nullopt;
    }
    int units = 0;
    for (const Net::Text::CodePoint& point : *points) {
        units += point.value > 0xFFFF ? 2 : 1;
    }
    return units;
}

std::string SelectedLanguageCode() {
    const UniLocalisation::Language* language = UniLocalisation::Language::Instance();
    return language != nullptr ? language->SelectedLanguageCode() : std::string("(null)");
}

}  // namespace

void NicknameGenerator::LocalizedItem::Load() {
    if (_loaded) {
        return;
    }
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
    _loaded = true;
    _nicknames.clear();
    std::size_t begin = 0;
    while (begin <= text.size()) {
        const std::size_t end = std::min(text.find_first_of("\t\n", begin), text.size());
        const std::string_view part = text.substr(begin, end - begin);
        if (!part.empty()) {
            const std::optional<int> length = Utf16Length(part);
            if (length && *length >= _minLength && *length <= _maxLength) {
                _nicknames.emplace_back(part);
            }
        }
        begin = end + 1;
    }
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
    OnLanguageChange();
}

void NicknameGenerator::OnSingletonDestroy() {
    UniLocalisation::Language::onLanguageChange.Remove(_languageToken);
    _languageToken = 0;
}

void NicknameGenerator::OnLanguageChange() {
    _item.reset();
    const std::string code = SelectedLanguageCode();
    for (const auto& variant : _variants) {
        if (!variant || variant->_languageCodes.empty()) {
            continue;
        }
        const auto& codes = variant->_languageCodes;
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
    const int count = static_cast<int>(_item->_nicknames.size());
    return _item->_nicknames[static_cast<std::size_t>(Engine::Random::Range(0, count))];
}

}  // namespace GameKit
