#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/Singleton.h"
#include "engine/Event.h"

namespace GameKit {

// Names for cars without a player: a word from the word list of the selected language, kept
// across scene loads. Configure the lists before the component is created.
class NicknameGenerator : public Singleton<NicknameGenerator> {
public:
    // One word list and the language codes it serves.
    struct LocalizedItem {
        // A text resource (Engine::Resources name): one name per line or tab-separated.
        std::string _textAsset;
        int _minLength = 3;
        int _maxLength = 12;
        std::vector<std::string> _languageCodes;
        bool _loaded = false;
        std::vector<std::string> _nicknames;

        // Reads the resource once; a missing or unreadable one leaves the list empty (error line).
        void Load();
        // The accepted names of `text` (ParseNicknameList with this item's lengths).
        void LoadFromText(std::string_view text);
    };

    void SetDontDestroyOnLoad(bool value) { _dontDestroyOnLoad = value; }
    void SetFallback(std::shared_ptr<LocalizedItem> fallback);
    void SetVariants(std::vector<std::shared_ptr<LocalizedItem>> variants);
    // The list in use; null before a language was applied or when nothing matched.
    const LocalizedItem* item() const { return _item.get(); }

    bool SingletonDontDestroyOnLoad() const override { return _dontDestroyOnLoad; }

    // A name from the current language's list, or "". Names already handed out from the list are
    // passed over until every one has been, so the cars of one match rarely share a name.
    std::string GetRandomNickname();
    // Picks the list of the selected language (the first variant naming it, else the fallback).
    void OnLanguageChange();

protected:
    void OnSingletonAwake() override;
    void OnSingletonDestroy() override;

private:
    bool _dontDestroyOnLoad = true;
    std::shared_ptr<LocalizedItem> _fallback;
    std::vector<std::shared_ptr<LocalizedItem>> _variants;
    std::shared_ptr<LocalizedItem> _item;
    // Indices of _item's names handed out since the list was last used up or changed.
    std::vector<bool> _handedOut;
    Engine::Event<>::Token _languageToken = 0;
};

}  // namespace GameKit
