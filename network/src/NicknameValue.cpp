/*
 * Picks a nickname for an object on first need and then keeps it. In an online game the owner's
 * network name can take precedence; otherwise the mode chooses between a localized text, a fixed
 * text and a generated name.
 */
#include "network/NicknameValue.h"

#include "core/Logger.h"
#include "engine/SceneObject.h"
#include "engine/Transform.h"
#include "net/NetworkObject.h"
#include "net/Room.h"
#include "network/NetworkManager.h"
#include "network/Nickname.h"
#include "network/NicknameGenerator.h"

namespace GameKit {

namespace {

// An offline-mode session does not count as online, even when it reports ready.
bool Online() {
    return NetworkManager::IsConnectedAndReady() && !NetworkManager::OfflineMode();
}

}  // namespace

void NicknameValue::OnCreate() {
    SafeInitialize();
}

const std::string& NicknameValue::value() {
    SafeInitialize();
    return _value;
}

void NicknameValue::SafeInitialize() {
    // Only a non-empty name is kept, so after a failure each call to value() tries again and logs
    // again if it still finds none.
    if (!_value.empty()) {
        return;
    }
    std::string name = GetNickname();
    if (name.empty()) {
        Logger::LogError(this, "null");
        return;
    }
    _value = std::move(name);
}

const Net::NetworkObject* NicknameValue::Identity() const {
    // On the car's root, where the client fills it in; the component may sit below it.
    return sceneObject().GetComponentInParent<Net::NetworkObject>(true);
}

std::string NicknameValue::GetNickname() const {
    const bool online = Online();
    if (_onlineNicknameOverride && online) {
        if (const Net::NetworkObject* identity = Identity()) {
            if (const Net::RoomPlayer* owner = identity->owner()) {
                // A local owner is skipped unless allowed, and then, as with a missing identity or
                // owner, the mode below decides.
                if (_onlineNicknameLocalPlayer || !owner->isLocal()) {
                    return owner->nickname();
                }
            }
        }
    }
    switch (_mode) {
        case Mode::Localized:
            return _localizedString.Value();
        case Mode::Fixed:
            return _fixedValue;
        case Mode::Generator:
            // Online, this imitates the default player names instead of drawing from the word
            // list.
            if (_generatorOnlinePlayerNickname && online) {
                return Nickname::RandomValue();
            }
            if (NicknameGenerator* generator = NicknameGenerator::Instance()) {
                return generator->GetRandomNickname();
            }
            return {};
    }
    return {};
}

}  // namespace GameKit
