#pragma once

#include <concepts>
#include <cstdint>
#include <string>
#include <vector>

#include "net/Client.h"
#include "net/PropertyTable.h"
#include "net/Room.h"

namespace GameKit {

// The value types a property may hold.
template <class T>
concept NetworkPropertyType = std::same_as<T, std::uint8_t> || std::same_as<T, bool> ||
    std::same_as<T, std::int32_t> || std::same_as<T, float> || std::same_as<T, std::string> ||
    std::same_as<T, std::vector<std::int32_t>> || std::same_as<T, std::vector<std::uint8_t>>;

// Typed access to the current room's and its players' custom properties, through the current
// world's service client. Every operation returns whether it succeeded and never throws. A
// missing key is the normal not-yet-set case and is not logged; a stored value of another type
// (a none included, and a byte read as an int) is.
class NetworkProperties {
public:
    template <NetworkPropertyType T>
    static bool GetRoom(const Net::PropertyKey& key, T& value);
    template <NetworkPropertyType T>
    static bool SetRoom(const Net::PropertyKey& key, const T& value) {
        return SetRoomValue(key, Net::PropertyValue(value));
    }

    // Reads the local copy of any player; no connection test.
    template <NetworkPropertyType T>
    static bool GetPlayer(const Net::RoomPlayer* player, const Net::PropertyKey& key, T& value);
    // Untyped: true with whatever is stored.
    static bool GetPlayer(const Net::RoomPlayer* player, const Net::PropertyKey& key,
                          Net::PropertyValue& value);
    template <NetworkPropertyType T>
    static bool SetPlayer(const Net::RoomPlayer* player, const Net::PropertyKey& key,
                          const T& value) {
        return SetPlayerValue(player, key, Net::PropertyValue(value));
    }
    template <NetworkPropertyType T>
    static bool SetLocalPlayer(const Net::PropertyKey& key, const T& value) {
        return SetPlayer(LocalPlayer(), key, value);
    }

    // localOnly: drops the local player's properties from the local copy and sends nothing;
    // otherwise clears them in the room.
    static void RemoveAllForLocalPlayer(bool localOnly);

    // Every player of the room holds exactly `value` (same type, same value) under `key`; a
    // player without the key is a mismatch. False with an error line when the local player is
    // not among them.
    static bool EqualsForAllPlayers(const Net::PropertyKey& key, const Net::PropertyValue& value);
    static bool IsTrueForAllPlayers(const Net::PropertyKey& key) {
        return EqualsForAllPlayers(key, Net::PropertyValue(true));
    }

    // The current world's client, or null.
    static Net::Client* client();

private:
    static const Net::RoomPlayer* LocalPlayer();
    // The stored room value, or null; logs when there is no ready connection or no room.
    static const Net::PropertyValue* FindRoom(const Net::PropertyKey& key);
    static const Net::PropertyValue* FindPlayer(const Net::RoomPlayer* player,
                                                const Net::PropertyKey& key);
    static bool SetRoomValue(const Net::PropertyKey& key, Net::PropertyValue value);
    static bool SetPlayerValue(const Net::RoomPlayer* player, const Net::PropertyKey& key,
                               Net::PropertyValue value);
    static void LogInvalidType(const char* operation);
};

template <NetworkPropertyType T>
bool NetworkProperties::GetRoom(const Net::PropertyKey& key, T& value) {
    value = T{};
    const Net::PropertyValue* stored = FindRoom(key);
    if (stored == nullptr) {
        return false;
    }
    const T* typed = stored->TryGet<T>();
    if (typed == nullptr) {
        LogInvalidType("GetRoom");
        return false;
    }
    value = *typed;
    return true;
}

template <NetworkPropertyType T>
bool NetworkProperties::GetPlayer(const Net::RoomPlayer* player, const Net::PropertyKey& key,
                                  T& value) {
    value = T{};
    const Net::PropertyValue* stored = FindPlayer(player, key);
    if (stored == nullptr) {
        return false;
    }
    const T* typed = stored->TryGet<T>();
    if (typed == nullptr) {
        LogInvalidType("GetPlayer");
        return false;
    }
    value = *typed;
    return true;
}

}  // namespace GameKit
