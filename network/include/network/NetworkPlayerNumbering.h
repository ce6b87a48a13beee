#pragma once

#include <optional>
#include <string_view>

#include "core/Singleton.h"
#include "net/Callbacks.h"
#include "net/Room.h"

namespace GameKit {

// Gives every player of a room a small number (0, 1, 2, ...) kept while the player stays, stored
// as a byte under the player's "PlNb". Each client numbers only its own player, and only after
// every player with a lower actor number has a number, so two clients never pick the same one.
// An earlier player still without a number after kPatienceSeconds (a client that never numbers
// itself) is passed over, so it cannot hold up everyone who joined after it. Lives across scene
// loads.
class NetworkPlayerNumbering : public Singleton<NetworkPlayerNumbering>,
                               public Net::MatchmakingCallbacks,
                               public Net::InRoomCallbacks {
public:
    static constexpr std::string_view PropertyKey = "PlNb";
    static constexpr double kPatienceSeconds = 3.0;

    // None while the player has no number yet (or on an error, which is logged).
    static std::optional<int> GetPlayerNumber(const Net::RoomPlayer* player);
    // Sends the number (its low 8 bits) for the player; the number it already holds sends
    // nothing. False when it cannot be sent.
    static bool SetPlayerNumber(const Net::RoomPlayer* player, int newPlayerNumber);

    // Numbers the local player when it has none and every earlier player has one.
    void Refresh();

    bool SingletonDontDestroyOnLoad() const override { return true; }
    void OnEnable() override;
    void OnDisable() override;
    // Passes over a silent earlier player once its time is up.
    void OnFrame() override;

    void OnJoinedRoom() override { Refresh(); }
    void OnLeftRoom() override;
    void OnPlayerEntered(Net::RoomPlayer& player) override;
    void OnPlayerLeft(Net::RoomPlayer& player) override;
    void OnPlayerPropertiesUpdated(Net::RoomPlayer& target,
                                   const Net::PropertyTable& changed) override;

protected:
    void OnSingletonAwake() override;

private:
    bool IsInstance() const { return InstanceDoNotFind() == this; }

    // When (steady clock, seconds) the local player began to wait for an earlier one; none when
    // not waiting.
    std::optional<double> _waitingSince;
};

}  // namespace GameKit
