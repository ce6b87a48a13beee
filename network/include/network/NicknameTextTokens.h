#pragma once

#include <string>

#include "core/TextToken.h"
#include "engine/Object.h"

namespace GameKit {

class NicknameValue;

// The local nickname, read again when the token starts and each time it is enabled after that.
class NicknameTextToken : public TextToken {
public:
    std::string value() const override { return _value; }

    void OnEnable() override;
    void OnFirstFrame() override;

private:
    // Announces only a change.
    void Refresh();

    std::string _value;
    bool _started = false;
};

// A car's nickname, read when the token starts and each time it is enabled after that.
class NicknameValueTextToken : public TextToken {
public:
    void SetNicknameValue(NicknameValue* nicknameValue);
    std::string value() const override { return _value; }

    void OnEnable() override;
    void OnFirstFrame() override;

private:
    // Announces every time: the car's name may have been retried.
    void Refresh();

    Engine::Ref<NicknameValue> _nicknameValue;
    std::string _value;
    bool _started = false;
};

}  // namespace GameKit
