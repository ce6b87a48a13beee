#pragma once

#include <string>
#include <string_view>

#include "core/Logger.h"
#include "core/Singleton.h"
#include "engine/Event.h"
#include "net/Callbacks.h"
#include "network/NetworkClient.h"
#include "network/NetworkProperties.h"

namespace GameKit {

// Keeps one typed value of the local player published under a key while it is in a room: the
// last accepted value is sent again on every join, and leaving resets it to the default, so the
// next room starts from the default. Hears every player's changes under the key.
template <NetworkPropertyType T>
class NetworkPlayerCustomProperty : public Singleton<NetworkPlayerCustomProperty<T>>,
                                    public Net::MatchmakingCallbacks,
                                    public Net::InRoomCallbacks {
    using Base = Singleton<NetworkPlayerCustomProperty<T>>;

public:
    // Any player's value under the key changed (the local player included).
    Engine::Event<Net::RoomPlayer&, const T&> onChange;

    // True unless the connection test or the local player is missing; an equal stored value
    // sends nothing.
    bool SetValue(const T& newValue, bool testIsConnectedAndReady);
    bool TryGetValue(T& value, bool testIsConnectedAndReady) const;
    // The last value the service accepted for sending.
    const T& lastSetValue() const { return _setValue; }
    std::string propertyKey() const { return std::string(_propertyKey()); }

    void OnEnable() override;
    void OnDisable() override;

    void OnJoinedRoom() override { SetValue(_setValue, true); }
    void OnLeftRoom() override { SetValue(T{}, false); }
    void OnPlayerPropertiesUpdated(Net::RoomPlayer& player,
                                   const Net::PropertyTable& changed) override;

protected:
    NetworkPlayerCustomProperty() = default;

    void OnSingletonAwake() override { Base::OnSingletonAwake(); }
    virtual std::string_view _propertyKey() const = 0;

private:
    bool IsInstance() const { return Base::InstanceDoNotFind() == this; }

    T _setValue{};
};

// "This client's level is loaded", as a bool under "LvLo". It shares the key with the byte the
// battle-royale mode writes, so the two must never be used in one room.
class NetworkPlayerCustomPropertyLevelLoaded : public NetworkPlayerCustomProperty<bool> {
public:
    static constexpr std::string_view PropertyKey = "LvLo";

    static bool IsLevelLoadedForAllPlayers();

protected:
    std::string_view _propertyKey() const override { return PropertyKey; }
};

template <NetworkPropertyType T>
bool NetworkPlayerCustomProperty<T>::TryGetValue(T& value, bool testIsConnectedAndReady) const {
    value = T{};
    const Net::Client* client = NetworkClient::Of(this->world());
    if (testIsConnectedAndReady && (client == nullptr || !client->isConnectedAndReady())) {
        Logger::LogError(this, "TryGetValue: not IsConnectedAndReady");
        return false;
    }
    const Net::RoomPlayer* player = client != nullptr ? client->localPlayer() : nullptr;
    if (player == nullptr) {
        Logger::LogError(this, "TryGetValue: null player");
        return false;
    }
    const Net::PropertyValue* stored = player->customProperties().Find(_propertyKey());
    if (stored == nullptr) {
        return false;
    }
    const T* typed = stored->TryGet<T>();
    if (typed == nullptr) {
        Logger::LogError(this, "TryGetValue: invalid property type");
        return false;
    }
    value = *typed;
    return true;
}

template <NetworkPropertyType T>
bool NetworkPlayerCustomProperty<T>::SetValue(const T& newValue, bool testIsConnectedAndReady) {
    Net::Client* client = NetworkClient::Of(this->world());
    if (testIsConnectedAndReady && (client == nullptr || !client->isConnectedAndReady())) {
        Logger::LogError(this, "SetValue: not IsConnectedAndReady");
        return false;
    }
    const Net::RoomPlayer* player = client != nullptr ? client->localPlayer() : nullptr;
    if (player == nullptr) {
        Logger::LogError(this, "SetValue: null player");
        return false;
    }
    T current{};
    if (TryGetValue(current, testIsConnectedAndReady) && current == newValue) {
        return true;
    }
    Net::PropertyTable changes;
    changes.Set(_propertyKey(), Net::PropertyValue(newValue));
    if (client->SetPlayerProperties(*player, changes)) {
        _setValue = newValue;
    }
    return true;
}

template <NetworkPropertyType T>
void NetworkPlayerCustomProperty<T>::OnEnable() {
    // A twin the singleton rule is removing must not hear anything meanwhile.
    if (!IsInstance()) {
        return;
    }
    if (Net::Client* client = NetworkClient::Of(this->world())) {
        client->AddCallbackTarget(this);
    }
}

template <NetworkPropertyType T>
void NetworkPlayerCustomProperty<T>::OnDisable() {
    if (Net::Client* client = NetworkClient::Of(this->world())) {
        client->RemoveCallbackTarget(this);
    }
}

template <NetworkPropertyType T>
void NetworkPlayerCustomProperty<T>::OnPlayerPropertiesUpdated(Net::RoomPlayer& player,
                                                               const Net::PropertyTable& changed) {
    const Net::PropertyValue* value = changed.Find(_propertyKey());
    if (value == nullptr) {
        return;
    }
    if (const T* typed = value->TryGet<T>()) {
        const T copy = *typed;
        onChange.Invoke(player, copy);
    } else {
        Logger::LogError(this, "OnPlayerPropertiesUpdated: invalid property type");
    }
}

}  // namespace GameKit
