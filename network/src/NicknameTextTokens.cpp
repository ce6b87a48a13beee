/*
 * Two text tokens that publish a nickname, one from the stored player name and one from a
 * NicknameValue component. Each refreshes on its first frame and on every later enable; `_started`
 * holds back an enable that comes before that frame.
 */
#include "network/NicknameTextTokens.h"

#include "network/Nickname.h"
#include "network/NicknameValue.h"

namespace GameKit {

void NicknameTextToken::OnEnable() {
    if (_started) {
        Refresh();
    }
}

void NicknameTextToken::OnFirstFrame() {
    _started = true;
    Refresh();
}

void NicknameTextToken::Refresh() {
    std::string nickname = Nickname::Value();
    if (nickname != _value) {
        _value = std::move(nickname);
        InvokeOnChange();
    }
}

void NicknameValueTextToken::SetNicknameValue(NicknameValue* nicknameValue) {
    _nicknameValue = Engine::Ref<NicknameValue>(nicknameValue);
}

void NicknameValueTextToken::OnEnable() {
    if (_started) {
        Refresh();
    }
}

void NicknameValueTextToken::OnFirstFrame() {
    _started = true;
    Refresh();
}

// Listeners are told on every refresh, even when the text is the same.
void NicknameValueTextToken::Refresh() {
    NicknameValue* nicknameValue = _nicknameValue.get();
    _value = nicknameValue != nullptr ? nicknameValue->value() : std::string();
    InvokeOnChange();
}

}  // namespace GameKit
