#pragma once

#include <cstdint>
#include <string>

#include "engine/Component.h"
#include "presentation/LocalisedString.h"

namespace Net {
class NetworkObject;
}

namespace GameKit {

// The name a car shows. Online, a car can show its owner's service nickname; otherwise the name
// comes from the mode: a generated one, a fixed text or a localised string. The first non-empty
// name is kept for the car's life; an empty one is logged and tried again on the next read.
class NicknameValue : public Engine::Component {
public:
    enum class Mode : std::int32_t { Generator = 0, Fixed = 1, Localized = 2 };

    void SetMode(Mode mode) { _mode = mode; }
    // Generator mode, online: a default-style player name instead of a word of the list.
    void SetGeneratorOnlinePlayerNickname(bool value) { _generatorOnlinePlayerNickname = value; }
    void SetFixedValue(std::string value) { _fixedValue = std::move(value); }
    void SetLocalizedString(UniLocalisation::LocalisedString value) {
        _localizedString = std::move(value);
    }
    // Online, prefer the service nickname of the car's owner...
    void SetOnlineNicknameOverride(bool value) { _onlineNicknameOverride = value; }
    // ...also when the owner is the local player.
    void SetOnlineNicknameLocalPlayer(bool value) { _onlineNicknameLocalPlayer = value; }

    Mode mode() const { return _mode; }
    bool generatorOnlinePlayerNickname() const { return _generatorOnlinePlayerNickname; }
    const std::string& fixedValue() const { return _fixedValue; }
    bool onlineNicknameOverride() const { return _onlineNicknameOverride; }
    bool onlineNicknameLocalPlayer() const { return _onlineNicknameLocalPlayer; }

    // The car's name, computed on the first read that gives one; empty until then.
    const std::string& value();
    // A name as things stand now, without keeping it.
    std::string GetNickname() const;
    void SafeInitialize();

    void OnCreate() override;

private:
    const Net::NetworkObject* Identity() const;

    Mode _mode = Mode::Generator;
    bool _generatorOnlinePlayerNickname = false;
    std::string _fixedValue;
    UniLocalisation::LocalisedString _localizedString;
    bool _onlineNicknameOverride = false;
    bool _onlineNicknameLocalPlayer = false;
    std::string _value;
};

}  // namespace GameKit
