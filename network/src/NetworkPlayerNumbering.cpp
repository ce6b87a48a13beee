/*
 * Gives the local player the lowest number free among the players in its room, stored as a byte in
 * that player's custom properties. There is no central allocator: each client runs Refresh for its
 * own player, in actor number order, and waits until those who joined earlier have a number or its
 * patience runs out. Room callbacks trigger Refresh, and OnFrame repeats it while _waitingSince is
 * set. GetPlayerNumber and SetPlayerNumber are the reading and writing sides of the same property.
 */
#include "network/NetworkPlayerNumbering.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "core/Logger.h"
#include "net/Client.h"
#include "net/PropertyTable.h"
#include "network/NetworkClient.h"

namespace GameKit {

namespace {

// The messages name the class themselves: the static operations have no source object.
void LogError(std::string_view message) {
    Logger::LogError(nullptr, message);
}

bool IsConnectedAndReady(const Net::Client* client) {
    return client != nullptr && client->isConnectedAndReady();
}

}  // namespace

// An empty result covers both failures, which are logged, and a player with no number yet, which
// is normal and silent. Callers such as Refresh treat the two alike.
std::optional<int> NetworkPlayerNumbering::GetPlayerNumber(const Net::RoomPlayer* player) {
    if (Instance() == nullptr) {
        LogError("NetworkPlayerNumbering::GetPlayerNumber: null NetworkPlayerNumbering");
    }
    if (player == nullptr) {
        LogError("NetworkPlayerNumbering::GetPlayerNumber: null player");
        return std::nullopt;
    }
    if (!IsConnectedAndReady(NetworkClient::Current())) {
        LogError("NetworkPlayerNumbering::GetPlayerNumber: not IsConnectedAndReady");
        return std::nullopt;
    }
    const Net::PropertyValue* value = player->customProperties().Find(PropertyKey);
    // A value that is present but holds nothing counts as no number, not as a type error.
    if (value == nullptr || value->IsNone()) {
        return std::nullopt;
    }
    const std::uint8_t* number = value->TryGet<std::uint8_t>();
    if (number == nullptr) {
        LogError("NetworkPlayerNumbering::GetPlayerNumber: property not byte");
        return std::nullopt;
    }
    // Widened to int so that callers can compare and print it as a number rather than as a
    // character type.
    return static_cast<int>(*number);
}

bool NetworkPlayerNumbering::SetPlayerNumber(const Net::RoomPlayer* player, int newPlayerNumber) {
    if (player == nullptr) {
        LogError("NetworkPlayerNumbering::SetPlayerNumber: null player");
        return false;
    }
    if (newPlayerNumber < 0) {
        LogError("NetworkPlayerNumbering::SetPlayerNumber: invalid playerNumber");
        return false;
    }
    Net::Client* client = NetworkClient::Current();
    if (!IsConnectedAndReady(client)) {
        LogError("NetworkPlayerNumbering::SetPlayerNumber: not IsConnectedAndReady");
        return false;
    }
    // Setting the number already held succeeds without sending anything. Replacing a different
    // number is logged but still carried out. An empty result, including one for a property of the
    // wrong type, goes straight on to the write.
    if (const std::optional<int> old = GetPlayerNumber(player)) {
        if (*old == newPlayerNumber) {
            return true;
        }
        LogError("NetworkPlayerNumbering::SetPlayerNumber: setting new number, old: " +
                 std::to_string(*old) + ", new: " + std::to_string(newPlayerNumber));
    }
    Net::PropertyTable changes;
    changes.Set(PropertyKey, Net::PropertyValue(static_cast<std::uint8_t>(newPlayerNumber & 0xFF)));
    if (!client->SetPlayerProperties(*player, changes)) {
        LogError("NetworkPlayerNumbering::SetPlayerNumber: SetCustomProperties failed");
        return false;
    }
    return true;
}

// Does nothing outside a room or once the local player has a number, so callbacks may call it
// freely. Example: actors 3, 5 (local) and 7, where 3 holds 0 and 7 holds nothing. Actor 3 is no
// obstacle, 7 comes later and is not waited for, and the local player takes 1.
void NetworkPlayerNumbering::Refresh() {
    Net::Client* client = NetworkClient::Of(world());
    const Net::Room* room = client != nullptr ? client->currentRoom() : nullptr;
    if (room == nullptr) {
        return;
    }
    const Net::RoomPlayer* local = client->localPlayer();
    // With a number already held there is nothing to wait for. Clearing the wait here also stops
    // OnFrame from calling again.
    if (local == nullptr || GetPlayerNumber(local).has_value()) {
        _waitingSince.reset();
        return;
    }
    std::vector<const Net::RoomPlayer*> ordered;
    ordered.reserve(room->players().size());
    for (const Net::RoomPlayerPtr& player : room->players()) {
        if (player != nullptr) {
            ordered.push_back(player.get());
        }
    }
    // Actor numbers give an order that all clients can work out alike, whatever order the room
    // lists its players in. The before flag below relies on this sorting.
    std::sort(ordered.begin(), ordered.end(),
              [](const auto* a, const auto* b) { return a->actorNumber() < b->actorNumber(); });
    // Players who joined before us must have chosen: later ones wait for our choice in turn, and
    // a later one holds a number only if it passed us over, so its number is taken as well.
    // Real time: the wait is for messages, which come at the network's pace, not the game's.
    const double now =
        std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    // The clock starts at the first wait and is shared by all earlier players: if one of them
    // chooses and another is still missing, the time already spent counts on.
    const bool patienceOut = _waitingSince.has_value() && now - *_waitingSince >= kPatienceSeconds;
    std::set<int> used;
    bool before = true;
    for (const Net::RoomPlayer* player : ordered) {
        // The local player is skipped, having no number yet, and marks the point after which
        // missing numbers no longer hold us up.
        if (player == local || player->isLocal()) {
            before = false;
            continue;
        }
        const std::optional<int> number = GetPlayerNumber(player);
        if (number) {
            // A set, because two players may hold the same number for a while; a duplicate simply
            // collapses.
            used.insert(*number);
        } else if (before && !patienceOut) {
            // Only the first wait records the time. Overwriting it on each frame would keep the
            // patience from ever running out.
            if (!_waitingSince) {
                _waitingSince = now;
            }
            return;
        } else if (before) {
            Logger::LogWarning(this, "Refresh: player " + std::to_string(player->actorNumber()) +
                                         " has no number after " +
                                         std::to_string(static_cast<int>(kPatienceSeconds)) +
                                         " s; numbering without it");
        }
    }
    _waitingSince.reset();
    // The other players number one fewer than ordered.size(), so they cannot fill the range 0 to
    // size and a free number is found. With 0 and 2 used, the loop stops at 1.
    for (int n = 0; n <= static_cast<int>(ordered.size()); ++n) {
        if (!used.contains(n)) {
            SetPlayerNumber(local, n);
            return;
        }
    }
}

// Runs Refresh at once, so a client already in a room when this object wakes does not depend on a
// later callback to be numbered.
void NetworkPlayerNumbering::OnSingletonAwake() {
    Singleton::OnSingletonAwake();
    Refresh();
}

// Time running out raises no callback, so the wait has to be polled. Outside a wait this costs one
// check per frame.
void NetworkPlayerNumbering::OnFrame() {
    if (_waitingSince.has_value()) {
        Refresh();
    }
}

void NetworkPlayerNumbering::OnEnable() {
    // A twin the singleton rule is removing must not hear anything meanwhile.
    if (!IsInstance()) {
        return;
    }
    if (Net::Client* client = NetworkClient::Of(world())) {
        client->AddCallbackTarget(this);
    }
}

void NetworkPlayerNumbering::OnDisable() {
    if (Net::Client* client = NetworkClient::Of(world())) {
        client->RemoveCallbackTarget(this);
    }
}

// Drops the wait as well, so that time spent in the old room does not count against players in the
// next one.
void NetworkPlayerNumbering::OnLeftRoom() {
    _waitingSince.reset();
    // The next room must start unnumbered; the old room is gone, so nothing is sent.
    if (Net::Client* client = NetworkClient::Of(world())) {
        client->RemoveLocalPlayerPropertyLocally(PropertyKey);
    }
}

void NetworkPlayerNumbering::OnPlayerEntered(Net::RoomPlayer& player) {
    (void)player;
    Refresh();
}

// The player who left may be the one we were waiting for, in which case the local number can be
// chosen now.
void NetworkPlayerNumbering::OnPlayerLeft(Net::RoomPlayer& player) {
    (void)player;
    Refresh();
}

// Other properties cannot affect the numbering, so only changes to this key cause a new pass. An
// earlier player's choice arrives this way and ends the wait before the patience does.
void NetworkPlayerNumbering::OnPlayerPropertiesUpdated(Net::RoomPlayer& target,
                                                       const Net::PropertyTable& changed) {
    (void)target;
    if (changed.Contains(PropertyKey)) {
        Refresh();
    }
}

}  // namespace GameKit
